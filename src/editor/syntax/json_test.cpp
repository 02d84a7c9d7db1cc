#include "editor/syntax/json.h"

#include <gtest/gtest.h>

#include "editor/syntax/token_test_util.h"

namespace kestrava::syntax {
namespace {

using testing::Span;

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

struct Case {
  const char* name;
  std::string line;
  std::vector<Span> want;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Json : public ::testing::TestWithParam<Case> {};

TEST_P(Json, Cases) {
  auto r = testing::run(json(), GetParam().line);
  EXPECT_TRUE(testing::covers(GetParam().line, r.toks));
  EXPECT_EQ(testing::visible(GetParam().line, r.toks), GetParam().want);
  EXPECT_EQ(r.state, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Json, Json,
    ::testing::Values(Case{"KeyWithEscapeIsOneProperty",
                           R"({"a\"b": 1})",
                           {{"{", TokenPunctuation},
                            {R"("a\"b")", TokenProperty},
                            {":", TokenOperator},
                            {"1", TokenNumber},
                            {"}", TokenPunctuation}}},
                      Case{"KeyBeforeBlanksAndColon",
                           "\"k\" \t: \"v\",",
                           {{"\"k\"", TokenProperty},
                            {":", TokenOperator},
                            {"\"v\"", TokenString},
                            {",", TokenPunctuation}}},
                      Case{"StringValueStaysString",
                           R"(["a\n", "b"])",
                           {{"[", TokenPunctuation},
                            {"\"a", TokenString},
                            {"\\n", TokenEscape},
                            {"\"", TokenString},
                            {",", TokenPunctuation},
                            {"\"b\"", TokenString},
                            {"]", TokenPunctuation}}},
                      Case{"Constants",
                           "true, false, null",
                           {{"true", TokenConstant},
                            {",", TokenPunctuation},
                            {"false", TokenConstant},
                            {",", TokenPunctuation},
                            {"null", TokenConstant}}},
                      Case{"KeyWithColonOnNextLine", "\"k\"", {{"\"k\"", TokenString}}},
                      Case{"Negative", "-1.5e-3", {{"-", TokenOperator}, {"1.5e-3", TokenNumber}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Json, KeepsTokensBeforeItsOwn) {
  std::vector<Token> toks{{50, TokenPlain}};
  json().Tokenize("\"a\": 1", 0, toks);
  EXPECT_EQ(toks[0], (Token{50, TokenPlain}));
  EXPECT_EQ(toks[1], (Token{3, TokenProperty}));
}

}  // namespace
}  // namespace kestrava::syntax
