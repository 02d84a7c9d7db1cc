/*
 * Checks what the HCL lexer adds to the generic one: the delimiter hash, keywords that turn into
 * variables before a dot, and here-documents. The tests share one lexer and pass state in and out
 * by hand, as consecutive lines would.
 */
#include "editor/syntax/hcl.h"

#include <gtest/gtest.h>

#include "editor/syntax/token_test_util.h"

namespace kestrava::syntax {
namespace {

using testing::Span;

// Built on the first call and then reused. Tokenize is const and takes its state as an argument,
// so one test does not affect another.
const hclLexer& hcl() {
  static const hclLexer l(lexConfig{
      .lineComments = {"#", "//"},
      .blockComments = {{"/*", "*/"}},
      .strings = {lexString{
          .open = "\"", .close = "\"", .escape = '\\', .interpOpen = "${", .interpClose = "}"}},
      .words =
          words(TokenKeyword, "resource data module locals var for in if", TokenConstant, "true false null"),
      .identChars = "-",
      .calls = true,
      .assignKeys = true,
      .operators = "=<>!&|+-*/%?:",
  });
  return l;
}

// The state expected inside a here-document. The mode byte is written out, so a changed
// hclHeredocMode would fail these tests.
uint64_t heredoc(std::string_view word) { return (uint64_t(hclHash(word)) << 8) | 0xFE; }

TEST(Hcl, HashIsFnv1a) {
  EXPECT_EQ(hclHash(""), 2166136261u);
  EXPECT_EQ(hclHash("a"), 0xe40c292cu);
  EXPECT_EQ(hclHash("EOT"), 0xbd45e6abu);
}

TEST(Hcl, KeywordBeforeDotIsVariable) {
  std::string line = "x = data.aws_ami.id";
  auto r = testing::run(hcl(), line);
  EXPECT_EQ(testing::visible(line, r.toks), (std::vector<Span>{{"x", TokenProperty},
                                                               {"=", TokenOperator},
                                                               {"data", TokenVariable},
                                                               {".", TokenPunctuation},
                                                               {"aws_ami", TokenProperty},
                                                               {".", TokenPunctuation},
                                                               {"id", TokenProperty}}));
  auto k = testing::run(hcl(), "resource \"a\" {");
  // "resource" is followed by a blank, not a dot, so its eight bytes stay a keyword.
  EXPECT_EQ(k.toks.front(), (Token{8, TokenKeyword}));
}

TEST(Hcl, HereDocument) {
  // The second line holds a quote, a brace and a "#", none of which matter inside the document.
  // The third closes it despite the blanks around the word, and the fourth starts again from the
  // generic state 0.
  std::vector<std::pair<std::string, uint64_t>> lines = {
      {"policy = <<EOT", heredoc("EOT")},
      {"  { \"a\": 1 } # not a comment", heredoc("EOT")},
      {"  EOT \r", 0},
      {"x = 1", 0},
  };
  uint64_t st = 0;
  for (const auto& [line, want] : lines) {
    auto r = testing::run(hcl(), line, st);
    EXPECT_TRUE(testing::covers(line, r.toks)) << line;
    EXPECT_EQ(r.state, want) << line;
    st = r.state;
  }
  auto open = testing::run(hcl(), "policy = <<EOT");
  EXPECT_EQ(testing::visible("policy = <<EOT", open.toks),
            (std::vector<Span>{{"policy", TokenProperty}, {"=", TokenOperator}, {"<<EOT", TokenString}}));
  // The closing line is still labelled as a string, although the state it returns is 0.
  auto body = testing::run(hcl(), "EOT", heredoc("EOT"));
  EXPECT_EQ(body.toks, (std::vector<Token>{{3, TokenString}}));
}

TEST(Hcl, IndentedHereDocument) {
  auto r = testing::run(hcl(), "x = <<-EOF  \r");
  // The "-" is not part of the delimiter, so the hash is that of "EOF" alone; offset 4 is the
  // first "<".
  EXPECT_EQ(r.state, heredoc("EOF"));
  EXPECT_EQ(kindAt(r.toks, 4), TokenString);
}

TEST(Hcl, HereDocumentOnlyAfterOperator) {
  // The first two lines fail on the token kind found at "<<", the third because the generic state
  // is not 0, and the last because the word starts with a digit.
  EXPECT_EQ(testing::run(hcl(), "x = \"<<EOT").state, 0u);  // inside a string
  EXPECT_EQ(testing::run(hcl(), "# <<EOT").state, 0u);      // inside a comment
  EXPECT_EQ(testing::run(hcl(), "/* <<EOT").state, 1u);     // inside an open block comment
  EXPECT_EQ(testing::run(hcl(), "x = <<1EOT").state, 0u);   // the word must start an identifier
}

}  // namespace
}  // namespace kestrava::syntax
