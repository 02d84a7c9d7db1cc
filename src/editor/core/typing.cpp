/*
 * Turns typing, line breaks, deletions, clipboard commands and undo into changes of the buffer and
 * new selections. The editing commands build a list of edits from e.sels and the view's text, then
 * send it through applyEnds to applyPlaced, which writes under the buffer's lock, syncs the view
 * and installs the selections. Offsets are valid only for the version the view shows, so an
 * outdated view sets e.stale and writes nothing. autoPair records the closers it adds in
 * e.autoclosed, which typeOver and backspace consult later. undo bypasses this path and takes its
 * step from the buffer.
 */
#include "editor/core/typing.h"

#include <algorithm>
#include <utility>

#include "base/unicode.h"
#include "base/utf8.h"
#include "editor/core/assist.h"
#include "editor/core/indent.h"
#include "editor/core/snippet.h"
#include "editor/document/graphemes.h"
#include "editor/document/line_endings.h"
#include "editor/document/words.h"
#include "editor/syntax/language.h"
#include "editor/view/line_span.h"

namespace kestrava::editor {

namespace {

const syntax::Language* languageOf(const Editor& e) { return e.buf() ? e.buf()->Language() : nullptr; }

int64_t mapThrough(const changeList& changes, int64_t offset, bool after) {
  return mapOffset(offset, changes, after ? Stick::After : Stick::Before);
}

// One code point exactly.
bool oneRune(std::string_view s) {
  if (s.empty()) return false;
  return utf8::DecodeRune(s, 0).size == int64_t(s.size());
}

// A combining mark that backspace takes alone: Mn or Mc, not a variation selector, and the
// two vowel signs that carry a combining part.
bool lonelyMark(char32_t r) {
  // These two are letters by category, so the test below would miss them. Variation selectors are
  // the reverse: their category is Mn, so they must be ruled out before it.
  if (r == 0x0E33 || r == 0x0EB3) return true;
  if ((r >= 0xFE00 && r <= 0xFE0F) || (r >= 0xE0100 && r <= 0xE01EF)) return false;
  unicode::Category c = unicode::CategoryOf(r);
  return c == unicode::Category::Mn || c == unicode::Category::Mc;
}

bool startsWith(const rope::Text& t, int64_t at, std::string_view s) {
  // The length is compared first, so the slice never reaches past the end of the text.
  return int64_t(s.size()) <= t.Len() - at && t.Slice(at, at + int64_t(s.size())) == s;
}

// The target of backspace at a caret whose line holds only spaces before it: the previous
// tab stop. Reads back only as far as the spaces go.
std::optional<int64_t> spacesBack(const Editor& e, int64_t a) {
  const rope::Text& t = e.view.text;
  int64_t ls = t.LineStart(t.LineOf(a));
  if (a == ls) return std::nullopt;
  for (int64_t p = a; p > ls; --p) {
    if (t.ByteAt(p - 1) != ' ') return std::nullopt;
  }
  // The 1 taken off sends a caret that is already on a stop to the one before. With tabs of 4, six
  // spaces go back to column 4 and four spaces to column 0.
  const int64_t tab = e.tabSize();
  return ls + tab * ((a - ls - 1) / tab);
}

}  // namespace

// ---- the pipeline ----

bool applyPlaced(Editor& e, const std::vector<Edit>& edits, const codeFn& codes, editKind kind,
                 const placeRule& rule) {
  const std::shared_ptr<Buffer> b = e.buf();
  if (!b || e.o.readOnly || edits.empty()) return false;
  std::vector<sel> before = e.sels;
  changeList changes;
  uint64_t version = 0;
  rope::Text text;
  {
    Buffer::Locked l = b->lock();
    Snapshot now = l.snapshot();
    // The edits' offsets were computed from the view's text. Checking the version and writing
    // under one lock keeps another writer from slipping in between and shifting what they point
    // at.
    if (now.Version() != e.view.version) {
      e.stale = true;
      return false;
    }
    if (e.snippet && !e.snippet->accepts(edits)) e.snippet.reset();
    std::vector<std::string> made;
    if (codes) made = codes(now.Ends());
    changes = l.editEnds(edits, codes ? &made : nullptr, kind, e.owner, std::move(before));
    Snapshot after = l.snapshot();
    // Version and text are taken before the lock is released. Another writer may edit before the
    // sync below, and followSels needs this state to carry the selections on from.
    version = after.Version();
    text = after.Text();
  }
  if (e.afterApply) e.afterApply();
  // The edits changed nothing, so offsets map to themselves. A rule may still move the selections;
  // without one there is nothing to do and the result is false.
  if (changes.empty()) {
    if (!rule) return false;
    std::optional<std::vector<sel>> list = rule([](int64_t off, bool) { return off; }, text);
    if (!list) return false;
    e.setSels(std::move(*list), revealMargin);
    e.blinkStart = e.frameNow;
    return true;
  }
  if (e.snippet) e.snippet->local = true;  // the session follows its own edit in sync
  e.clearSuggestion();
  std::optional<std::vector<sel>> list;
  // The rule runs before the sync, so its offsets belong to the text right after this edit,
  // whatever the view shows afterwards.
  if (rule) list = rule([&](int64_t off, bool after) { return mapThrough(changes, off, after); }, text);
  e.sync();
  if (list) {
    e.sels = mergeSels(followSels(*b, std::move(*list), version, text, e.view.version, e.view.text));
  }
  b->setSelectionsAfter(e.owner, e.sels);
  e.reveal = std::max<uint8_t>(e.reveal, revealMargin);
  e.blinkStart = e.frameNow;
  e.needsBuild = true;
  return true;
}

bool applyEnds(Editor& e, const std::vector<Edit>& edits, const codeFn& codes, editKind kind,
               const selRule& rule) {
  // An empty rule has to be passed on as nullptr. Wrapped in the lambda below it would look like a
  // real rule and be called while empty.
  if (!rule) return applyPlaced(e, edits, codes, kind, nullptr);
  return applyPlaced(e, edits, codes, kind, [&](const offsetMap& map, const rope::Text&) { return rule(map); });
}

bool apply(Editor& e, const std::vector<Edit>& edits, editKind kind, const selRule& rule) {
  return applyEnds(e, edits, nullptr, kind, rule);
}

std::vector<sel> followSels(Buffer& b, std::vector<sel> sels, uint64_t version, const rope::Text& text,
                            uint64_t viewVersion, const rope::Text& viewText) {
  if (version == viewVersion) return sels;
  Buffer::entries got = b.entriesSince(version);
  if (got.ok) {
    for (const logEntry& entry : got.list) {
      // The selections must fit the view's text, so entries newer than the view are left out even
      // if the log already has them.
      if (entry.version > viewVersion) break;
      for (sel& s : sels) s = mapSel(s, entry.changes);
    }
    return sels;
  }
  // The log does not cover the span from that version, so the changes are worked out by comparing
  // the two texts.
  changeList changes = changesBetween(text, viewText);
  for (sel& s : sels) s = mapSel(s, changes);
  return sels;
}

bool replaceEach(Editor& e, editKind kind, bool select, FnRef<std::string(size_t, const sel&)> fn,
                 int64_t back) {
  const std::vector<sel> list = e.sels;
  std::vector<Edit> edits;
  edits.reserve(list.size());
  for (size_t i = 0; i < list.size(); ++i) {
    std::string text = fn(i, list[i]);
    // Line ends are normalised before the edit is stored, because the rule below computes the
    // carets from the stored text's length.
    if (text.find('\r') != std::string::npos) text = readEnds(text).first;
    edits.push_back({list[i].start(), list[i].end(), std::move(text)});
  }
  // The selections follow from the edit list alone, without mapping.
  auto rule = [&](const offsetMap&) -> std::optional<std::vector<sel>> {
    std::vector<sel> out;
    out.reserve(list.size());
    // Sum of the length changes of earlier edits. Inserting "ab" at carets 2 and 5 puts the heads
    // at 4 and 9; with back = 1 they stand at 3 and 8.
    int64_t shift = 0;
    for (size_t i = 0; i < list.size(); ++i) {
      const int64_t start = list[i].start(), len = int64_t(edits[i].Text.size());
      int64_t head = start + shift + len - back;
      out.push_back({select ? start + shift : head, head, -1, list[i].id});
      shift += len - (list[i].end() - start);
    }
    return out;
  };
  return applyEnds(e, edits, nullptr, kind, rule);
}

// ---- typing ----

bool insert(Editor& e, std::string_view text) {
  if (e.o.readOnly) return false;
  if (e.o.autoClose && oneRune(text) && autoPair(e, text)) return true;
  const bool blank = text.find_first_of(" \n\t") != std::string_view::npos;
  const editKind kind = blank ? editKind::editOther : editKind::editTyping;
  std::string typed(text);
  bool ok = replaceEach(e, kind, false, [&](size_t, const sel&) { return typed; });
  // Runs after the insertion because outdentTyped looks for the typed text in the line, right
  // before the caret.
  if (ok) outdentTyped(e, text);
  afterTyping(e, text);
  return ok;
}

namespace {

// Typing the closer that an automatic pair put right after every caret steps over it.
bool typeOver(Editor& e, std::string_view text) {
  std::vector<int64_t> at;
  for (const autoclose& a : e.autoclosed) {
    if (a.close == text) at.push_back(a.offset);
  }
  if (at.empty()) return false;
  // Every caret must stand at a recorded closer that is still in the text. If one does not,
  // nothing is stepped over and the character is typed at all of them.
  const rope::Text& t = e.view.text;
  for (const sel& s : e.sels) {
    if (!s.empty() || std::find(at.begin(), at.end(), s.head) == at.end()) return false;
    if (!startsWith(t, s.head, text)) return false;
  }
  for (sel& s : e.sels) collapse(s, s.head + int64_t(text.size()));
  std::erase_if(e.autoclosed, [&](const autoclose& a) { return a.close == text; });
  e.reveal = std::max<uint8_t>(e.reveal, revealMargin);
  return true;
}

// Opener and closer around every (non-empty) selection, which keeps its text selected.
bool wrap(Editor& e, const syntax::BracketPair& pair) {
  std::vector<Edit> edits;
  for (const sel& s : e.sels) {
    edits.push_back({s.start(), s.start(), pair.Open});
    edits.push_back({s.end(), s.end(), pair.Close});
  }
  const std::vector<sel> list = e.sels;
  return applyEnds(e, edits, nullptr, editKind::editOther, [&](const offsetMap& map) {
    std::vector<sel> out;
    for (const sel& s : list) {
      // The start maps to after the opener and the end to before the closer. Wrapping "b" in "abc"
      // with parentheses gives "a(b)c" and turns the selection from 1..2 into 2..3.
      int64_t start = map(s.start(), true), end = map(s.end(), false);
      bool back = s.anchor > s.head;
      out.push_back({back ? end : start, back ? start : end, -1, s.id});
    }
    return std::optional(out);
  });
}

// Whether an opener typed at the caret gets its closer.
bool closes(Editor& e, const syntax::BracketPair& pair, int64_t caret) {
  const rope::Text& t = e.view.text;
  utf8::Decoded next = t.RuneAt(caret);
  // The closer is added at the end of the text, before white space, or before one of the
  // characters below, but not directly in front of a word.
  if (next.size > 0 && next.rune != '\n' && !unicode::IsSpace(next.rune)) {
    constexpr std::u32string_view closers = U")]}>,;:";
    if (closers.find(next.rune) == std::u32string_view::npos && !isCJKAfterPunct(next.rune)) return false;
  }
  if (pair.Open == pair.Close) {
    // When opener and closer are the same, as with quotes, a word character before the caret
    // prevents pairing, so the apostrophe in "don't" stays single.
    utf8::Decoded prev = t.RuneBefore(caret);
    if (prev.size > 0 && isWordRune(prev.rune) && !isCJKQuoteRune(prev.rune)) return false;
  }
  if (!pair.NotIn.empty()) {
    syntax::TokenKind k = tokenAt(e, caret);
    if (std::find(pair.NotIn.begin(), pair.NotIn.end(), k) != pair.NotIn.end()) return false;
  }
  return true;
}

}  // namespace

bool autoPair(Editor& e, std::string_view text) {
  const syntax::Language* lang = languageOf(e);
  if (!lang) return false;
  // Comes before the search for an opener: a quote is both opener and closer, and the second one
  // typed should step over the first one's partner instead of starting a new pair.
  if (typeOver(e, text)) return true;
  const syntax::BracketPair* pair = nullptr;
  for (const syntax::BracketPair& p : *lang->AutoClose) {
    if (p.Open == text) {
      pair = &p;
      break;
    }
  }
  if (!pair) return false;
  const bool anyEmpty = std::any_of(e.sels.begin(), e.sels.end(), [](const sel& s) { return s.empty(); });
  const bool anyFull = std::any_of(e.sels.begin(), e.sels.end(), [](const sel& s) { return !s.empty(); });
  // Selections are wrapped only when none is a bare caret. A mix returns false, and insert then
  // types the character in the ordinary way.
  if (anyFull) return anyEmpty ? false : wrap(e, *pair);
  for (const sel& s : e.sels) {
    if (!closes(e, *pair, s.head)) return false;
  }
  const std::string both = pair->Open + pair->Close;
  // The carets go between the two inside the selection rule, so that another writer's edit
  // before the sync moves them as well.
  const int64_t back = int64_t(pair->Close.size());
  if (!replaceEach(e, editKind::editTyping, false, [&](size_t, const sel&) { return both; }, back)) return false;
  // The heads now stand right before the new closers, so these are the offsets at which typeOver
  // and backspace look for them.
  for (const sel& s : e.sels) e.autoclosed.push_back({s.head, s.id, pair->Close});
  afterTyping(e, text);
  return true;
}

void outdentTyped(Editor& e, std::string_view text) {
  const syntax::Language* lang = languageOf(e);
  if (!lang || text.find('\n') != std::string_view::npos) return;
  // Only a closer or a language's closing keyword can move a line out.
  const bool closer = std::any_of(lang->Brackets->begin(), lang->Brackets->end(),
                                  [&](const syntax::BracketPair& p) { return p.Close == text; });
  if (!closer && !lang->DecreaseIndent) return;
  const rope::Text& t = e.view.text;
  std::vector<Edit> edits;
  int64_t lastLine = -1;
  for (const sel& s : e.sels) {
    if (!s.empty()) continue;
    int64_t line = t.LineOf(s.head);
    // Several carets on one line would produce the same indentation edit more than once, so only
    // the first one counts.
    if (line == lastLine) continue;
    lastLine = line;
    int64_t ls = t.LineStart(line);
    std::string lineText = t.Line(line);
    std::string_view indent = leadingBlanks(lineText);
    int64_t col = s.head - ls;
    // The typed text must lie wholly after the line's leading blanks. In "\t\t}" with the caret at
    // column 3, 3 is not below 1 + 2, so the line qualifies.
    if (col < int64_t(text.size() + indent.size())) continue;
    if (std::string_view(lineText).substr(size_t(col) - text.size(), text.size()) != text) continue;
    std::optional<std::string> now = closedIndent(e, line, ls + int64_t(indent.size()), lineText, col, text);
    // Widths are compared in columns, not bytes, so tabs and spaces can be weighed against each
    // other. A line that is already as far out as the new indentation stays as it is.
    if (!now || indentWidth(*now, e.tabSize()) >= indentWidth(indent, e.tabSize())) continue;
    edits.push_back({ls, ls + int64_t(indent.size()), *now});
  }
  // An empty list is refused at once by applyPlaced. Without a rule the carets are left to the
  // sync.
  applyEnds(e, edits, nullptr, editKind::editTyping, nullptr);
}

void afterTyping(Editor& e, std::string_view text) {
  // Only the first character is tested as a word character, while ".", ":" or ">" counts anywhere
  // in the text. Anything else closes the completion list.
  bool word = !text.empty() && isWordRune(utf8::DecodeRune(text, 0).rune);
  if (word || text.find_first_of(".:>") != std::string_view::npos) {
    requestCompletions(e, false);
  } else {
    e.complete.close();
  }
}

syntax::TokenKind tokenAt(Editor& e, int64_t offset) {
  const rope::Text& t = e.view.text;
  offset = std::clamp<int64_t>(offset, 0, t.Len());
  e.view.followHighlighter();  // the layout's tokens come from the buffer's highlighter
  const lineLayout& l = e.view.line(int(t.LineOf(offset)));
  // Picks the token that holds the byte before the offset: on a line starting at 2, offset 5 gives
  // column 2, the byte at 4. At the line's start the first byte is used.
  int64_t col = std::max<int64_t>(offset - l.start - 1, 0);
  for (const syntax::Token& tok : l.toks) {
    if (tok.End > col) return tok.Kind;
  }
  return syntax::TokenPlain;
}

bool newline(Editor& e) {
  const rope::Text& t = e.view.text;
  const syntax::Language* lang = languageOf(e);
  const std::string unit = indentUnit(e);
  const int tab = e.tabSize();
  const std::vector<sel> list = e.sels;
  std::vector<Edit> edits;
  std::vector<int64_t> caretIn;  // where the caret stands within each edit's text
  edits.reserve(list.size());
  int64_t prevEnd = 0;
  for (const sel& s : list) {
    const int64_t start = s.start(), end = s.end();
    const int64_t line = t.LineOf(start);
    const int64_t ls = t.LineStart(line);
    const std::string before = t.Slice(ls, start);
    const std::string after = t.Slice(end, t.LineEnd(t.LineOf(end)));
    const std::string lineText = t.Line(line);
    std::string indent(leadingBlanks(lineText));
    // A caret inside the indentation carries over only the blanks to its left. Splitting "    x"
    // at column 2 adds two spaces, and the two after the caret make up the rest.
    if (indent.size() > before.size()) indent.resize(before.size());

    std::string made = indent;
    int levels = indentAfter(e, start, before);
    for (int i = 0; i < levels; ++i) made += unit;
    // Negative levels take indentation away step by step and stop once nothing is left.
    for (int i = 0; i > levels && !made.empty(); --i) made = outdentOnce(made, tab);
    // A break after the start of a line comment continues the comment at the same indentation,
    // overriding the levels worked out above.
    if (lang && !lang->LineComment.empty() &&
        std::string_view(before).substr(leadingBlanks(before).size()).starts_with(lang->LineComment)) {
      made = indent + lang->LineComment + " ";
    }
    std::string text = "\n" + made;
    // Taken before the closer's own line is appended, so the caret ends on the middle line: for
    // "\n\t\n" it is 2, after the tab.
    const int64_t caret = int64_t(text.size());
    if (closesBefore(e, before, after)) text += "\n" + indent;

    // At the end of a line with nothing but blanks, the edit starts at the line's start, so that
    // those blanks are not left behind.
    const bool onlyBlanks = leadingBlanks(before).size() == before.size();
    int64_t from = onlyBlanks && start == t.LineEnd(line) && start != ls ? ls : start;
    // Two carets on one blank line would otherwise both claim its blanks.
    from = std::max(from, prevEnd);
    prevEnd = end;
    edits.push_back({from, end, std::move(text)});
    caretIn.push_back(caret);
  }
  return applyEnds(e, edits, nullptr, editKind::editOther, [&](const offsetMap&) {
    std::vector<sel> out;
    out.reserve(list.size());
    int64_t shift = 0;
    for (size_t i = 0; i < list.size(); ++i) {
      const Edit& ed = edits[i];
      int64_t at = ed.Start + shift + caretIn[i];
      out.push_back({at, at, -1, list[i].id});
      shift += int64_t(ed.Text.size()) - (ed.End - ed.Start);
    }
    return std::optional(out);
  });
}

bool newlineAround(Editor& e, bool above) {
  const rope::Text& t = e.view.text;
  const std::string unit = indentUnit(e);
  const std::vector<sel> list = e.sels;
  std::vector<Edit> edits;
  std::vector<int64_t> caretIn;
  for (const sel& s : list) {
    lineSpan span = lineSpanOf(t, s);
    if (above) {
      std::string indent(leadingBlanks(t.Line(span.from)));
      int64_t at = t.LineStart(span.from);
      // The new line is inserted before the old one, and the caret stops in front of its line
      // break, right after the indentation.
      caretIn.push_back(int64_t(indent.size()));
      edits.push_back({at, at, indent + "\n"});
    } else {
      std::string lineText = t.Line(span.to);
      std::string indent(leadingBlanks(lineText));
      if (increasesIndent(e, lineText)) indent += unit;
      int64_t at = t.LineEnd(span.to);
      // One more than the indentation, because this text begins with the line break.
      caretIn.push_back(int64_t(indent.size()) + 1);
      edits.push_back({at, at, "\n" + indent});
    }
  }
  return applyEnds(e, edits, nullptr, editKind::editOther, [&](const offsetMap&) {
    std::vector<sel> out;
    int64_t shift = 0;
    for (size_t i = 0; i < list.size(); ++i) {
      int64_t at = edits[i].Start + shift + caretIn[i];
      out.push_back({at, at, -1, list[i].id});
      shift += int64_t(edits[i].Text.size());
    }
    return std::optional(out);
  });
}

// ---- deleting ----

bool backspace(Editor& e) {
  const rope::Text& t = e.view.text;
  const syntax::Language* lang = languageOf(e);
  std::vector<Edit> edits;
  edits.reserve(e.sels.size());
  for (const sel& s : e.sels) {
    if (!s.empty()) {
      edits.push_back({s.start(), s.end(), ""});
      continue;
    }
    int64_t a = passHidden(e, s.head, false).offset;
    // With hard tabs, spaces are not removed a tab stop at a time; the caret deletes a single
    // character instead.
    std::optional<int64_t> target = e.hardTabs() ? std::nullopt : spacesBack(e, a);
    if (!target) {
      utf8::Decoded r = t.RuneBefore(a);
      // A combining mark goes alone: after "e" and U+0301 the first backspace removes the 2 bytes
      // of the accent and keeps the "e". Otherwise the whole grapheme goes.
      target = r.size > 0 && lonelyMark(r.rune) ? a - r.size : graphemeLeft(t, a);
    }
    int64_t from = overReplacements(e, a, *target);
    if (lang && e.o.autoClose && a == s.head) {
      const std::string gone = t.Slice(from, a);
      for (const syntax::BracketPair& p : *lang->AutoClose) {
        if (gone != p.Open || !startsWith(t, a, p.Close)) continue;
        // The closer is deleted along with its opener only if autoPair recorded it here. With the
        // caret at 5 between "(" and ")", the edit grows from 4..5 to 4..6.
        bool ours = std::any_of(e.autoclosed.begin(), e.autoclosed.end(),
                                [&](const autoclose& c) { return c.offset == a && c.close == p.Close; });
        if (!ours) continue;
        a += int64_t(p.Close.size());
        break;
      }
    }
    edits.push_back({from, a, ""});
  }
  return applyEnds(e, mergeDeletes(e, std::move(edits)), nullptr, editKind::editDeleting, nullptr);
}

bool deleteMove(Editor& e, const motion& m) {
  std::vector<Edit> edits;
  edits.reserve(e.sels.size());
  for (const sel& s : e.sels) {
    if (!s.empty()) {
      edits.push_back({s.start(), s.end(), ""});
      continue;
    }
    auto [from, to] = deletion(e, s, m);
    edits.push_back({from, to, ""});
  }
  return applyEnds(e, mergeDeletes(e, std::move(edits)), nullptr, editKind::editDeleting, nullptr);
}

std::vector<Edit> mergeEdits(std::vector<Edit> edits) {
  std::stable_sort(edits.begin(), edits.end(),
                   [](const Edit& a, const Edit& b) { return a.Start < b.Start; });
  std::vector<Edit> out;
  out.reserve(edits.size());
  for (Edit& ed : edits) {
    // Only pure deletions join, when they overlap or touch: {2, 5} and {4, 7} become {2, 7}. An
    // edit that carries text is kept as it is.
    if (!out.empty() && out.back().Text.empty() && ed.Text.empty() && out.back().End >= ed.Start) {
      out.back().End = std::max(out.back().End, ed.End);
      continue;
    }
    out.push_back(std::move(ed));
  }
  return out;
}

// A snippet session keeps one deletion per field; without one, deletions merge.
std::vector<Edit> mergeDeletes(Editor& e, std::vector<Edit> edits) {
  if (e.snippet && e.snippet->accepts(edits)) return edits;
  return mergeEdits(std::move(edits));
}

// ---- the clipboard ----

clipboard& lastCopy() {
  // One record for the whole process, so a copy made in one editor can be pasted piece by piece in
  // another.
  static clipboard last;
  return last;
}

bool copy(Editor& e, bool cut) {
  const rope::Text& t = e.view.text;
  clipboard c;
  std::vector<Edit> gone;
  for (const sel& s : e.sels) {
    if (s.empty()) {
      int64_t line = t.LineOf(s.head);
      int64_t from = t.LineStart(line);
      // A bare caret copies its whole line with the line break. The last line has none of its own,
      // so one is added to the piece below.
      int64_t to = line + 1 < t.LineCount() ? t.LineStart(line + 1) : t.Len();
      std::string piece = t.Slice(from, to);
      if (piece.empty() || piece.back() != '\n') piece += '\n';
      c.pieces.push_back(std::move(piece));
      c.lines.push_back(true);
      gone.push_back({from, to, ""});
    } else {
      c.pieces.push_back(t.Slice(s.start(), s.end()));
      c.lines.push_back(false);
      gone.push_back({s.start(), s.end(), ""});
    }
  }
  for (size_t i = 0; i < c.pieces.size(); ++i) {
    // Line pieces already end in a line break, so a separator follows only the others: "a", the
    // line "b\n" and "c" give "a\nb\nc".
    if (i > 0 && !c.lines[i - 1]) c.text += '\n';
    c.text += c.pieces[i];
  }
  e.services.writeClipboard(c.text);
  lastCopy() = std::move(c);
  // In a read-only editor a cut still fills the clipboard but deletes nothing. Two carets on one
  // line give the same range twice, which mergeEdits reduces to one.
  if (cut && !e.o.readOnly) {
    applyEnds(e, mergeEdits(std::move(gone)), nullptr, editKind::editOther, nullptr);
  }
  return true;
}

bool paste(Editor& e, std::string_view given) {
  if (e.o.readOnly || given.empty()) return false;
  std::string text;
  text.reserve(given.size());
  for (size_t i = 0; i < given.size(); ++i) {
    // Dropping the CR of each CR LF lets text that returns from the system clipboard with such
    // line ends still match last.text below. A lone CR is kept.
    if (given[i] == '\r' && i + 1 < given.size() && given[i + 1] == '\n') continue;
    text += given[i];
  }
  const clipboard& last = lastCopy();
  const std::vector<sel> list = e.sels;
  // The remembered pieces apply only while the given text equals the last copy; any other text is
  // pasted whole at every selection.
  const bool ours = text == last.text;
  const bool byPiece = ours && last.pieces.size() == list.size();
  // When the counts differ but only whole lines were copied, the full text still goes in at the
  // start of each caret's line.
  const bool allLines = ours && !last.lines.empty() &&
                        std::all_of(last.lines.begin(), last.lines.end(), [](bool b) { return b; });
  const rope::Text& t = e.view.text;
  std::vector<Edit> edits;
  edits.reserve(list.size());
  for (size_t i = 0; i < list.size(); ++i) {
    const sel& s = list[i];
    const std::string& piece = byPiece ? last.pieces[i] : text;
    const bool line = byPiece ? bool(last.lines[i]) : allLines;
    if (line && s.empty()) {
      int64_t ls = t.LineStart(t.LineOf(s.head));
      edits.push_back({ls, ls, piece});
    } else {
      edits.push_back({s.start(), s.end(), piece});
    }
  }
  // A line piece goes to its line's start, before a selection that starts there.
  std::stable_sort(edits.begin(), edits.end(), [](const Edit& x, const Edit& y) {
    return x.Start != y.Start ? x.Start < y.Start : x.End < y.End;
  });
  return applyEnds(e, edits, nullptr, editKind::editOther, [&](const offsetMap& map) {
    std::vector<sel> out;
    out.reserve(list.size());
    for (const sel& s : list) {
      // The caret lands after text inserted at its position, and keeps its column when a line goes
      // in above: pasting "ab\n" at line start 10 moves a caret from 13 to 16.
      int64_t at = map(s.end(), true);
      out.push_back({at, at, -1, s.id});
    }
    return std::optional(out);
  });
}

// ---- undo ----

bool undo(Editor& e, bool redo) {
  e.snippet.reset();
  const std::shared_ptr<Buffer> b = e.buf();
  if (!b || e.o.readOnly) return false;
  std::optional<transaction> step = redo ? b->lock().redoStep() : b->lock().undoStep();
  if (!step) return false;
  // The sync comes first, so that the saved selections are clamped to the text after the step and
  // are not moved again by it.
  e.sync();
  const savedSels& saved = redo ? step->selAfter : step->selBefore;
  // Saved selections return only for steps this editor made. After a step by another owner the
  // carets stay where the sync left them.
  if (step->owner == e.owner && saved && !saved->empty()) {
    std::vector<sel> list = *saved;
    const int64_t len = e.view.text.Len();
    for (sel& s : list) {
      s.anchor = std::clamp<int64_t>(s.anchor, 0, len);
      s.head = std::clamp<int64_t>(s.head, 0, len);
    }
    e.sels = mergeSels(std::move(list));
  }
  e.reveal = revealMargin;
  e.needsBuild = true;
  e.complete.close();
  return true;
}

}  // namespace kestrava::editor
