/*
 * Runs three markup lexers, one each for HTML, XML and Svelte settings, over tables of single
 * lines with their incoming and outgoing states. The embedded script lexers are small ones made
 * here, so the expected kinds do not hang on the full language table. Other tests check how the
 * lang attribute selects the tokenizer, compare two ways of finding the end of a brace expression
 * on random input, and try indexFold by itself. The random test is the exception that takes its
 * Svelte lexer from the table.
 */
#include "editor/syntax/markup.h"

#include <gtest/gtest.h>

#include <random>

#include "editor/syntax/css.h"
#include "editor/syntax/language.h"
#include "editor/syntax/lexer.h"
#include "editor/syntax/token_test_util.h"

namespace kestrava::syntax {
namespace {

using Case = testing::TokenCase;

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
// Differs from js in one word: number is a type here and an ordinary name there, which lets a test
// tell the two tokenizers apart.
auto ts = std::make_shared<lexer>(scriptConfig(words(TokenKeyword, "var let if", TokenType, "number")));
auto css = std::make_shared<cssLexer>();

// These objects copy the shared pointers above while globals are initialised, which happens in the
// order of definition within one source file, so js, ts and css must stay above them.
const markupLexer html(markupConfig{.html = true, .script = js, .style = css});
const markupLexer xml(markupConfig{});
const markupLexer svelte(markupConfig{.html = true, .script = js, .style = css, .braces = true, .ts = ts});

class Html : public testing::TokenCases {};
class Xml : public testing::TokenCases {};
class Svelte : public testing::TokenCases {};

// Without the Blanks argument the expected spans leave out stretches of blanks alone, such as the
// one between a tag name and an attribute.
TEST_P(Html, Cases) { testing::expectCase(html, GetParam()); }
TEST_P(Xml, Cases) { testing::expectCase(xml, GetParam()); }
TEST_P(Svelte, Cases) { testing::expectCase(svelte, GetParam()); }

// Mode numbers as stored in the low bits of the state. Cases add the rest by hand: "<script" ends
// at 1 | 1 << 4, where bit 4 marks a script element whose > is still to come, and the embedded
// script state starts at bit 16.
constexpr uint64_t inTag = 1, scriptContent = 6, braceMode = 8;

// Neighbouring tokens of one kind come out as one span: in StyleContent the braces from the CSS
// lexer and the "</" from the markup lexer appear as "{}</". In ScriptEndsAtClosingTagInString the
// string is cut at the closing tag, and what remains after it, a quote and a semicolon, is plain
// text. The two reference cases mark the limit of 31 bytes between & and the semicolon.
INSTANTIATE_TEST_SUITE_P(
    Html, Html,
    ::testing::Values(
        Case{"ScriptEndsAtClosingTagInString",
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
             "<SCRIPT TYPE=x>",
             0,
             {{"<", P}, {"SCRIPT", T}, {"TYPE", A}, {"=", O}, {"x", A}, {">", P}},
             scriptContent},
        Case{"ScriptContentCarriesState", "/* a", scriptContent, {{"/* a", C}}, scriptContent | (1 << 16)},
        Case{"ScriptClosesMixedCase",
             "b */ x</Script>",
             scriptContent | (1 << 16),
             {{"b */", C}, {"x", V}, {"</", P}, {"Script", T}, {">", P}},
             0},
        Case{"SelfClosingScript",
             "<script src=x/>",
             0,
             {{"<", P}, {"script", T}, {"src", A}, {"=", O}, {"x", A}, {"/>", P}},
             0},
        Case{"StyleContent",
             "<style>a{}</style>",
             0,
             {{"<", P}, {"style", T}, {">", P}, {"a", T}, {"{}</", P}, {"style", T}, {">", P}},
             0},
        Case{"Escapes", "&amp;&#x27;&#39; &", 0, {{"&amp;&#x27;&#39;", TokenEscape}, {" &", TokenPlain}}, 0},
        Case{"LongReferenceIsText",
             "&" + std::string(32, 'a') + ";",
             0,
             {{"&" + std::string(32, 'a') + ";", TokenPlain}},
             0},
        Case{"LongestReference",
             "&" + std::string(31, 'a') + ";",
             0,
             {{"&" + std::string(31, 'a') + ";", TokenEscape}},
             0},
        Case{"Doctype", "<!DOCTYPE html>", 0, {{"<!DOCTYPE", TokenMeta}, {"html", A}, {">", P}}, 0},
        Case{"CommentOpens", "<!-- a", 0, {{"<!-- a", C}}, 2},
        Case{"CommentContinues", "b --> <i>", 2, {{"b -->", C}, {"<", P}, {"i", T}, {">", P}}, 0},
        Case{"LessThanInText", "a < b", 0, {{"a < b", TokenPlain}}, 0},
        Case{"AttributesSpanLines", "<script", 0, {{"<", P}, {"script", T}}, inTag | (1 << 4)},
        Case{"QuotedValueSpansLines",
             "<a title='x",
             0,
             {{"<", P}, {"a", T}, {"title", A}, {"=", O}, {"'x", S}},
             4},
        // Names that begin with an element name and go on are other elements.
        Case{"NameLongerThanScript", "<scripts>", 0, {{"<", P}, {"scripts", T}, {">", P}}, 0},
        Case{"NameLongerThanStyle", "<STYLESHEET", 0, {{"<", P}, {"STYLESHEET", T}}, inTag}),
    testing::caseName);

// With html and braces off, a style element has no content of its own and { opens nothing, so "a {
// b }" stays text and the state returns to 0.
INSTANTIATE_TEST_SUITE_P(
    Xml, Xml,
    ::testing::Values(Case{"StyleIsPlain",
                           "<style>a { b }",
                           0,
                           {{"<", P}, {"style", T}, {">", P}, {"a { b }", TokenPlain}},
                           0},
                      Case{"CData", "<![CDATA[ x ]]>y", 0, {{"<![CDATA[ x ]]>", S}, {"y", TokenPlain}}, 0}),
    testing::caseName);

// The brace cases follow the depth count: "{a + {" leaves one inner brace open, so the state is 8
// | 1 << 8, and "}} x" resumed from it uses one } for the inner brace and one for the expression.
// In "<p {x}>" the return code brings the lexer back to the tag, so > is punctuation and not text.
INSTANTIATE_TEST_SUITE_P(
    Svelte, Svelte,
    ::testing::Values(
        Case{"IfBlock", "{#if a > b}", 0, {{"{", P}, {"#if", K}, {"a", V}, {">", O}, {"b", V}, {"}", P}}, 0},
        Case{"ExpressionInAttribute",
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
        Case{"NestedBraces",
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
        Case{"BraceStaysOpen", "{a + {", 0, {{"{", P}, {"a", V}, {"+", O}, {"{", P}}, braceMode | (1 << 8)},
        Case{"BraceResumes", "}} x", braceMode | (1 << 8), {{"}}", P}, {" x", TokenPlain}}, 0},
        Case{"BraceInTagReturnsToTag", "<p {x}>", 0, {{"<", P}, {"p", T}, {"{", P}, {"x", V}, {"}>", P}}, 0}),
    testing::caseName);

TEST(Markup, SvelteTypeScriptNeedsQuotedLowerCaseValue) {
  auto kindOfNumber = [](std::string_view tag) {
    // The first run leaves the choice of tokenizer in the state; the second gets nothing else from
    // the tag, so the kind of "number" shows which tokenizer was chosen.
    uint64_t st = testing::run(svelte, tag).state;
    return testing::run(svelte, "number", st).toks.front().Kind;
  };
  EXPECT_EQ(kindOfNumber("<script lang=\"ts\">"), TokenType);
  EXPECT_EQ(kindOfNumber("<script lang='typescript'>"), TokenType);
  EXPECT_EQ(kindOfNumber("<script lang=ts>"), V);
  EXPECT_EQ(kindOfNumber("<script lang=\"TS\">"), V);
  EXPECT_EQ(kindOfNumber("<script>"), V);
}

// Hides that it is the generic lexer, so that the markup lexer tokenizes the whole rest of
// the line for every brace expression and cuts the tokens at its "}".
class opaqueScript final : public Tokenizer {
 public:
  explicit opaqueScript(std::shared_ptr<const Tokenizer> t) : t_(std::move(t)) {}
  uint64_t Tokenize(std::string_view line, uint64_t state, std::vector<Token>& toks) const override {
    return t_->Tokenize(line, state, toks);
  }

 private:
  std::shared_ptr<const Tokenizer> t_;
};

// The generic lexer stops at the "}" that ends a brace expression; the tokens and states are
// those of reading the whole rest of the line, on documents of braces, strings, comments,
// regular expressions and tags mixed at random.
TEST(Markup, BraceExpressionsEndWhereAWholeScanWouldCutThem) {
  // The table's Svelte row, whose JavaScript has regular expressions, decorators and calls.
  auto* table = dynamic_cast<const markupLexer*>(LanguageNamed("svelte")->Tokenizer.get());
  ASSERT_NE(table, nullptr);
  const markupLexer& svelte = *table;
  // A copy of the configuration, so putting the wrappers in does not touch the lexer in the
  // language table.
  markupConfig hidden = svelte.config();
  hidden.script = std::make_shared<opaqueScript>(hidden.script);
  hidden.ts = std::make_shared<opaqueScript>(hidden.ts);
  const markupLexer whole(hidden);
  const std::vector<std::string> pieces = {
      "{",       "}",        "{#if ", "{/if}", "{:else}", "{@html ", "'",   "\"",         "`",
      "${",      "/",        "/x/g",  "/*",    "*/",      "//",      "<p ", "<script>",   "</script>",
      "<style>", "</style>", "<!--",  "-->",   ">",       "x",       " ",   "=",          "a.b",
      "(",       ")",        "[",     "]",     "\\",      ":",       "1",   "{a: {b: 1}}"};
  // A fixed seed gives the same documents on each run, so a failure can be repeated.
  std::mt19937 rng(5);
  for (int round = 0; round < 2000; round++) {
    // Each lexer gets its own state back for the next line, so an expression, string or comment
    // left open on one line is resumed on the next.
    uint64_t fast = 0, slow = 0;
    for (int l = 0, lines = 1 + int(rng() % 4); l < lines; l++) {
      std::string line;
      // len is a lower bound: the last piece may carry the line past it, and 0 gives an empty
      // line.
      for (size_t len = rng() % 60; line.size() < len;) line += pieces[rng() % pieces.size()];
      auto a = testing::run(svelte, line, fast);
      auto b = testing::run(whole, line, slow);
      ASSERT_EQ(testing::spans(line, a.toks), testing::spans(line, b.toks)) << testing::quoted(line);
      ASSERT_EQ(a.state, b.state) << testing::quoted(line);
      fast = a.state;
      slow = b.state;
    }
  }
  // Long lines of one construct: a table row, and expressions that each hold a literal
  // that no "/" closes, whose search the expressions share.
  for (std::string_view unit : {"<td class={c0}>{row.v0}</td>", "{(/[}"}) {
    // Only whole units are added, so the last expression is closed as well and both states are
    // expected to be 0.
    std::string row;
    while (row.size() < 10000) row += unit;
    auto a = testing::run(svelte, row);
    auto b = testing::run(whole, row);
    EXPECT_EQ(a.toks, b.toks) << unit;
    EXPECT_EQ(a.state, 0u) << unit;
    EXPECT_EQ(b.state, 0u) << unit;
  }
}

TEST(Markup, IndexFold) {
  EXPECT_EQ(indexFold("ab</SCRIPT>", "</script"), 2);
  EXPECT_EQ(indexFold("abc", "</script"), -1);
  // Ä and ä take two bytes each in UTF-8, so the three bytes from offset 1 are compared rune by
  // rune with the needle.
  EXPECT_EQ(indexFold("xÄb", "äB"), 1);
  EXPECT_EQ(indexFold("", ""), 0);
}

}  // namespace
}  // namespace kestrava::syntax
