/*
 * Checks the Markdown lexer on single lines through a table of cases, each giving the line, the
 * incoming state, the expected spans and the outgoing state. Separate tests feed several lines in
 * a row to see the state carried, build very long lines of unclosed openers, and call mdInline
 * directly. Expected states are put together here from bit positions, so a change of the lexer's
 * layout has to be repeated in fence and comment.
 */
#include "editor/syntax/markdown.h"

#include <gtest/gtest.h>

#include "editor/syntax/language.h"
#include "editor/syntax/token_test_util.h"

namespace kestrava::syntax {
namespace {

using Case = testing::TokenCase;

constexpr TokenKind P = TokenPunctuation, H = TokenHeading, X = TokenPlain, L = TokenLink, S = TokenString;

// Builds the state after a fence opener: fence('~', 4) sets bits 40 and 41 and puts 4 at bit 42.
// len must stay within 15, since 16 << 42 would set bit 46, the lowest bit of the language
// position.
constexpr uint64_t fence(char c, uint64_t len, uint64_t lang = 0) {
  return (uint64_t(1) << 40) | (c == '~' ? uint64_t(1) << 41 : 0) | (len << 42) | (lang << 46);
}
constexpr uint64_t comment = uint64_t(1) << 54;

// Asked of the language table at run time, so the expected states do not depend on where a
// language stands in it.
uint64_t position(std::string_view name) { return uint64_t(LanguagePosition(LanguageNamed(name))); }

class Markdown : public testing::TokenCases {};

// With Blanks::shown the expected spans list blanks as well, such as the " " between the two marks
// of a nested quote.
TEST_P(Markdown, Cases) { testing::expectCase(markdownLexer(), GetParam(), testing::Blanks::shown); }

// Several cases sit on either side of a limit: nine digits make a list marker and ten do not;
// three backticks do not close a fence of four and five do. In ClosersFoundAgainAlongTheLine the
// label "[a [b]" ends at the first ], and the target "(f [g](h)" runs to the first ), past the
// bracket pair inside it.
INSTANTIATE_TEST_SUITE_P(
    Markdown, Markdown,
    ::testing::Values(
        Case{"Heading", "# Title", 0, {{"# Title", H}}, 0}, Case{"HeadingAlone", "###", 0, {{"###", H}}, 0},
        Case{"NoSpaceNoHeading", "#Title", 0, {{"#Title", X}}, 0},
        Case{"SevenHashesNoHeading", "####### x", 0, {{"####### x", X}}, 0},
        Case{"IndentedNoHeading", "    # x", 0, {{"    # x", X}}, 0},
        Case{"Underline", "===", 0, {{"===", H}}, 0}, Case{"DashUnderline", "- -", 0, {{"- -", H}}, 0},
        Case{"ThematicBreak", "* * *", 0, {{"* * *", P}}, 0}, Case{"Underscores", "___", 0, {{"___", P}}, 0},
        Case{"FenceOpensWithLanguage",
             "```js {1,3}",
             0,
             {{"```", P}, {"js {1,3}", TokenType}},
             fence('`', 3, position("js"))},
        Case{"FenceWithoutInfo", "  ~~~~", 0, {{"  ~~~~", P}}, fence('~', 4)},
        Case{"FenceUnknownLanguage", "```nosuch", 0, {{"```", P}, {"nosuch", TokenType}}, fence('`', 3)},
        Case{"LongFenceStoredAs15", std::string(20, '`'), 0, {{std::string(20, '`'), P}}, fence('`', 15)},
        Case{"BacktickInfoIsNoFence", "``` `x`", 0, {{"``` ", X}, {"`x`", TokenCode}}, 0},
        Case{"ContentWithoutLanguage", "x = 1 /*", fence('`', 3), {{"x = 1 /*", TokenCode}}, fence('`', 3)},
        Case{"ShortCloserIsContent", "```", fence('`', 4), {{"```", TokenCode}}, fence('`', 4)},
        Case{"LongerCloserCloses", "`````  ", fence('`', 4), {{"`````  ", P}}, 0},
        Case{"CloserWithTextIsContent", "```` x", fence('`', 4), {{"```` x", TokenCode}}, fence('`', 4)},
        Case{"OtherFenceCharIsContent", "~~~", fence('`', 3), {{"~~~", TokenCode}}, fence('`', 3)},
        Case{"TaskBox", "- [x] done", 0, {{"-", P}, {" ", X}, {"[x]", TokenKeyword}, {" done", X}}, 0},
        Case{"OrderedParen", "1) item", 0, {{"1)", P}, {" item", X}}, 0},
        Case{"NineDigits", "123456789. item", 0, {{"123456789.", P}, {" item", X}}, 0},
        Case{"TenDigitsNoList", "1234567890. item", 0, {{"1234567890. item", X}}, 0},
        Case{"NestedQuote", "> > quote", 0, {{">", P}, {" ", X}, {">", P}, {" quote", X}}, 0},
        Case{"SnakeCaseStaysPlain", "snake_case_name", 0, {{"snake_case_name", X}}, 0},
        Case{"Emphasis", "_word_", 0, {{"_word_", TokenEmphasis}}, 0},
        Case{"Strong", "**bold**", 0, {{"**bold**", TokenStrong}}, 0},
        Case{"Strikethrough", "~~gone~~", 0, {{"~~gone~~", TokenDeleted}}, 0},
        Case{"SingleTilde", "~single~", 0, {{"~single~", X}}, 0},
        Case{"StarListItem", "* item", 0, {{"*", P}, {" item", X}}, 0},
        Case{"ClosingRunAfterSpace", "*a *", 0, {{"*a *", X}}, 0},
        Case{"Link", "[text](page.html)", 0, {{"[text]", L}, {"(page.html)", S}}, 0},
        Case{"ImageReference", "![alt][ref]", 0, {{"![alt]", L}, {"[ref]", S}}, 0},
        Case{"UnclosedBracket", "[a", 0, {{"[a", X}}, 0},
        Case{"ClosersFoundAgainAlongTheLine",
             "[a [b] <c <d> [e](f [g](h)",
             0,
             {{"[a [b]", L}, {" ", X}, {"<c <d>", TokenTag}, {" ", X}, {"[e]", L}, {"(f [g](h)", S}},
             0},
        Case{"Escape", "\\*a\\q", 0, {{"\\*", TokenEscape}, {"a\\q", X}}, 0},
        Case{"CodeSpanNeedsEqualRun", "``a`b``c`", 0, {{"``a`b``", TokenCode}, {"c`", X}}, 0},
        Case{"InlineTagAndAutolink",
             "<b> <https://x.org> <a@b.c>",
             0,
             {{"<b>", TokenTag}, {" ", X}, {"<https://x.org>", L}, {" ", X}, {"<a@b.c>", L}},
             0},
        Case{"BareUrl", "see https://go.dev) h", 0, {{"see ", X}, {"https://go.dev", L}, {") h", X}}, 0},
        Case{"TablePipes", "| a | b |", 0, {{"|", P}, {" a ", X}, {"|", P}, {" b ", X}, {"|", P}}, 0},
        Case{"CommentOpens", "a <!-- b", 0, {{"a ", X}, {"<!-- b", TokenComment}}, comment},
        Case{"CommentContinues", "still", comment, {{"still", TokenComment}}, comment},
        Case{"CommentClosesAndInlineResumes",
             "x --> *e*",
             comment,
             {{"x -->", TokenComment}, {" ", X}, {"*e*", TokenEmphasis}},
             0},
        Case{"CommentClosesAndReopens",
             "--> <!-- y",
             comment,
             {{"-->", TokenComment}, {" ", X}, {"<!-- y", TokenComment}},
             comment},
        Case{"ClosedComment", "<!-- a --> b", 0, {{"<!-- a -->", TokenComment}, {" b", X}}, 0},
        Case{"Empty", "", 0, {}, 0}),
    testing::caseName);

TEST(Markdown, FencedLanguageStateCarries) {
  uint64_t js = position("js");
  // Position 0 would stand for no language, and the content would then come back as code tokens
  // without exercising the inner state.
  ASSERT_GT(js, 0u);
  // The second line leaves a block comment open and the third closes it. The last line would open
  // a comment in the script, so a plain first token shows that the fence has ended.
  std::vector<std::string> lines = {"```js", "let a = 1 /* open", "still */ b", "```", "/* x"};
  uint64_t st = 0;
  std::vector<uint64_t> states;
  std::vector<std::vector<Token>> toks;
  for (const auto& l : lines) {
    auto r = testing::run(markdownLexer(), l, st);
    ASSERT_TRUE(testing::covers(l, r.toks)) << l;
    states.push_back(st = r.state);
    toks.push_back(r.toks);
  }
  EXPECT_EQ(states[0], fence('`', 3, js));
  EXPECT_NE(states[1] & ((uint64_t(1) << 40) - 1), 0u);  // inside the script's block comment
  EXPECT_EQ(states[1] >> 40, states[0] >> 40);
  EXPECT_EQ(kindAt(toks[1], 0), TokenKeyword);  // coloured by the language
  EXPECT_EQ(kindAt(toks[2], 0), TokenComment);
  EXPECT_EQ(states[2], fence('`', 3, js));
  EXPECT_EQ(states[3], 0u);
  EXPECT_EQ(kindAt(toks[4], 0), TokenPlain);  // after the fence: Markdown again
}

// Openers without closers all along a long line stay plain text.
TEST(Markdown, ManyUnclosedOpeners) {
  // A unit with a "]" is a link followed by a plain "(" whose ")" never comes.
  for (std::string_view unit : {"[a", "<a", "[a]("}) {
    bool link = unit.find(']') != std::string_view::npos;
    std::string line;
    for (int i = 0; i < 20000; i++) line += unit;
    auto r = testing::run(markdownLexer(), line);
    ASSERT_TRUE(testing::covers(line, r.toks)) << unit;
    // A "[a](" unit gives two tokens, the link "[a]" and a plain "(", so 20000 units give 40000.
    // The other units fall back to plain text throughout, and neighbours of one kind merge into a
    // single token.
    EXPECT_EQ(r.toks.size(), link ? 2u * 20000 : 1u) << unit;
    EXPECT_EQ(kindAt(r.toks, 0), link ? L : X) << unit;
  }
}

TEST(Markdown, MdInlineReportsOpenComment) {
  std::vector<Token> toks;
  EXPECT_TRUE(mdInline("ab <!-- c", 3, toks, 0));
  // The end offset 9 counts from the start of the line, although scanning began at 3; the bytes
  // before that get no token.
  EXPECT_EQ(toks, (std::vector<Token>{{9, TokenComment}}));
  toks.clear();
  EXPECT_FALSE(mdInline("<!-- c -->", 0, toks, 0));
}

}  // namespace
}  // namespace kestrava::syntax
