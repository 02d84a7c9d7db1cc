/*
 * Checks the CSS lexer with a table of single lines, each giving a start state, the expected
 * tokens and the end state. Separate tests then cover the limit on brace depth and the look-ahead
 * for "{" and ";". Expected lists leave out blanks and show neighbours of one kind joined, as in
 * ");".
 */
#include "editor/syntax/css.h"

#include <gtest/gtest.h>

#include "editor/syntax/token_test_util.h"

namespace kestrava::syntax {
namespace {

using Case = testing::TokenCase;
using testing::Span;

constexpr TokenKind P = TokenPunctuation, K = TokenKeyword, N = TokenNumber, T = TokenTag, R = TokenProperty,
                    C = TokenConstant, F = TokenFunction, V = TokenVariable, M = TokenComment;

// An empty fixture whose name links the parameterized test to the table.
class Css : public testing::TokenCases {};

TEST_P(Css, Cases) { testing::expectCase(cssLexer(), GetParam()); }

// One open brace and no open comment. A declaration on a line of its own needs this start state,
// because at depth 0 its name would be a tag instead of a property.
constexpr uint64_t depth1 = 1 << 8;

// GoogleTest's names carry a leading "::" because plain testing means the helper namespace here.
// In MediaQuery the parentheses do not raise the depth, so "max-width" is a tag and its colon a
// keyword, yet "600px" is a number since a digit needs no value before it. In
// NoLineCommentAfterColon the second colon comes inside a value and so is a keyword.
// OpenBlockComment ends in 1, which is comment mode at depth 0.
INSTANTIATE_TEST_SUITE_P(
    Css, Css,
    ::testing::Values(
        Case{"RuleOnOneLine",
             "a:hover { color: #fff; }",
             0,
             {{"a", T}, {":hover", K}, {"{", P}, {"color", R}, {":", P}, {"#fff", N}, {";", P}, {"}", P}},
             0},
        Case{"NestedSelector", "&:hover {", depth1, {{"&", TokenOperator}, {":hover", K}, {"{", P}}, 2 << 8},
        Case{"NegativeNumberAndConstant",
             "margin: -1.5em auto;",
             depth1,
             {{"margin", R}, {":", P}, {"-1.5em", N}, {"auto", C}, {";", P}},
             depth1},
        Case{"Functions",
             "background: url(x.png) rgba(0,0,0,.5);",
             depth1,
             {{"background", R},
              {":", P},
              {"url", F},
              {"(", P},
              {"x", C},
              {".", TokenOperator},
              {"png", C},
              {")", P},
              {"rgba", F},
              {"(", P},
              {"0", N},
              {",", P},
              {"0", N},
              {",", P},
              {"0", N},
              {",", P},
              {".5", N},
              {");", P}},
             depth1},
        Case{"CustomProperty",
             "--main-color: red;",
             depth1,
             {{"--main-color", R}, {":", P}, {"red", C}, {";", P}},
             depth1},
        Case{"VarFunction",
             "color: var(--main-color);",
             depth1,
             {{"color", R}, {":", P}, {"var", F}, {"(", P}, {"--main-color", V}, {");", P}},
             depth1},
        Case{"NoLineCommentAfterColon",
             "src: url(http://x)",
             depth1,
             {{"src", R},
              {":", P},
              {"url", F},
              {"(", P},
              {"http", C},
              {":", K},
              {"//", TokenOperator},
              {"x", C},
              {")", P}},
             depth1},
        Case{"LineComment", "a { // b", 0, {{"a", T}, {"{", P}, {"// b", M}}, depth1},
        Case{"OpenBlockComment", "a /* b", 0, {{"a", T}, {"/* b", M}}, 1},
        Case{"BlockCommentContinues", "b */ c", 1, {{"b */", M}, {"c", T}}, 0},
        Case{"MediaQuery",
             "@media screen and (max-width: 600px) {",
             0,
             {{"@media", K},
              {"screen", T},
              {"and", T},
              {"(", P},
              {"max-width", T},
              {":", K},
              {"600px", N},
              {")", P},
              {"{", P}},
             depth1},
        Case{"UnterminatedString",
             "content: \"abc",
             depth1,
             {{"content", R}, {":", P}, {"\"abc", TokenString}},
             depth1},
        Case{"ClassAndId",
             "div.note#main > p",
             0,
             {{"div", T}, {".note#main", TokenType}, {">", TokenOperator}, {"p", T}},
             0},
        Case{"Important",
             "color: red !important;",
             depth1,
             {{"color", R}, {":", P}, {"red", C}, {"!important", K}, {";", P}},
             depth1},
        Case{"ScssVariable", "$x: 1px;", 0, {{"$x", V}, {":", K}, {"1px", N}, {";", P}}, 0},
        Case{"CloseAtDepthZero", "}", 0, {{"}", P}}, 0}),
    testing::caseName);

TEST(Css, DepthSaturates) {
  // Below the limit each close undoes one open, so 30 of both end at depth 0.
  auto r = testing::run(cssLexer(), std::string(30, '{') + std::string(30, '}'));
  EXPECT_EQ(r.state, 0u);
  auto deep = testing::run(cssLexer(), std::string(300, '{'));
  EXPECT_EQ(deep.state, 255u << 8);
  // Braces beyond the limit are not remembered: one close after saturation gives 254, however many
  // were opened.
  EXPECT_EQ(testing::run(cssLexer(), "}", 255u << 8).state, 254u << 8);
}

// Many look-aheads on one line: each sees the first "{" and ";" after its own offset, also
// once the line has moved past those that an earlier look-ahead found.
TEST(Css, LookAheadsAlongOneLine) {
  // From the colon at 2, the ";" at 4 comes before the "{" at 10, so "a" is a property. From the
  // colon at 7 no ";" is left, so "c" is a tag and ":d" a keyword.
  std::string line = "{a:b; c:d {";
  auto r = testing::run(cssLexer(), line);
  EXPECT_EQ(
      testing::visible(line, r.toks),
      (std::vector<Span>{{"{", P}, {"a", R}, {":", P}, {"b", C}, {";", P}, {"c", T}, {":d", K}, {"{", P}}));
  std::string longLine;
  // The line has 100000 bytes and no ";", so each colon except the last has a "{" ahead of it.
  for (int i = 0; i < 20000; i++) longLine += "{a:b ";
  auto l = testing::run(cssLexer(), longLine);
  ASSERT_TRUE(testing::covers(longLine, l.toks));
  EXPECT_EQ(kindAt(l.toks, 1), T);
  EXPECT_EQ(kindAt(l.toks, 2), K);
  // This is the offset of the final "{". No brace follows it, so the same "a:b" that was a
  // selector at the start now reads as property, punctuation and constant.
  size_t last = longLine.size() - 5;
  EXPECT_EQ(kindAt(l.toks, int64_t(last) + 1), R);
  EXPECT_EQ(kindAt(l.toks, int64_t(last) + 2), P);
  EXPECT_EQ(kindAt(l.toks, int64_t(last) + 3), C);
}

}  // namespace
}  // namespace kestrava::syntax
