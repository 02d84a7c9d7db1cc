/*
 * Runs single lines through a jsonLexer with a small JSON configuration and compares the tokens
 * with expected pairs of text and kind. The cases centre on telling a quoted key from a string
 * value, with escapes, blanks and a missing colon as the edges. A separate test calls the lexer
 * directly with a token list that isn't empty.
 */
#include "editor/syntax/json.h"

#include <gtest/gtest.h>

#include "editor/syntax/token_test_util.h"

namespace kestrava::syntax {
namespace {

using Case = testing::TokenCase;

// Built on first use and then shared by the cases, which works because Tokenize is const.
const jsonLexer& json() {
  static const jsonLexer l(lexConfig{
      .lineComments = {"//"},
      .blockComments = {{"/*", "*/"}},
      .strings = {lexString{.open = "\"", .close = "\"", .escape = '\\'}},
      .words = words(TokenConstant, "true false null"),
      .operators = ":-",
  });
  return l;
}

class Json : public testing::TokenCases {};

TEST_P(Json, Cases) { testing::expectCase(json(), GetParam()); }

// The expected lists leave out blanks. A key with an escape must come out as one property, while a
// value keeps its string and escape pieces apart.
INSTANTIATE_TEST_SUITE_P(
    Json, Json,
    ::testing::Values(Case{"KeyWithEscapeIsOneProperty",
                           R"({"a\"b": 1})",
                           0,
                           {{"{", TokenPunctuation},
                            {R"("a\"b")", TokenProperty},
                            {":", TokenOperator},
                            {"1", TokenNumber},
                            {"}", TokenPunctuation}}},
                      Case{"KeyBeforeBlanksAndColon",
                           "\"k\" \t: \"v\",",
                           0,
                           {{"\"k\"", TokenProperty},
                            {":", TokenOperator},
                            {"\"v\"", TokenString},
                            {",", TokenPunctuation}}},
                      Case{"StringValueStaysString",
                           R"(["a\n", "b"])",
                           0,
                           {{"[", TokenPunctuation},
                            {"\"a", TokenString},
                            {"\\n", TokenEscape},
                            {"\"", TokenString},
                            {",", TokenPunctuation},
                            {"\"b\"", TokenString},
                            {"]", TokenPunctuation}}},
                      Case{"Constants",
                           "true, false, null",
                           0,
                           {{"true", TokenConstant},
                            {",", TokenPunctuation},
                            {"false", TokenConstant},
                            {",", TokenPunctuation},
                            {"null", TokenConstant}}},
                      Case{"KeyWithColonOnNextLine", "\"k\"", 0, {{"\"k\"", TokenString}}},
                      Case{"Negative", "-1.5e-3", 0, {{"-", TokenOperator}, {"1.5e-3", TokenNumber}}}),
    testing::caseName);

// The earlier token ends at 50, beyond this six-byte line. If it were compared with the new
// tokens, they would all seem to be covered already and be dropped.
TEST(Json, KeepsTokensBeforeItsOwn) {
  std::vector<Token> toks{{50, TokenPlain}};
  json().Tokenize("\"a\": 1", 0, toks);
  EXPECT_EQ(toks[0], (Token{50, TokenPlain}));
  EXPECT_EQ(toks[1], (Token{3, TokenProperty}));
}

}  // namespace
}  // namespace kestrava::syntax
