/*
 * Decides indentation from the text around the caret and the buffer's language. Small helpers
 * measure, trim and shorten leading blanks; on top of them increasesIndent and closesBefore judge
 * whether a block opens or a pair encloses the caret. indentAfter prefers the highlighter's own
 * answer and falls back to the text rule, and closedIndent works out where a line belongs once a
 * closer or closing keyword is typed. Nothing here edits the text; the results go back to the
 * caller.
 */
#include "editor/core/indent.h"

#include <algorithm>
#include <vector>

#include "base/unicode.h"
#include "base/utf8.h"
#include "editor/core/brackets.h"
#include "editor/syntax/highlighter.h"
#include "editor/syntax/language.h"

namespace kestrava::editor {

namespace {

// Null without a buffer or a language; the rules below check for it before reading brackets or
// patterns.
const syntax::Language* languageOf(const Editor& e) { return e.buf() ? e.buf()->Language() : nullptr; }

std::string_view trimRight(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::string_view trimLeft(std::string_view s) { return s.substr(leadingBlanks(s).size()); }

// Counts every Unicode space as blank, unlike the trimming helpers, which know only space and tab.
// An empty text is blank.
bool blank(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    utf8::Decoded d = utf8::DecodeRune(s, i);
    if (!unicode::IsSpace(d.rune)) return false;
    i += size_t(d.size);
  }
  return true;
}

// The pairs that indentation follows: angle brackets are comparisons as often as pairs.
bool indenting(const syntax::BracketPair& p) { return p.Open != "<"; }

}  // namespace

std::string_view leadingBlanks(std::string_view line) {
  size_t n = 0;
  while (n < line.size() && (line[n] == ' ' || line[n] == '\t')) ++n;
  return line.substr(0, n);
}

int64_t indentWidth(std::string_view indent, int tabSize) {
  // At least 1, so that the division below cannot be by zero.
  const int64_t tab = std::max(tabSize, 1);
  int64_t w = 0;
  for (char c : indent) {
    if (c == '\t') {
      // Goes to the next multiple of tab: for "\t  \t" with tab 4 the width runs 4, 5, 6, 8.
      w = (w / tab + 1) * tab;
    } else if (c == ' ') {
      ++w;
    } else {
      break;
    }
  }
  return w;
}

std::string indentUnit(const Editor& e) {
  return e.hardTabs() ? "\t" : std::string(size_t(e.tabSize()), ' ');
}

std::string outdentOnce(std::string_view indent, int tabSize) {
  if (!indent.empty() && indent.back() == '\t') return std::string(indent.substr(0, indent.size() - 1));
  const int64_t tab = std::max(tabSize, 1);
  int64_t s = 0;
  while (s < int64_t(indent.size()) && indent[indent.size() - 1 - size_t(s)] == ' ') ++s;
  // Removes what sticks out past the last tab stop, or a whole stop when the run ends on one: with
  // tab 4, six spaces lose (6 - 1) % 4 + 1 = 2 and four lose 4. The outer min makes it 0 when
  // there are no trailing spaces.
  int64_t drop = std::min(std::max((s - 1) % tab + 1, int64_t(1)), s);
  return std::string(indent.substr(0, indent.size() - size_t(drop)));
}

bool increasesIndent(const Editor& e, std::string_view text) {
  const syntax::Language* lang = languageOf(e);
  if (!lang) return false;
  // A language with a pattern is decided by that alone, on the untrimmed text; brackets are not
  // consulted.
  if (lang->IncreaseIndent) return lang->IncreaseIndent->Matches(text);
  text = trimRight(text);
  if (!lang->LineComment.empty()) {
    size_t at = text.find(lang->LineComment);
    // Cuts a trailing comment so that "if x { // c" still ends with its brace. With a quote before
    // the marker the marker may be inside a string, so the text is left whole.
    if (at != std::string_view::npos && text.substr(0, at).find_first_of("\"'`") == std::string_view::npos) {
      text = trimRight(text.substr(0, at));
    }
  }
  for (const syntax::BracketPair& p : *lang->Brackets) {
    if (indenting(p) && text.ends_with(p.Open)) return true;
  }
  return false;
}

// Ignores spaces and tabs on both sides of the caret, and both halves must come from the same
// pair: "f(" before "]" is no match.
bool closesBefore(const Editor& e, std::string_view before, std::string_view after) {
  const syntax::Language* lang = languageOf(e);
  if (!lang) return false;
  before = trimRight(before);
  after = trimLeft(after);
  for (const syntax::BracketPair& p : *lang->Brackets) {
    if (indenting(p) && before.ends_with(p.Open) && after.starts_with(p.Close)) return true;
  }
  return false;
}

int indentAfter(Editor& e, int64_t offset, std::string_view before) {
  if (e.buf()) {
    std::shared_ptr<syntax::Highlighter> h = e.buf()->highlighter();
    if (auto* in = dynamic_cast<syntax::Indenter*>(h.get())) {
      // An empty answer means the highlighter has no opinion here, and the text rule decides.
      if (std::optional<int> levels = in->IndentAfter(offset)) return *levels;
    }
  }
  return increasesIndent(e, before) ? 1 : 0;
}

// Expects text to be the line with `typed` already in it and col to be the byte column just after
// it. A bracket that is the first thing on its line takes the indentation of its opener's line;
// otherwise the language's pattern for closing lines decides.
std::optional<std::string> closedIndent(Editor& e, int64_t line, int64_t indentEnd, std::string_view text,
                                        int64_t col, std::string_view typed) {
  const syntax::Language* lang = languageOf(e);
  if (!lang) return std::nullopt;
  const size_t indentLen = leadingBlanks(text).size();
  const std::string_view between =
      text.substr(std::min(indentLen, text.size()), size_t(std::max<int64_t>(col - int64_t(indentLen), 0)));
  const rope::Text& t = e.view.text;
  for (const syntax::BracketPair& p : *lang->Brackets) {
    if (!indenting(p) || between != p.Close || typed != p.Close) continue;
    auto pair = bracketsAround(e, indentEnd, indentEnd + int64_t(typed.size()));
    // The bracket just typed must be the closing half of the pair found. If it closes nothing, the
    // line keeps its indentation and the pattern is not tried either.
    if (!pair || pair->second.Start != indentEnd) return std::nullopt;
    return std::string(leadingBlanks(t.Line(t.LineOf(pair->first.Start))));
  }
  if (!lang->DecreaseIndent || !lang->DecreaseIndent->Matches(text)) return std::nullopt;
  std::string without(text);
  without.erase(size_t(col) - typed.size(), typed.size());
  // Reacts only to the keystroke that completes the match. In "    end" with "d" typed, col is 7,
  // so byte 6 is erased and "    en" no longer matches; a space typed after "end" matches both
  // ways and changes nothing.
  if (lang->DecreaseIndent->Matches(without)) return std::nullopt;
  for (int64_t above = line - 1; above >= 0; --above) {
    std::string prev = t.Line(above);
    if (blank(prev)) continue;
    std::string_view indent = leadingBlanks(prev);
    // The nearest non-blank line above sets the level: if it opens a block, the closer lines up
    // with it, otherwise the closer goes one level further out.
    if (increasesIndent(e, prev)) return std::string(indent);
    return outdentOnce(indent, e.tabSize());
  }
  return std::nullopt;
}

}  // namespace kestrava::editor
