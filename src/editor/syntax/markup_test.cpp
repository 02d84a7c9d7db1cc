#include "editor/syntax/markup.h"

#include <gtest/gtest.h>

#include "editor/syntax/css.h"
#include "editor/syntax/lexer.h"
#include "editor/syntax/token_test_util.h"

namespace kestrava::syntax {
namespace {

using testing::Span;

constexpr TokenKind P = TokenPunctuation, T = TokenTag, A = TokenAttribute, S = TokenString,
                    O = TokenOperator, V = TokenVariable, K = TokenKeyword, C = TokenComment;

lexConfig scriptConfig(wordMap w) {
  return lexConfig{
      .lineComments = {"//"},
      .blockComments = {{"/*", "*/"}},
      .strings = {lexString{.open = "\"", .close = "\"", .escape = '\\'},
                  lexString{.open = "'", .close = "'", .escape = '\\'}},
      .words = std::move(w),
      .keys = true,
      .operators = "=+-*/<>!&|?:",
  };
}

auto js = std::make_shared<lexer>(scriptConfig(words(TokenKeyword, "var let if")));
auto ts = std::make_shared<lexer>(scriptConfig(words(TokenKeyword, "var let if", TokenType, "number")));
auto css = std::make_shared<cssLexer>();

const markupLexer html(markupConfig{.html = true, .script = js, .style = css});
const markupLexer xml(markupConfig{});
const markupLexer svelte(markupConfig{.html = true, .script = js, .style = css, .braces = true, .ts = ts});

struct Case {
  const char* name;
  const markupLexer* lexer;
  std::string line;
  uint64_t state;
  std::vector<Span> want;
  uint64_t wantState;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Markup : public ::testing::TestWithParam<Case> {};

TEST_P(Markup, Cases) {
  const auto& c = GetParam();
  auto r = testing::run(*c.lexer, c.line, c.state);
  EXPECT_TRUE(testing::covers(c.line, r.toks));
  EXPECT_EQ(testing::visible(c.line, r.toks), c.want);
  EXPECT_EQ(r.state, c.wantState);
}

constexpr uint64_t inTag = 1, scriptContent = 6, braceMode = 8;

INSTANTIATE_TEST_SUITE_P(
    Markup, Markup,
    ::testing::Values(
        Case{"ScriptEndsAtClosingTagInString",
             &html,
             "<script>var s = \"</script>\";",
             0,
             {{"<", P},
              {"script", T},
              {">", P},
              {"var", K},
              {"s", V},
              {"=", O},
              {"\"", S},
              {"</", P},
              {"script", T},
              {">", P},
              {"\";", TokenPlain}},
             0},
        Case{"ScriptTagUpperCase",
             &html,
             "<SCRIPT TYPE=x>",
             0,
             {{"<", P}, {"SCRIPT", T}, {"TYPE", A}, {"=", O}, {"x", A}, {">", P}},
             scriptContent},
        Case{"ScriptContentCarriesState",
             &html,
             "/* a",
             scriptContent,
             {{"/* a", C}},
             scriptContent | (1 << 16)},
        Case{"ScriptClosesMixedCase",
             &html,
             "b */ x</Script>",
             scriptContent | (1 << 16),
             {{"b */", C}, {"x", V}, {"</", P}, {"Script", T}, {">", P}},
             0},
        Case{"SelfClosingScript",
             &html,
             "<script src=x/>",
             0,
             {{"<", P}, {"script", T}, {"src", A}, {"=", O}, {"x", A}, {"/>", P}},
             0},
        Case{"XmlStyleIsPlain",
             &xml,
             "<style>a { b }",
             0,
             {{"<", P}, {"style", T}, {">", P}, {"a { b }", TokenPlain}},
             0},
        Case{"StyleContent",
             &html,
             "<style>a{}</style>",
             0,
             {{"<", P}, {"style", T}, {">", P}, {"a", T}, {"{}</", P}, {"style", T}, {">", P}},
             0},
        Case{"SvelteIfBlock",
             &svelte,
             "{#if a > b}",
             0,
             {{"{", P}, {"#if", K}, {"a", V}, {">", O}, {"b", V}, {"}", P}},
             0},
        Case{"SvelteExpressionInAttribute",
             &svelte,
             "<a href=\"x{obj.x}y\">",
             0,
             {{"<", P},
              {"a", T},
              {"href", A},
              {"=", O},
              {"\"x", S},
              {"{", P},
              {"obj", V},
              {".", P},
              {"x", TokenProperty},
              {"}", P},
              {"y\"", S},
              {">", P}},
             0},
        Case{"SvelteNestedBraces",
             &svelte,
             "{a: {b: 1}} c",
             0,
             {{"{", P},
              {"a", TokenProperty},
              {":", O},
              {"{", P},
              {"b", TokenProperty},
              {":", O},
              {"1", TokenNumber},
              {"}}", P},
              {" c", TokenPlain}},
             0},
        Case{"SvelteBraceStaysOpen",
             &svelte,
             "{a + {",
             0,
             {{"{", P}, {"a", V}, {"+", O}, {"{", P}},
             braceMode | (1 << 8)},
        Case{"SvelteBraceResumes", &svelte, "}} x", braceMode | (1 << 8), {{"}}", P}, {" x", TokenPlain}}, 0},
        Case{"SvelteBraceInTagReturnsToTag",
             &svelte,
             "<p {x}>",
             0,
             {{"<", P}, {"p", T}, {"{", P}, {"x", V}, {"}>", P}},
             0},
        Case{"Escapes",
             &html,
             "&amp;&#x27;&#39; &",
             0,
             {{"&amp;&#x27;&#39;", TokenEscape}, {" &", TokenPlain}},
             0},
        Case{"LongReferenceIsText",
             &html,
             "&" + std::string(32, 'a') + ";",
             0,
             {{"&" + std::string(32, 'a') + ";", TokenPlain}},
             0},
        Case{"LongestReference",
             &html,
             "&" + std::string(31, 'a') + ";",
             0,
             {{"&" + std::string(31, 'a') + ";", TokenEscape}},
             0},
        Case{"Doctype", &html, "<!DOCTYPE html>", 0, {{"<!DOCTYPE", TokenMeta}, {"html", A}, {">", P}}, 0},
        Case{"CommentOpens", &html, "<!-- a", 0, {{"<!-- a", C}}, 2},
        Case{"CommentContinues", &html, "b --> <i>", 2, {{"b -->", C}, {"<", P}, {"i", T}, {">", P}}, 0},
        Case{"CData", &xml, "<![CDATA[ x ]]>y", 0, {{"<![CDATA[ x ]]>", S}, {"y", TokenPlain}}, 0},
        Case{"LessThanInText", &html, "a < b", 0, {{"a < b", TokenPlain}}, 0},
        Case{"AttributesSpanLines", &html, "<script", 0, {{"<", P}, {"script", T}}, inTag | (1 << 4)},
        Case{"QuotedValueSpansLines",
             &html,
             "<a title='x",
             0,
             {{"<", P}, {"a", T}, {"title", A}, {"=", O}, {"'x", S}},
             4}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Markup, SvelteTypeScriptNeedsQuotedLowerCaseValue) {
  auto kindOfNumber = [](std::string_view tag) {
    uint64_t st = testing::run(svelte, tag).state;
    return testing::run(svelte, "number", st).toks.front().Kind;
  };
  EXPECT_EQ(kindOfNumber("<script lang=\"ts\">"), TokenType);
  EXPECT_EQ(kindOfNumber("<script lang='typescript'>"), TokenType);
  EXPECT_EQ(kindOfNumber("<script lang=ts>"), V);
  EXPECT_EQ(kindOfNumber("<script lang=\"TS\">"), V);
  EXPECT_EQ(kindOfNumber("<script>"), V);
}

TEST(Markup, IndexFold) {
  EXPECT_EQ(indexFold("ab</SCRIPT>", "</script"), 2);
  EXPECT_EQ(indexFold("abc", "</script"), -1);
  EXPECT_EQ(indexFold("xÄb", "äB"), 1);
  EXPECT_EQ(indexFold("", ""), 0);
}

}  // namespace
}  // namespace kestrava::syntax
