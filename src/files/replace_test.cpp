/*
 * Checks find and replace in text with one table of patterns, texts and expected results, used
 * twice: against the results in the table itself, and against a Go program built in a scratch
 * folder when go is installed. Both tests send each row through one helper, which builds the
 * expression, counts, replaces, and replaces again with the line form alone. The remaining tests
 * cover a pattern that does not compile, the word-end check and relative paths.
 */
#include "files/replace.h"

#include <gtest/gtest.h>

#include <sstream>

#include "files/test_util.h"
#include "base/test_paths.h"

namespace kestrava::files {
namespace {

using testing::havePeer;
using testing::runOutput;
using testing::scratchDir;

// Flags: r regex mode, c match case, w whole word.
struct replaceCase {
  const char* find;
  const char* flags;
  const char* repl;
  std::string text;
  std::string want;
  // Counts matches, not changed lines: "x*" on "abc" matches empty at four places and gives 4.
  int64_t count;
};

const std::vector<replaceCase>& cases() {
  // Whole word asks for a word edge only where the pattern starts and ends in ASCII word
  // characters: "foo" with w leaves "food" and "foo_" alone, while "foo(" with w still matches
  // inside "afoo(y)".
  static const std::vector<replaceCase> table = {
      {"a.b", "c", "X", "a.b axb", "X axb", 1},
      {"a.b", "rc", "X", "a.b axb", "X X", 2},
      {"foo", "cw", "bar", "foo food foo_ x.foo", "bar food foo_ x.bar", 2},
      {"foo(", "cw", "f(", "foo(x) afoo(y)", "f(x) af(y)", 2},
      {"中文", "cw", "X", "中文字 中文", "X字 X", 2},
      {"Err", "", "e", "err ERR Err", "e e e", 3},
      {"Err", "c", "e", "err ERR Err", "err ERR e", 1},
      {"kiss", "", "x", "KISS \u212Aiss ki\u017Fs kiss", "x x x x", 4},
      {"ab", "w", "X", "AB ab_ab aB.ab", "X ab_ab X.X", 3},
      {"ab", "c", "<$0$1$$>", "abab", "<ab$><ab$>", 2},
      {"aa", "c", "b", "aaa\naa", "ba\nb", 2},
      // Long enough for the literal scan's sixteen-byte steps, matches across their edges.
      {"return", "c", "R", std::string(15, '.') + "return" + std::string(11, 'r') + "return.returnreturn" + "retur",
       std::string(15, '.') + "R" + std::string(11, 'r') + "R.RR" + "retur", 4},
      {"@Re[n", "w", "#", "x@re[n @RE[N_" + std::string(20, '@') + "@rE[n\n" + std::string(30, '`') + "@Re[N",
       "x# #_" + std::string(20, '@') + "#\n" + std::string(30, '`') + "#", 4},
      {"(?i)abc", "rc", "X", "ABC abc", "X X", 2},
      {"a", "c", "$1", "a b a", " b ", 2},
      {"a", "c", "$$", "a b a", "$ b $", 2},
      {"a", "c", "<$0>", "a b a", "<a> b <a>", 2},
      {"(?P<w>\\w+)@(\\d)", "rc", "${w}-$2-${3}", "ab@1 cd@2", "ab-1- cd-2-", 2},
      {"(a)|(b)", "rc", "[$1$2]", "ab", "[a][b]", 2},
      {"x*", "rc", "-", "abc", "-a-b-c-", 4},
      {"x*", "rc", "-", "xax\n\nxé", "-a-\n-\n-é-", 5},
      {"x$", "rc", "Y", "ax\nbx\r\ncx", "aY\nbx\r\ncY", 2},
      {"$", "rc", "!", "a\r\nb", "a\r!\nb!", 2},
      {"\\r$", "rc", "", "a\r\nb\r", "a\nb", 2},
      {"^", "rc", "> ", "a\n\nb\n", "> a\n> \n> b\n> ", 4},
      {"\\Ax", "rc", "Y", "xa\nxb", "Ya\nYb", 2},
      {"x\\z", "rc", "Y", "ax\nbx\n", "aY\nbY\n", 2},
      {"(?-m)^a$", "rc", "Y", "a\na\nab", "Y\nY\nab", 2},
      {"a\\sb", "rc", "X", "a b\na\nb", "X\na\nb", 1},
      {"(?s)a.b", "rc", "X", "a\nb axb", "a\nb X", 1},
      {"\\bgo\\b", "rc", "GO", "go\ngo-to\n(go)", "GO\nGO-to\n(GO)", 3},
      {"\\B", "rc", ".", "ab\n\n", "a.b\n.\n.", 3},
  };
  return table;
}

replaced run(const replaceCase& c) {
  std::string_view f = c.flags;
  auto re = buildReplaceRe(c.find, f.find('r') != f.npos, f.find('c') != f.npos, f.find('w') != f.npos);
  EXPECT_TRUE(re) << (re ? "" : re.error().Text());
  // ASSERT macros cannot be used in a function that returns a value, so a failed build is recorded
  // above and an empty result goes back before re is read.
  if (!re) return {};
  EXPECT_EQ(countInText(c.text, *re), c.count) << c.find;
  replaced r = replaceInText(c.text, *re, c.repl);
  // The whole-text forms, where there are, find what the line-by-line form finds.
  replaceRe lineOnly{re->line, std::nullopt, std::nullopt};
  replaced byLine = replaceInText(c.text, lineOnly, c.repl);
  EXPECT_EQ(byLine.text, r.text);
  EXPECT_EQ(byLine.count, r.count);
  return r;
}

TEST(ReplaceInText, Table) {
  for (const auto& c : cases()) {
    SCOPED_TRACE(std::string(c.find) + " /" + c.flags + " on " + c.text);
    replaced r = run(c);
    EXPECT_EQ(r.text, c.want);
    EXPECT_EQ(r.count, c.count);
  }
}

// Two digits a byte keep blanks and line ends in a row from splitting its fields. The unsigned
// loop variable matters: byte E4 hex gives indices 14 and 4, where a signed char would give a
// negative index.
std::string hex(std::string_view s) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// The same table through Go's regexp, replacing line by line: texts and counts agree.
TEST(ReplaceInText, AgreesWithGo) {
  if (!havePeer("go")) GTEST_SKIP() << "go is not installed (scripts/setup installs golang-go)";
  scratchDir tmp;
  const std::string src = std::string(KESTRAVA_TESTDATA) + "/replace_oracle/main.go";
  // Both caches lie in the scratch folder and go away with it; the proxy is off, so the build
  // downloads no modules, and module mode is off, so the source builds without a go.mod.
  const std::string env = "cd '" + tmp.str() + "' && GOCACHE='" + tmp.str() + "/cache' GOPATH='" + tmp.str() +
                          "/gopath' GOPROXY=off GOFLAGS= GO111MODULE=off ";
  int status = 0;
  std::string out = runOutput(env + "go build -o oracle '" + src + "' 2>&1", &status);
  ASSERT_EQ(status, 0) << out;
  std::string input;
  for (const auto& c : cases())
    input += hex(c.find) + " " + hex(c.flags) + " " + hex(c.repl) + " " + hex(c.text) + "\n";
  tmp.write("cases.txt", input);
  std::istringstream lines(runOutput(env + "./oracle < cases.txt", &status));
  ASSERT_EQ(status, 0);
  for (const auto& c : cases()) {
    SCOPED_TRACE(std::string(c.find) + " /" + c.flags + " on " + c.text);
    std::string text;
    int64_t count = -1;
    // Answers are matched to rows by position alone. As >> skips blanks, a row whose result text
    // is empty would have its count read as the text, so rows need a non-empty result.
    ASSERT_TRUE(lines >> text >> count);
    replaced r = run(c);
    EXPECT_EQ(hex(r.text), text);
    EXPECT_EQ(r.count, count);
  }
}

TEST(BuildReplaceRe, BadPatternGivesTheCompilersMessage) {
  auto re = buildReplaceRe("a(b", true, true, false);
  ASSERT_FALSE(re);
  EXPECT_NE(re.error().Text().find("missing )"), std::string::npos) << re.error().Text();
  EXPECT_TRUE(buildReplaceRe("a(b", false, true, false));  // literal: nothing to compile wrong
}

TEST(AsciiWordEnds, Cases) {
  // Only the first and last characters decide: "_x.9" passes despite the dot inside, and an empty
  // text has no ends to pass.
  EXPECT_FALSE(asciiWordEnds(""));
  EXPECT_TRUE(asciiWordEnds("a"));
  EXPECT_TRUE(asciiWordEnds("_x.9"));
  EXPECT_FALSE(asciiWordEnds("foo("));
  EXPECT_FALSE(asciiWordEnds(" foo"));
  EXPECT_FALSE(asciiWordEnds("foo中"));
}

TEST(RelOf, Cases) {
  EXPECT_EQ(relOf("/w/p", "/w/p/a/b.go"), "a/b.go");
  EXPECT_EQ(relOf("/w/p/", "/w/p//a.go"), "a.go");
  // A sibling sharing the folder's first letters is not inside it: p2 is reached through "..", not
  // cut off after "/w/p".
  EXPECT_EQ(relOf("/w/p", "/w/p2/a.go"), "../p2/a.go");
  EXPECT_EQ(relOf("/w/p", "/w/p"), ".");
  EXPECT_EQ(relOf("/w/p", "/w/p/a\\b.go"), "a\\b.go");  // a name character, not a separator
  EXPECT_EQ(relOf("", "/x/a.go"), "/x/a.go");
  EXPECT_EQ(relOf("/w/p", "a.go"), "a.go");
}

}  // namespace
}  // namespace kestrava::files
