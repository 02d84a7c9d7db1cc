// Markdown text to the view's flat block list, through md4c's callbacks. Lists and quotes
// become the depth and quote level of the blocks inside them; a tight item's text and a
// loose item's first paragraph become the item block.
#include <md4c.h>

#include <cstdlib>
#include <optional>

#include "app/files/markdown_view.h"
#include "base/utf8.h"
#include "editor/syntax/language.h"

namespace kestrava::app {
namespace {

// Counts the bytes that do not continue a UTF-8 sequence: 中 has three bytes, two of them of the
// form 10xxxxxx, and counts as one.
int codePoints(std::string_view s) {
  int n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

// The character of an entity reference, or the reference itself when it is not one of
// the few every document uses.
std::string entity(std::string_view e) {
  static constexpr std::pair<std::string_view, std::string_view> named[] = {
      {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&nbsp;", "\u00a0"},
      {"&copy;", "©"}, {"&mdash;", "—"}, {"&ndash;", "–"}, {"&hellip;", "…"}};
  for (auto [name, ch] : named)
    if (e == name) return std::string(ch);
  // The shortest numeric reference, such as &#9; has four characters, so e[2] exists here.
  if (e.size() > 3 && e[1] == '#') {
    const bool hex = e[2] == 'x' || e[2] == 'X';
    // Strips the prefix and the semicolon: &#20013; has eight characters, so five digits are taken
    // from index 2, and &#x4E2D; gives four from index 3.
    const std::string digits(e.substr(hex ? 3 : 2, e.size() - (hex ? 4 : 3)));
    char* end = nullptr;
    const unsigned long v = std::strtoul(digits.c_str(), &end, hex ? 16 : 10);
    std::string out;
    // Zero, surrogates and values past the Unicode range have no character to show; they fall
    // through and stay as written.
    if (end && *end == 0 && v > 0 && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF)) {
      utf8::AppendRune(out, char32_t(v));
      return out;
    }
  }
  return std::string(e);
}

// The marker of a list item, held back until the block that will carry it exists. task is -1
// without a box, 0 for an open one and 1 for a ticked one.
struct pendingItem {
  bool ordered = false;
  int number = 0;
  int task = -1;
};

// One open list; next is the number its next item gets, counting from the list's start value.
struct listCtx {
  bool ordered = false;
  int next = 1;
};

// Takes md4c's events in document order and appends to out. Text goes to a table cell, to the code
// buffer or to the block at current_, and a paragraph is opened when there is none.
class builder {
 public:
  std::vector<mdBlock> out;

  // Returns 0 because md4c stops parsing on any other value.
  int enterBlock(MD_BLOCKTYPE t, void* detail) {
    switch (t) {
      case MD_BLOCK_QUOTE: close(); quote_++; break;
      // The close ends a tight item's text, so that what follows a nested list does not run on in
      // the parent item's block.
      case MD_BLOCK_UL: close(); lists_.push_back({false, 1}); break;
      case MD_BLOCK_OL: close(); lists_.push_back({true, int(static_cast<MD_BLOCK_OL_DETAIL*>(detail)->start)}); break;
      case MD_BLOCK_LI: {
        close();
        auto* li = static_cast<MD_BLOCK_LI_DETAIL*>(detail);
        pendingItem p;
        if (!lists_.empty()) {
          p.ordered = lists_.back().ordered;
          // Bullet lists count too, but ordered tells whether the number means anything.
          p.number = lists_.back().next++;
        }
        if (li->is_task) p.task = (li->task_mark == 'x' || li->task_mark == 'X') ? 1 : 0;
        item_ = p;
        break;
      }
      case MD_BLOCK_HR: close(); push(mdKind::Rule); break;
      case MD_BLOCK_H:
        open(mdKind::Heading).level = int(static_cast<MD_BLOCK_H_DETAIL*>(detail)->level);
        break;
      case MD_BLOCK_P: open(mdKind::Paragraph); break;
      case MD_BLOCK_CODE: {
        auto* c = static_cast<MD_BLOCK_CODE_DETAIL*>(detail);
        // A fence without a language has a null text pointer, which becomes an empty lang.
        open(mdKind::Code).lang.assign(c->lang.text ? c->lang.text : "", c->lang.size);
        code_.clear();
        break;
      }
      case MD_BLOCK_HTML: open(mdKind::Html); break;
      // A table leaves current_ empty, since its text goes to the cells.
      case MD_BLOCK_TABLE: close(); push(mdKind::Table); table_ = true; break;
      case MD_BLOCK_THEAD: head_ = true; break;
      case MD_BLOCK_TBODY: head_ = false; break;
      case MD_BLOCK_TR: out.back().rows.emplace_back(); break;
      case MD_BLOCK_TH:
      case MD_BLOCK_TD: {
        mdBlock& tb = out.back();
        tb.rows.back().emplace_back();
        // Head cells alone add an alignment, so align holds one entry per column however many rows
        // follow.
        if (head_) tb.align.push_back(alignOf(static_cast<MD_BLOCK_TD_DETAIL*>(detail)->align));
        cell_ = true;
        break;
      }
      default: break;
    }
    return 0;
  }

  int leaveBlock(MD_BLOCKTYPE t) {
    switch (t) {
      case MD_BLOCK_QUOTE: close(); quote_--; break;
      case MD_BLOCK_UL:
      case MD_BLOCK_OL: close(); lists_.pop_back(); break;
      case MD_BLOCK_LI:
        if (item_) open(mdKind::Paragraph);  // an empty item still shows its marker
        close();
        break;
      // finishCode needs the block at current_, so it has to run before close.
      case MD_BLOCK_CODE: finishCode(); close(); break;
      case MD_BLOCK_TABLE: table_ = false; break;
      case MD_BLOCK_TH:
      case MD_BLOCK_TD: cell_ = false; break;
      case MD_BLOCK_H:
      case MD_BLOCK_P:
      case MD_BLOCK_HTML: close(); break;
      default: break;
    }
    return 0;
  }

  void span(MD_SPANTYPE t, bool enter) {
    uint8_t m = 0;
    switch (t) {
      case MD_SPAN_EM: m = mdEm; break;
      case MD_SPAN_STRONG: m = mdStrong; break;
      case MD_SPAN_DEL: m = mdStrike; break;
      case MD_SPAN_CODE: m = mdCode; break;
      case MD_SPAN_A: m = mdLink; break;
      default: return;  // an image's alt text arrives as its text
    }
    // Marks are counted, not switched: with strong inside strong, leaving the inner span takes the
    // count from 2 to 1 and the text stays strong.
    int& n = depthOf(m);
    n += enter ? 1 : -1;
    marks_ = 0;
    for (uint8_t bit : {mdStrong, mdEm, mdStrike, mdCode, mdLink})
      if (depthOf(bit) > 0) marks_ |= bit;
  }

  void text(MD_TEXTTYPE t, std::string_view s) {
    // Code bypasses append: it gets no spans, and it is gathered whole because a line may arrive
    // in several pieces.
    if (current_ && out[*current_].kind == mdKind::Code) {
      code_ += s;
      return;
    }
    switch (t) {
      case MD_TEXT_NULLCHAR: append("\uFFFD"); break;
      case MD_TEXT_BR: append("\n"); break;
      case MD_TEXT_SOFTBR: append(" "); break;
      case MD_TEXT_ENTITY: append(entity(s)); break;
      default: append(s); break;
    }
  }

 private:
  std::optional<size_t> current_;  // the block the text goes to
  std::optional<pendingItem> item_;  // an item whose text has not come yet
  std::vector<listCtx> lists_;
  int quote_ = 0;
  bool table_ = false, head_ = false, cell_ = false;
  uint8_t marks_ = 0;
  // One counter per mark, indexed by the position of the mark's bit.
  int spanDepth_[5] = {};
  std::string code_;

  // bit must be a single mark; the loop ends when the shifted 1 equals it.
  int& depthOf(uint8_t bit) {
    int i = 0;
    while ((1 << i) != bit) i++;
    return spanDepth_[i];
  }

  static mdAlign alignOf(MD_ALIGN a) {
    switch (a) {
      case MD_ALIGN_LEFT: return mdAlign::Left;
      case MD_ALIGN_CENTER: return mdAlign::Center;
      case MD_ALIGN_RIGHT: return mdAlign::Right;
      default: return mdAlign::Default;
    }
  }

  // The block starts at the current nesting: two open lists inside a quote give depth 2 and quote
  // 1. The reference lasts until the next push, which may reallocate out.
  mdBlock& push(mdKind k) {
    mdBlock& b = out.emplace_back();
    b.kind = k;
    b.depth = int(lists_.size());
    b.quote = quote_;
    return b;
  }

  // A block that takes text; inside an item still waiting for its text, the item itself.
  mdBlock& open(mdKind k) {
    close();
    mdBlock& b = push(k);
    // A paragraph alone takes over the waiting marker. In a loose item the first one becomes the
    // item, and the second, with item_ now empty, stays a paragraph at the same depth.
    if (item_ && (k == mdKind::Paragraph)) {
      b.kind = mdKind::Item;
      b.ordered = item_->ordered;
      b.number = item_->number;
      b.task = item_->task;
      item_.reset();
    }
    // An index, not a pointer, because out moves its blocks when it grows.
    current_ = out.size() - 1;
    return b;
  }

  void close() { current_.reset(); }

  mdText* target() {
    // Checked before current_, since a cell's text would otherwise open a paragraph after the
    // table.
    if (table_ && cell_) return &out.back().rows.back().back();
    if (!current_) open(mdKind::Paragraph);  // a tight item's text comes without a paragraph
    return &out[*current_].body;
  }

  void append(std::string_view s) {
    mdText* t = target();
    // Spans count code points, not bytes: after "中 " a strong character covers 2 to 3, although it
    // starts at byte 4.
    const int at = codePoints(t->text);
    t->text += s;
    if (!marks_) return;
    const int end = at + codePoints(s);
    // Text arrives in pieces, so a span that ends where this piece begins, with the same marks, is
    // lengthened. Strong a&amp;b comes as three pieces and ends up as one span from 0 to 3.
    if (!t->spans.empty() && t->spans.back().end == at && t->spans.back().marks == marks_)
      t->spans.back().end = end;
    else
      t->spans.push_back({at, end, marks_});
  }

  void finishCode() {
    mdBlock& b = out[*current_];
    // The fence's language is looked up as the extension of a made-up file name, so go becomes
    // x.go. Without a match the lines stay plain.
    const syntax::Language* lang = b.lang.empty() ? nullptr : syntax::LanguageFor("x." + b.lang);
    const syntax::Tokenizer* tok = lang ? lang->Tokenizer.get() : nullptr;
    // The last line's own newline goes, or the block would end in an extra empty line; a blank
    // line before the closing fence remains.
    if (!code_.empty() && code_.back() == '\n') code_.pop_back();
    // Carried from line to line, so a comment or string that spans lines keeps its colour.
    uint64_t state = 0;
    // With <= an empty block still yields one empty line: at and nl are both 0, then at becomes 1
    // and the loop ends.
    for (size_t at = 0; at <= code_.size();) {
      size_t nl = code_.find('\n', at);
      if (nl == std::string::npos) nl = code_.size();
      mdCodeLine& line = b.code.emplace_back();
      line.text = code_.substr(at, nl - at);
      if (tok)
        state = tok->Tokenize(line.text, state, line.toks);
      else if (!line.text.empty())
        line.toks.push_back({int64_t(line.text.size()), syntax::TokenPlain});
      at = nl + 1;
    }
  }
};

// Turns md4c's user pointer back into the builder passed to md_parse.
builder& of(void* u) { return *static_cast<builder*>(u); }

}  // namespace

std::vector<mdBlock> parseMarkdown(std::string_view text) {
  builder b;
  MD_PARSER p{};
  p.abi_version = 0;
  p.flags = MD_DIALECT_GITHUB;
  // The lambdas capture nothing, as they have to convert to plain C function pointers; the builder
  // reaches them through u.
  p.enter_block = [](MD_BLOCKTYPE t, void* d, void* u) { return of(u).enterBlock(t, d); };
  p.leave_block = [](MD_BLOCKTYPE t, void*, void* u) { return of(u).leaveBlock(t); };
  p.enter_span = [](MD_SPANTYPE t, void*, void* u) {
    of(u).span(t, true);
    return 0;
  };
  p.leave_span = [](MD_SPANTYPE t, void*, void* u) {
    of(u).span(t, false);
    return 0;
  };
  p.text = [](MD_TEXTTYPE t, const MD_CHAR* s, MD_SIZE n, void* u) {
    of(u).text(t, std::string_view(s, n));
    return 0;
  };
  md_parse(text.data(), MD_SIZE(text.size()), &p, &b);
  // out is a member, which a return statement would copy without the explicit move.
  return std::move(b.out);
}

}  // namespace kestrava::app
