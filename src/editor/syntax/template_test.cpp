/*
 * Checks templateLexer in two ways: tables of one-line cases compare tokens and end state, and
 * separate tests probe the packed state and opener directly. One configuration has an HTML host
 * and an escape, the other has no host. A tag that spans lines is covered by two cases, the end
 * state of the first being the start state of the second.
 */
#include "editor/syntax/template.h"

#include <gtest/gtest.h>

#include "editor/syntax/css.h"
#include "editor/syntax/lexer.h"
#include "editor/syntax/markup.h"
#include "editor/syntax/token_test_util.h"

namespace kestrava::syntax {
namespace {

using Case = testing::TokenCase;

constexpr TokenKind M = TokenMeta, P = TokenPunctuation, T = TokenTag, V = TokenVariable, C = TokenComment,
                    K = TokenKeyword;

std::shared_ptr<const Tokenizer> ruby() {
  static auto l = std::make_shared<lexer>(lexConfig{
      .lineComments = {"#"},
      .strings = {lexString{.open = "\"", .close = "\"", .escape = '\\'}},
      .words = words(TokenKeyword, "if end do"),
      .identChars = "@",
      .operators = "=+-<>",
  });
  return l;
}

std::shared_ptr<const Tokenizer> html() {
  // Script content would go to ruby() as well, but no case here enters a script element.
  static auto m = std::make_shared<markupLexer>(
      markupConfig{.html = true, .script = ruby(), .style = std::make_shared<cssLexer>()});
  return m;
}

// The comment tag is listed first because <%# begins with <% and opener takes the first tag that
// matches.
templateConfig erbConfig() {
  return templateConfig{.host = html(),
                        .code = ruby(),
                        .tags = {{"<%#", "%>", true}, {"<%", "%>", false}},
                        .marks = "=-",
                        .trims = "-",
                        .escape = "<%%"};
}

templateConfig jinjaConfig() {
  return templateConfig{.code = ruby(),
                        .tags = {{"{#", "#}", true}, {"{{", "}}", false}, {"{%", "%}", false}},
                        .marks = "-+",
                        .trims = "-+"};
}

// Separate fixtures keep the tables apart, since an instantiation feeds only the TEST_P bodies of
// its own fixture.
class Erb : public testing::TokenCases {};
class Jinja : public testing::TokenCases {};

TEST_P(Erb, Cases) {
  // One lexer can serve all the cases because Tokenize is const and the state travels through its
  // argument and result.
  static const templateLexer erb(erbConfig());
  testing::expectCase(erb, GetParam());
}

TEST_P(Jinja, Cases) {
  static const templateLexer jinja(jinjaConfig());
  testing::expectCase(jinja, GetParam());
}

// index is the tag's position plus one: with erbConfig, tag(1) is an open comment and tag(2) open
// code.
constexpr uint64_t tag(uint64_t index) { return index << 62; }

// Blank plain tokens are left out of the wanted lists because expectCase hides them by default.
// The last case stops inside an attribute value, so host state 3 is kept in bits 40-55 beside tag
// 2.
INSTANTIATE_TEST_SUITE_P(
    Erb, Erb,
    ::testing::Values(
        Case{"OutputTag",
             "<p><%= @x %></p>",
             0,
             {{"<", P}, {"p", T}, {">", P}, {"<%=", M}, {"@x", V}, {"%>", M}, {"</", P}, {"p", T}, {">", P}},
             0},
        Case{"TrimJoinsCloser", "<% x -%>", 0, {{"<%", M}, {"x", V}, {"-%>", M}}, 0},
        Case{"EscapeIsHostText", "<%% x %>", 0, {{"<%% x %>", TokenPlain}}, 0},
        Case{"CommentSpansLines", "<%# a", 0, {{"<%# a", C}}, tag(1)},
        Case{"CommentEnds", "b %> <b>", tag(1), {{"b %>", C}, {"<", P}, {"b", T}, {">", P}}, 0},
        Case{"TagLeftOpen", "<% if x", 0, {{"<%", M}, {"if", K}, {"x", V}}, tag(2)},
        Case{"TagContinues", "y %>z", tag(2), {{"y", V}, {"%>", M}, {"z", TokenPlain}}, 0},
        Case{"OpenTagKeepsMarkupMode",
             "<a href=\"<% x",
             0,
             {{"<", P},
              {"a", T},
              {"href", TokenAttribute},
              {"=", TokenOperator},
              {"\"", TokenString},
              {"<%", M},
              {"x", V}},
             tag(2) | (uint64_t(3) << 40)}),
    testing::caseName);

// In FalseOpener each brace matches the openers' first byte but no whole opener, so the line stays
// one plain token.
INSTANTIATE_TEST_SUITE_P(
    Jinja, Jinja,
    ::testing::Values(
        Case{"WithoutHost",
             "a {{ b }} c",
             0,
             {{"a ", TokenPlain}, {"{{", M}, {"b", V}, {"}}", M}, {" c", TokenPlain}},
             0},
        Case{"MarksAndTrims", "{%- if x +%}", 0, {{"{%-", M}, {"if", K}, {"x", V}, {"+%}", M}}, 0},
        Case{"Comment", "{# c #}x", 0, {{"{# c #}", C}, {"x", TokenPlain}}, 0},
        Case{"FalseOpener", "{ a } {x", 0, {{"{ a } {x", TokenPlain}}, 0}),
    testing::caseName);

// A host that counts its calls in the state it returns.
class countingHost final : public Tokenizer {
 public:
  uint64_t Tokenize(std::string_view line, uint64_t state, std::vector<Token>& toks) const override {
    // The end is relative to the slice received, so the lexer has to shift it.
    toks.push_back({int64_t(line.size()), TokenString});
    return state + 1;
  }
};

TEST(Template, HostStateAdvancesOnlyOverHostText) {
  auto cfg = jinjaConfig();
  cfg.host = std::make_shared<countingHost>();
  templateLexer t(cfg);
  EXPECT_EQ(testing::run(t, "{{a}}{{b}}").state, 0u);  // no host text, no call
  // x, y and z are three host slices, each adding 1 to the state.
  EXPECT_EQ(testing::run(t, "x{{a}}y{{b}}z").state, 3u);
  EXPECT_EQ(testing::run(t, "plain", 41).state, 42u);  // no opener: the host's own state
  // The x moves the host from 5 to 6 before {{, the second tag, is left open.
  auto open = testing::run(t, "x{{ a", 5);
  EXPECT_EQ(open.state, tag(2) | (uint64_t(6) << 40));
}

TEST(Template, Opener) {
  templateLexer erb(erbConfig());
  EXPECT_EQ(erb.opener("a <%# b", 0), (std::pair<size_t, size_t>{2, 0}));
  EXPECT_EQ(erb.opener("a <% b", 0), (std::pair<size_t, size_t>{2, 1}));
  // The escape covers offsets 0 to 2, so the search goes on from 3 and finds the real opener at 4.
  EXPECT_EQ(erb.opener("<%% <% x", 0), (std::pair<size_t, size_t>{4, 1}));
  EXPECT_EQ(erb.opener("a < b", 0), (std::pair<size_t, size_t>{5, 0}));
}

TEST(Template, ForeignTagIndexIsHostText) {
  templateLexer erb(erbConfig());
  // erbConfig has two tags, so index 3 resets both tag and host state to 0, and %> is not taken as
  // a closer.
  auto r = testing::run(erb, "x %> y", tag(3));
  EXPECT_TRUE(testing::covers("x %> y", r.toks));
  EXPECT_EQ(r.state, 0u);
}

}  // namespace
}  // namespace kestrava::syntax
