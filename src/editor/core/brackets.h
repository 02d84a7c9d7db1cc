#pragma once
// Bracket matching: the partner of a bracket and the innermost pair around a caret or a
// range, passing over brackets inside strings, comments, regular expressions and code
// spans. Every scan is bounded in lines and bytes, so that a caret move in a large or
// unbalanced file stays cheap. UI thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "editor/syntax/highlighter.h"
#include "editor/syntax/tokens.h"
#include "rope/rope.h"

namespace kestrava::editor {

class Editor;
class view;

// The bracket bytes in force: opens[i] pairs with closes[i].
struct bracketSet {
  std::string opens, closes;
};

// Two bracket bytes that pair.
struct bracketOffsets {
  int64_t open = 0, close = 0;
  friend bool operator==(const bracketOffsets&, const bracketOffsets&) = default;
};

// A bracket pair as the ranges of its two brackets: first the opener, second the closer.
using bracketRanges = std::pair<syntax::Range, syntax::Range>;

// An opener and the index of its pair.
struct openerAt {
  int64_t at = 0;
  int pair = 0;
};

// The one-byte pairs of the buffer's language ("<" never opens one); "([{" and ")]}"
// without a language.
bracketSet bracketPairs(const Editor& e);
// Whether a bracket byte inside a token of this kind is no bracket.
bool hidesBrackets(syntax::TokenKind k);
// Whether any byte of text occurs in set1 or set2.
bool hasAnyByte(std::string_view text, std::string_view set1, std::string_view set2);
// The tokens a bracket search sees on a line (text: the line without its break). The list
// may be the view's scratch list, valid until the next call.
const std::vector<syntax::Token>& lineTokens(view& v, int line, std::string_view text);

// One search over the editor's text that asks for each line's text and tokens once, so
// that the outward search and a pass over every line do not tokenize a line twice.
class bracketScan {
 public:
  explicit bracketScan(Editor& e);

  const bracketSet& pairs() const { return pairs_; }
  const rope::Text& text() const { return text_; }
  // Reads the whole text at once, for passes over every line.
  void preload();
  std::string_view lineText(int line);
  const std::vector<syntax::Token>& tokens(int line);
  // Drops what is kept of the lines before `line`.
  void forgetBefore(int line);

  std::optional<bracketOffsets> match(int64_t at);
  std::optional<int64_t> scan(int64_t from, int dir, char same, char other);
  std::optional<openerAt> unmatchedOpener(int64_t at);
  std::optional<bracketOffsets> enclosing(int64_t start, int64_t end);

 private:
  // What a search keeps of one line.
  struct lineRec {
    std::string own;
    std::string_view text;
    std::vector<syntax::Token> toks;
    std::vector<uint32_t> bare;  // where bracket bytes stand outside hiding tokens
    bool toked = false, bared = false;
  };
  lineRec& rec(int line);
  const std::vector<uint32_t>& bare(int line);
  bool hidden(int line, int64_t rel);
  int64_t lineStart(int line);
  // A bracket byte at the offset that is not hidden by its token.
  bool bareAt(int64_t at, std::string_view set);

  Editor& e_;
  rope::Text text_;
  bracketSet pairs_;
  bool isBracket_[256] = {};
  // The records of lines [base_, base_ + size), made on first use.
  std::vector<std::unique_ptr<lineRec>> lines_;
  int base_ = 0;
  std::string whole_;
  std::vector<int64_t> starts_;  // line starts of whole_, when preloaded
};

std::optional<bracketOffsets> matchBracket(Editor& e, int64_t at);
// From `from` in direction dir (+1, -1), the `other` byte that closes the nesting of `same`.
std::optional<int64_t> scanBracket(Editor& e, int64_t from, int dir, char same, char other);
// The nearest opener at or before `at` that is not closed before `at`.
std::optional<openerAt> unmatchedOpener(Editor& e, int64_t at);
// The innermost pair of bracket bytes around [start, end).
std::optional<bracketOffsets> enclosingBracketsOf(Editor& e, int64_t start, int64_t end);
// The pair around [start, end): the highlighter's, when it matches brackets itself.
std::optional<bracketRanges> bracketsAround(Editor& e, int64_t start, int64_t end);
// The pair around a caret, kept until the text, the highlighter or the offset changes.
std::optional<bracketRanges> enclosingBrackets(Editor& e, int64_t at);
// Where moveToBracket takes a caret: from just inside one bracket to just inside the other,
// from just outside one to just outside the other, from elsewhere inside to before the
// closer. Without a pair, the caret itself.
int64_t bracketTarget(Editor& e, int64_t caret);

}  // namespace kestrava::editor
