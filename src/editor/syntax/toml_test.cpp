/*
 * Checks what the TOML pass recolours and what it leaves to the generic lexer, on one lexer shared
 * by all tests. A case holds a name, a line, the incoming state, the expected pieces of text with
 * their kinds and, where given, the outgoing state. The blanks between pieces are not listed.
 */
#include "editor/syntax/toml.h"

#include <gtest/gtest.h>

#include "editor/syntax/token_test_util.h"

namespace kestrava::syntax {
namespace {

using Case = testing::TokenCase;

const tomlLexer& toml() {
  // Built on first use and shared from then on, which works because a tokenizer keeps nothing
  // between calls. The order of the strings shows in the states the tests expect: 32 is inside the
  // first entry, 33 inside the second.
  static const tomlLexer l(lexConfig{
      .lineComments = {"#"},
      .strings = {lexString{.open = "\"\"\"", .close = "\"\"\"", .escape = '\\', .multiline = true},
                  lexString{.open = "'''", .close = "'''", .multiline = true},
                  lexString{.open = "\"", .close = "\"", .escape = '\\'},
                  lexString{.open = "'", .close = "'"}},
      .words = words(TokenConstant, "true false"),
      .identChars = "-",
      .operators = "=+-:",
  });
  return l;
}

class Toml : public testing::TokenCases {};

TEST_P(Toml, Cases) { testing::expectCase(toml(), GetParam()); }

// The cases pair each recolouring with a line that must escape it: "[a" has no closing bracket,
// the bracket in "k=[1, true]" is not the first character, the quoted key stays a string, and the
// "=" in a line starting in state 32 marks no key.
INSTANTIATE_TEST_SUITE_P(
    Toml, Toml,
    ::testing::Values(Case{"IndentedHeader", "  [a.b] # c", 0, {{"[a.b]", TokenType}, {"# c", TokenComment}}},
                      Case{"ArrayOfTables", "[[bin]]", 0, {{"[[bin]]", TokenType}}},
                      Case{"HeaderWithoutCloser", "[a", 0, {{"[", TokenPunctuation}, {"a", TokenVariable}}},
                      Case{"DottedKey",
                           "a.b-c = 'x'",
                           0,
                           {{"a.b-c", TokenProperty}, {"=", TokenOperator}, {"'x'", TokenString}}},
                      Case{"ValueKeepsItsColours",
                           "k=[1, true]",
                           0,
                           {{"k", TokenProperty},
                            {"=", TokenOperator},
                            {"[", TokenPunctuation},
                            {"1", TokenNumber},
                            {",", TokenPunctuation},
                            {"true", TokenConstant},
                            {"]", TokenPunctuation}}},
                      Case{"QuotedKeyKeepsGenericColours",
                           "\"a b\" = 1",
                           0,
                           {{"\"a b\"", TokenString}, {"=", TokenOperator}, {"1", TokenNumber}}},
                      Case{"InsideMultilineString", "a = b\"\"\"", 32, {{"a = b\"\"\"", TokenString}}},
                      Case{"MultilineOpens",
                           "s = '''x",
                           0,
                           {{"s", TokenProperty}, {"=", TokenOperator}, {"'''x", TokenString}},
                           32 + 1}),
    testing::caseName);

// The first line leaves the string open and the second, given that state, closes it, so the
// recolouring must hand on the lexer's state unchanged.
TEST(Toml, CarriesTheLexerState) {
  EXPECT_EQ(testing::run(toml(), "s = \"\"\"x").state, 32u);
  EXPECT_EQ(testing::run(toml(), "x\"\"\"", 32).state, 0u);
}

}  // namespace
}  // namespace kestrava::syntax
