#include "editor/core/folding.h"

#include <algorithm>
#include <memory>
#include <string>
#include <unordered_set>

#include "base/unicode.h"
#include "base/utf8.h"
#include "editor/core/brackets.h"
#include "editor/core/editor.h"
#include "editor/document/words.h"
#include "editor/syntax/language.h"

namespace kestrava::editor {

namespace {

constexpr int chevronLookahead = 49;  // lines below a line that foldable looks at
constexpr int foldAtLines = 10000;    // lines above the caret that foldAt tries
constexpr int forgetEvery = 1024;     // lines a pass goes on before it drops old line records

std::string_view trimRight(std::string_view t) {
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
  return t;
}

// The fold end a highlighter's Folder reports, taken only when it lies below the line and
// inside the text.
std::optional<int> checkedFolderEnd(syntax::Folder& f, int line, int last) {
  std::optional<int64_t> end = f.FoldEnd(line);
  if (!end || *end <= line || *end > last) return std::nullopt;
  return int(*end);
}

// Where the token that holds byte i begins when it is a comment; -1 otherwise.
int64_t commentStart(const std::vector<syntax::Token>& toks, int64_t i) {
  auto it =
      std::partition_point(toks.begin(), toks.end(), [&](const syntax::Token& t) { return t.End <= i; });
  if (it == toks.end() || it->Kind != syntax::TokenComment) return -1;
  return it == toks.begin() ? 0 : std::prev(it)->End;
}

// The hidden span that holds a line, if any (spans sorted and merged).
const lineSpan* spanOf(const std::vector<lineSpan>& spans, int line) {
  auto it = std::partition_point(spans.begin(), spans.end(), [&](const lineSpan& s) { return s.to < line; });
  return it != spans.end() && it->from <= line ? &*it : nullptr;
}

// The fold rules over one editor's text; line texts, tokens and (in a pass over every line)
// indentation widths are read once.
class foldScan {
 public:
  explicit foldScan(Editor& e, bool bulk = false)
      : b_(e),
        lang_(e.buf() ? e.buf()->Language() : nullptr),
        last_(int(e.view.text.LineCount()) - 1),
        tab_(e.tabSize()) {
    std::shared_ptr<syntax::Highlighter> hl = e.buf() ? e.buf()->highlighter() : nullptr;
    folder_ = std::dynamic_pointer_cast<syntax::Folder>(hl);
    if (!bulk) return;
    b_.preload();
    widths_.reserve(size_t(last_) + 1);
    for (int i = 0; i <= last_; ++i) widths_.push_back(measure(b_.lineText(i)));
  }

  int last() const { return last_; }
  bracketScan& brackets() { return b_; }

  // The last line of the fold that starts on a line, and whether a bracket pair gives it.
  struct reach {
    int end;
    bool bracket;
  };

  std::optional<int> foldEnd(int line) {
    std::optional<reach> r = foldReach(line);
    if (!r) return std::nullopt;
    return r->end;
  }

  std::optional<reach> foldReach(int line) {
    if (folder_) {
      std::optional<int> end = checkedFolderEnd(*folder_, line, last_);
      if (!end) return std::nullopt;
      return reach{*end, false};
    }
    if (line < 0 || line >= last_) return std::nullopt;
    if (std::optional<int> r = importsEnd(line)) return reach{*r, false};
    if (width(line) < 0) return std::nullopt;
    if (std::optional<int> k = trailingOpener(line, b_.lineText(line))) {
      if (std::optional<bracketOffsets> m = b_.match(lineStart(line) + *k)) {
        const int c = int(b_.text().LineOf(m->close));
        if (c > line + 1) return reach{c - 1, true};
        if (c == line + 1) return std::nullopt;
      }
    }
    const int w = width(line);
    int end = line;
    for (int i = line + 1; i <= last_; ++i) {
      const int wi = width(i);
      if (wi < 0) continue;
      if (wi <= w) break;
      end = i;
    }
    if (end > line) return reach{end, false};
    return std::nullopt;
  }

  bool foldable(int line, syntax::Folder* viewFolder) {
    if (viewFolder) return checkedFolderEnd(*viewFolder, line, last_).has_value();
    if (line < 0 || line >= last_ || width(line) < 0) return false;
    if (importsEnd(line)) return true;
    const int w = width(line);
    for (int i = line + 1; i <= std::min(line + chevronLookahead, last_); ++i) {
      const int wi = width(i);
      if (wi >= 0) return wi > w;
    }
    return false;
  }

  bool isImport(int line) {
    if (!lang_ || !lang_->Imports || line < 0 || line > last_) return false;
    if (!lang_->Imports->Matches(b_.lineText(line))) return false;
    const syntax::TokenKind k = syntax::kindAt(b_.tokens(line), 0);
    return k != syntax::TokenString && k != syntax::TokenComment;
  }

  int importEnd(int line) {
    if (std::optional<int> k = trailingOpener(line, b_.lineText(line))) {
      if (std::optional<bracketOffsets> m = b_.match(lineStart(line) + *k))
        return int(b_.text().LineOf(m->close));
    }
    return line;
  }

  std::optional<int> importsEnd(int line) {
    if (!lang_ || !lang_->Imports || !isImport(line)) return std::nullopt;
    for (int n = line - 1; n >= 0; --n) {
      std::string_view t = b_.lineText(n);
      const size_t k = t.find_first_not_of(" \t");
      if (k == std::string_view::npos) continue;
      if (isImport(n)) return std::nullopt;
      std::optional<bracketOffsets> m = b_.match(lineStart(n) + int64_t(k));
      if (m && isImport(int(b_.text().LineOf(m->open)))) return std::nullopt;
      break;
    }
    const int e1 = importEnd(line);
    int end = e1;
    for (int i = e1 + 1; i <= last_; ++i) {
      if (width(i) < 0) continue;
      if (!isImport(i)) break;
      end = i = importEnd(i);
    }
    if (end > e1) return end;
    return std::nullopt;
  }

  std::optional<int> trailingOpener(int line, std::string_view text) {
    if (!lang_) return std::nullopt;
    // The last byte of the line's code: trailing blanks and comments go, as its tokens tell.
    const std::vector<syntax::Token>& toks = b_.tokens(line);
    std::string_view t = trimRight(text);
    for (int64_t c; !t.empty() && (c = commentStart(toks, int64_t(t.size()) - 1)) >= 0;)
      t = trimRight(t.substr(0, size_t(c)));
    if (t.empty() || t.back() == '<' || !lang_->Brackets) return std::nullopt;
    if (hidesBrackets(syntax::kindAt(toks, int64_t(t.size()) - 1))) return std::nullopt;
    for (const syntax::BracketPair& p : *lang_->Brackets) {
      if (p.Open.size() == 1 && p.Open[0] == t.back()) return int(t.size()) - 1;
    }
    return std::nullopt;
  }

  // Whether a highlighter's Folder gives the ranges instead of the rules here.
  bool byFolder() const { return folder_ != nullptr; }

  // The indentation width of a line; -1 for a blank line.
  int width(int line) {
    if (!widths_.empty()) return widths_[size_t(line)];
    return measure(b_.lineText(line));
  }

 private:
  // The leading run of spaces and tabs; a line with nothing but white space is blank.
  int measure(std::string_view t) const {
    int w = 0;
    size_t i = 0;
    for (; i < t.size() && (t[i] == ' ' || t[i] == '\t'); ++i) w = t[i] == ' ' ? w + 1 : w + tab_ - w % tab_;
    while (i < t.size()) {
      const utf8::Decoded d = utf8::DecodeRune(t, i);
      if (!unicode::IsSpace(d.rune)) return w;
      i += size_t(std::max(d.size, 1));
    }
    return -1;
  }

  int64_t lineStart(int line) { return b_.text().LineStart(line); }

  bracketScan b_;
  const syntax::Language* lang_;
  int last_;
  int tab_;
  std::shared_ptr<syntax::Folder> folder_;
  std::vector<int> widths_;
};

void changed(Editor& e) {
  e.needsBuild = true;
  e.updateHidden();
}

// Makes every selection whose head lies on a hidden line a caret at the end of the line
// that `to` picks for it.
template <typename To>
void moveHidden(Editor& e, To to, bool always) {
  const std::vector<lineSpan> spans = e.hiddenSpans();
  std::vector<sel> list = e.sels;
  bool moved = false;
  for (sel& s : list) {
    const int line = int(e.view.text.LineOf(s.head));
    if (const lineSpan* span = spanOf(spans, line)) {
      collapse(s, e.view.text.LineEnd(to(*span)));
      moved = true;
    }
  }
  if (moved || always) e.sels = mergeSels(std::move(list));
}

}  // namespace

std::optional<int> foldEnd(Editor& e, int line) { return foldScan(e).foldEnd(line); }

bool foldable(Editor& e, int line) {
  return foldScan(e).foldable(line, dynamic_cast<syntax::Folder*>(e.view.hl.get()));
}

std::optional<int> importsEnd(Editor& e, int line) { return foldScan(e).importsEnd(line); }

bool isImport(Editor& e, const syntax::Language& lang, int line) {
  if (!lang.Imports || line < 0 || line >= e.view.text.LineCount()) return false;
  const std::string t = e.view.text.Line(line);
  if (!lang.Imports->Matches(t)) return false;
  const syntax::TokenKind k = syntax::kindAt(lineTokens(e.view, line, t), 0);
  return k != syntax::TokenString && k != syntax::TokenComment;
}

int importEnd(Editor& e, int line) { return foldScan(e).importEnd(line); }

std::optional<int> trailingOpener(Editor& e, int line, std::string_view text) {
  return foldScan(e).trailingOpener(line, text);
}

bool isFolded(const Editor& e, int line) {
  return std::any_of(e.folds.begin(), e.folds.end(), [&](const fold& f) { return f.start == line; });
}

bool foldAt(Editor& e, int64_t offset) {
  const int line = int(e.view.text.LineOf(std::clamp<int64_t>(offset, 0, e.view.text.Len())));
  std::unordered_set<int> starts;
  for (const fold& f : e.folds) starts.insert(f.start);
  foldScan f(e);
  for (int i = line; i >= 0 && line - i < foldAtLines; --i) {
    if (i != line && starts.count(i)) continue;
    std::optional<int> end = f.foldEnd(i);
    if (!end || *end < line || starts.count(i)) continue;
    e.folds.push_back({i, *end});
    afterFold(e, i);
    return true;
  }
  return false;
}

void afterFold(Editor& e, int line) {
  changed(e);
  moveHidden(
      e, [&](const lineSpan&) { return line; }, false);
}

bool unfoldAt(Editor& e, int64_t offset, bool recursive) {
  const int line = int(e.view.text.LineOf(std::clamp<int64_t>(offset, 0, e.view.text.Len())));
  auto holds = [&](const fold& f) { return f.start == line || (f.start < line && f.end >= line); };
  std::optional<fold> largest;
  for (const fold& f : e.folds) {
    if (holds(f) && f.end > f.start && (!largest || f.end - f.start > largest->end - largest->start))
      largest = f;
  }
  const size_t before = e.folds.size();
  std::erase_if(e.folds, holds);
  if (recursive && largest) {
    std::erase_if(e.folds, [&](const fold& f) {
      return f.start >= largest->start && f.start <= largest->end && f.end >= largest->start &&
             f.end <= largest->end;
    });
  }
  changed(e);
  return e.folds.size() < before;
}

std::vector<foldRange> foldRanges(Editor& e) {
  foldScan f(e, true);
  syntax::Folder* folder = dynamic_cast<syntax::Folder*>(e.view.hl.get());
  std::vector<foldRange> out;
  std::vector<bool> bracket;  // whether out[k] is a bracket pair's block
  std::vector<size_t> open;   // the ranges around the line, innermost last, as indices in out
  for (int i = 0; i < f.last(); ++i) {
    if (i % forgetEvery == 0) f.brackets().forgetBefore(i - 1);
    while (!open.empty() && out[open.back()].end < i) open.pop_back();
    if (!f.foldable(i, folder) && !f.trailingOpener(i, f.brackets().lineText(i))) continue;
    std::optional<foldScan::reach> r = f.foldReach(i);
    if (!r) continue;
    // Ranges by indentation and by brackets can cross; then the bracket block keeps its
    // lines and the indentation range ends with it. Otherwise the open one ends before this
    // one (and goes below when nothing is left of it), so that any two nest or are disjoint.
    // A highlighter's own ranges are taken as they are.
    while (!f.byFolder() && !open.empty() && out[open.back()].end < r->end) {
      if (bracket[open.back()] && !r->bracket) {
        r->end = out[open.back()].end;
        break;
      }
      out[open.back()].end = i - 1;
      open.pop_back();
    }
    out.push_back({i, r->end, int(open.size()) + 1});
    bracket.push_back(r->bracket);
    open.push_back(out.size() - 1);
  }
  std::erase_if(out, [](const foldRange& r) { return r.end <= r.start; });
  return out;
}

bool foldLevel(Editor& e, int level) {
  std::vector<fold> list;
  for (const foldRange& r : foldRanges(e)) {
    if (level == 0 || r.depth == level) list.push_back({r.start, r.end});
  }
  e.folds = std::move(list);
  changed(e);
  moveOutOfFolds(e);
  return true;
}

bool foldRecursive(Editor& e, int64_t offset) {
  if (!foldAt(e, offset)) return false;
  const fold outer = e.folds.back();
  std::unordered_set<int> starts;
  for (const fold& f : e.folds) starts.insert(f.start);
  for (const foldRange& r : foldRanges(e)) {
    if (r.start > outer.start && r.end <= outer.end && starts.insert(r.start).second) {
      e.folds.push_back({r.start, r.end});
    }
  }
  changed(e);
  return true;
}

void moveOutOfFolds(Editor& e) {
  // Hidden spans begin below a fold's visible first line, so the line above exists.
  moveHidden(
      e, [](const lineSpan& s) { return std::max(s.from - 1, 0); }, true);
}

void toggleFoldLine(Editor& e, int line) {
  if (isFolded(e, line)) {
    std::erase_if(e.folds, [&](const fold& f) { return f.start == line; });
    changed(e);
    return;
  }
  std::optional<int> end = foldEnd(e, line);
  if (!end) return;
  e.folds.push_back({line, *end});
  changed(e);
  moveOutOfFolds(e);
}

bool toggleFold(Editor& e) {
  const int64_t head = e.sels[e.primary()].head;
  return unfoldAt(e, head, false) || foldAt(e, head);
}

bool foldAll(Editor& e) { return foldLevel(e, 0); }

bool unfoldAll(Editor& e) {
  e.folds.clear();
  changed(e);
  return true;
}

}  // namespace kestrava::editor
