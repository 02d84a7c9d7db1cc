/*
 * Checks the diff tokenizer with one line per kind of header, hunk mark and line prefix, and then
 * through the TokenizerFunc wrapper directly. Each case stands alone, since no state passes
 * between lines.
 */
#include "editor/syntax/diff_tokenizer.h"

#include <gtest/gtest.h>

#include "editor/syntax/token_test_util.h"

namespace kestrava::syntax {
namespace {

using Case = testing::TokenCase;

constexpr TokenKind M = TokenMeta, K = TokenKeyword, F = TokenFunction, I = TokenInserted, D = TokenDeleted,
                    C = TokenComment, X = TokenPlain;

// The diff tokenizer ignores the state it is given and always ends in 0; it appends without
// merging, so every token is spelled out.
class Diff : public testing::TokenCases {};

// Blanks are shown because they belong to the tokens here, as in " context" and the section text
// after a hunk mark.
TEST_P(Diff, Lines) { testing::expectCase(TokenizerFunc(tokenizeDiff), GetParam(), testing::Blanks::shown); }

// The start state 99 differs from the expected 0, so a tokenizer that handed its input state back
// would fail. In HunkWithSection the second "@@" begins at 13, so the keyword ends at 15 and the
// function token takes the rest, blank included. "diffx" lacks the blank of the "diff " prefix and
// falls through to the first-character test, where 'd' is plain.
INSTANTIATE_TEST_SUITE_P(
    Diff, Diff,
    ::testing::Values(
        Case{"Empty", "", 99, {}, 0}, Case{"NewFileHeader", "+++ b/x.go", 99, {{"+++ b/x.go", M}}, 0},
        Case{"OldFileHeader", "--- a/x.go", 99, {{"--- a/x.go", M}}, 0},
        Case{"DiffGit", "diff --git a b", 99, {{"diff --git a b", M}}, 0},
        Case{"Index", "index 1..2", 99, {{"index 1..2", M}}, 0},
        Case{"NewFileMode", "new file mode 100644", 99, {{"new file mode 100644", M}}, 0},
        Case{"DeletedFile", "deleted file", 99, {{"deleted file", M}}, 0},
        Case{"Similarity", "similarity index 90%", 99, {{"similarity index 90%", M}}, 0},
        Case{"RenameFrom", "rename from x", 99, {{"rename from x", M}}, 0},
        Case{"OldMode", "old mode 1", 99, {{"old mode 1", M}}, 0},
        Case{"NewMode", "new mode 1", 99, {{"new mode 1", M}}, 0},
        Case{"HunkWithSection",
             "@@ -1,2 +1,3 @@ func f() {",
             99,
             {{"@@ -1,2 +1,3 @@", K}, {" func f() {", F}},
             0},
        Case{"HunkWithoutSection", "@@ -1 +1 @@", 99, {{"@@ -1 +1 @@", K}}, 0},
        Case{"ThreeAts", "@@@", 99, {{"@@@", K}}, 0}, Case{"HunkUnclosed", "@@ -1", 99, {{"@@ -1", K}}, 0},
        Case{"Added", "+added", 99, {{"+added", I}}, 0},
        Case{"AddedNormalStyle", "> added", 99, {{"> added", I}}, 0},
        Case{"Removed", "-gone", 99, {{"-gone", D}}, 0},
        Case{"RemovedNormalStyle", "< gone", 99, {{"< gone", D}}, 0},
        Case{"NoNewlineMark", "\\ No newline at end of file", 99, {{"\\ No newline at end of file", C}}, 0},
        Case{"Context", " context", 99, {{" context", X}}, 0},
        Case{"DiffWithoutBlankIsContext", "diffx", 99, {{"diffx", X}}, 0}),
    testing::caseName);

TEST(Diff, WorksAsTokenizerFunc) {
  TokenizerFunc f(tokenizeDiff);
  auto r = testing::run(f, "+x");
  // The raw token is compared: its end offset 2 is the length of "+x".
  EXPECT_EQ(r.toks, (std::vector<Token>{{2, TokenInserted}}));
}

}  // namespace
}  // namespace kestrava::syntax
