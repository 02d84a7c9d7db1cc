#pragma once
// Helpers for the tokenizer tests: run a tokenizer on one line, view its tokens as
// (text, kind) pairs, check the list invariants every tokenizer keeps, and run tables of
// one-line cases.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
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

// Text in double quotes with C escapes for quotes, backslashes and control bytes; other
// bytes as they are, so UTF-8 text reads as text.
inline std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (unsigned char b : text) {
    if (b == '"' || b == '\\') {
      out += '\\';
      out += char(b);
    } else if (b == '\t') {
      out += "\\t";
    } else if (b == '\r') {
      out += "\\r";
    } else if (b < 0x20 || b == 0x7F) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", b);
      out += hex;
    } else {
      out += char(b);
    }
  }
  return out + "\"";
}

inline void PrintTo(const Span& s, std::ostream* os) {
  *os << "{" << quoted(s.text) << ", " << kindName(s.kind) << "}";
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

// One line of a case table: the line and the state it starts in, the tokens it should get
// and the state it should end in.
struct TokenCase {
  const char* name;
  std::string line;
  uint64_t state = 0;
  std::vector<Span> want;
  uint64_t wantState = 0;
};

inline void PrintTo(const TokenCase& c, std::ostream* os) {
  *os << c.name << ": " << quoted(c.line) << " from state 0x" << std::hex << c.state << std::dec;
}

// Whether a case spells out plain tokens made of blanks only.
enum class Blanks { hidden, shown };

// Runs the case's line through t: the tokens cover the line, read as wanted, and end in the
// wanted state.
inline void expectCase(const Tokenizer& t, const TokenCase& c, Blanks blanks = Blanks::hidden) {
  Result r = run(t, c.line, c.state);
  EXPECT_TRUE(covers(c.line, r.toks));
  std::vector<Span> tokens = blanks == Blanks::shown ? spans(c.line, r.toks) : visible(c.line, r.toks);
  EXPECT_EQ(tokens, c.want);
  EXPECT_EQ(r.state, c.wantState) << std::hex << "0x" << r.state << " != 0x" << c.wantState;
}

// The fixture of a case table, used as
//   class Json : public testing::TokenCases {};
//   TEST_P(Json, Cases) { testing::expectCase(json(), GetParam()); }
//   INSTANTIATE_TEST_SUITE_P(Json, Json, ::testing::Values(...), testing::caseName);
class TokenCases : public ::testing::TestWithParam<TokenCase> {};

// Names each instantiated case after its name field.
inline std::string caseName(const ::testing::TestParamInfo<TokenCase>& info) { return info.param.name; }

}  // namespace kestrava::syntax::testing
