#include "editor/syntax/diff_tokenizer.h"

#include <gtest/gtest.h>

#include "editor/syntax/token_test_util.h"

namespace kestrava::syntax {
namespace {

struct Case {
  std::string line;
  std::vector<Token> want;
};

void PrintTo(const Case& c, std::ostream* os) { *os << '"' << c.line << '"'; }

class Diff : public ::testing::TestWithParam<Case> {};

TEST_P(Diff, Lines) {
  std::vector<Token> toks;
  EXPECT_EQ(tokenizeDiff(GetParam().line, 99, toks), 0u);
  EXPECT_EQ(toks, GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(
    Diff, Diff,
    ::testing::Values(
        Case{"", {}}, Case{"+++ b/x.go", {{10, TokenMeta}}}, Case{"--- a/x.go", {{10, TokenMeta}}},
        Case{"diff --git a b", {{14, TokenMeta}}}, Case{"index 1..2", {{10, TokenMeta}}},
        Case{"new file mode 100644", {{20, TokenMeta}}}, Case{"deleted file", {{12, TokenMeta}}},
        Case{"similarity index 90%", {{20, TokenMeta}}}, Case{"rename from x", {{13, TokenMeta}}},
        Case{"old mode 1", {{10, TokenMeta}}}, Case{"new mode 1", {{10, TokenMeta}}},
        Case{"@@ -1,2 +1,3 @@ func f() {", {{15, TokenKeyword}, {26, TokenFunction}}},
        Case{"@@ -1 +1 @@", {{11, TokenKeyword}}}, Case{"@@@", {{3, TokenKeyword}}},
        Case{"@@ -1", {{5, TokenKeyword}}}, Case{"+added", {{6, TokenInserted}}},
        Case{"> added", {{7, TokenInserted}}}, Case{"-gone", {{5, TokenDeleted}}},
        Case{"< gone", {{6, TokenDeleted}}}, Case{"\\ No newline at end of file", {{27, TokenComment}}},
        Case{" context", {{8, TokenPlain}}}, Case{"diffx", {{5, TokenPlain}}}));

TEST(Diff, WorksAsTokenizerFunc) {
  TokenizerFunc f(tokenizeDiff);
  auto r = testing::run(f, "+x");
  EXPECT_EQ(r.toks, (std::vector<Token>{{2, TokenInserted}}));
}

}  // namespace
}  // namespace kestrava::syntax
