#pragma once
// Helpers for the tokenizer tests: run a tokenizer on one line, view its tokens as
// (text, kind) pairs, and check the list invariants every tokenizer keeps.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "editor/syntax/tokens.h"

namespace kestrava::syntax::testing {

inline const char* kindName(TokenKind k) {
  static const char* names[TokenKindCount] = {"plain",     "keyword",  "type",     "function",    "variable",
                                              "property",  "constant", "number",   "string",      "escape",
                                              "regexp",    "comment",  "operator", "punctuation", "tag",
                                              "attribute", "meta",     "heading",  "emphasis",    "strong",
                                              "link",      "code",     "inserted", "deleted",     "invalid"};
  return k < TokenKindCount ? names[k] : "out-of-range";
}

struct Span {
  std::string text;
  TokenKind kind;
  bool operator==(const Span&) const = default;
};

inline void PrintTo(const Span& s, std::ostream* os) {
  *os << "{\"" << s.text << "\", " << kindName(s.kind) << "}";
}

struct Result {
  std::vector<Token> toks;
  uint64_t state;
};

inline Result run(const Tokenizer& t, std::string_view line, uint64_t state = 0) {
  Result r{{}, 0};
  r.state = t.Tokenize(line, state, r.toks);
  return r;
}

// Every token as its text and kind.
inline std::vector<Span> spans(std::string_view line, const std::vector<Token>& toks) {
  std::vector<Span> out;
  int64_t start = 0;
  for (const Token& t : toks) {
    out.push_back({std::string(line.substr(size_t(start), size_t(t.End - start))), t.Kind});
    start = t.End;
  }
  return out;
}

// The same without plain tokens made of blanks only, which most cases need not spell out.
inline std::vector<Span> visible(std::string_view line, const std::vector<Token>& toks) {
  std::vector<Span> out;
  for (Span& s : spans(line, toks))
    if (!(s.kind == TokenPlain && s.text.find_first_not_of(" \t") == std::string::npos))
      out.push_back(std::move(s));
  return out;
}

// Ends strictly increasing, the last at the line's length, kinds in range.
inline ::testing::AssertionResult covers(std::string_view line, const std::vector<Token>& toks) {
  int64_t prev = 0;
  for (size_t i = 0; i < toks.size(); i++) {
    if (toks[i].End <= prev)
      return ::testing::AssertionFailure()
             << "token " << i << " ends at " << toks[i].End << " after " << prev;
    if (toks[i].Kind >= TokenKindCount)
      return ::testing::AssertionFailure() << "token " << i << " kind out of range";
    prev = toks[i].End;
  }
  if (prev != int64_t(line.size()))
    return ::testing::AssertionFailure() << "tokens end at " << prev << ", line length " << line.size();
  return ::testing::AssertionSuccess();
}

}  // namespace kestrava::syntax::testing
