/*
 * Checks the readers of git's output, and relativePath, against literal strings, so no repository
 * and no git run are needed. The inputs mix good records with ones that must be dropped, which
 * shows that a bad record does not disturb those after it. Each test compares the whole result,
 * order included where the result is a list.
 */
#include <gtest/gtest.h>

#include "git/git.h"

namespace kestrava::git {
namespace {

using namespace std::string_literals;

TEST(GitParse, CodeFor) {
  struct Case {
    const char* xy;
    const char* code;
  } cases[] = {
      {"??", "??"}, {"?M", "??"}, {"UU", "U"}, {"AU", "U"}, {"UD", "U"}, {"DU", "U"}, {"DD", "D"},
      {" D", "D"},  {"MD", "D"},  {"AD", "D"}, {"RD", "D"}, {"RM", "R"}, {"R ", "R"}, {"AM", "A"},
      {"A ", "A"},  {"M ", "M"},  {" M", "M"}, {"MM", "M"}, {"T ", "M"}, {" T", "M"}, {"CM", "M"},
      {"!!", ""},   {"  ", ""},   {"C ", ""},
  };
  for (auto& c : cases) EXPECT_EQ(codeFor(c.xy[0], c.xy[1]), c.code) << '"' << c.xy << '"';
}

TEST(GitParse, Porcelain) {
  // The s suffix keeps the text beyond its first NUL. The "!!" record is dropped for its empty
  // code, "M  " and " M " for having no path.
  std::string out = " M a.go\0?? new dir/x y.txt\0AM b\0!! ign\0M  \0M \0\0D  sub/del.go\0 M \"q\".go\0"s
                    "?? line\nbreak\0"s;
  auto got = parsePorcelain(out);
  std::vector<std::pair<std::string, std::string>> want = {
      {"M", "a.go"}, {"??", "new dir/x y.txt"}, {"A", "b"}, {"D", "sub/del.go"}, {"M", "\"q\".go"},
      {"??", "line\nbreak"}};
  EXPECT_EQ(got, want);
  EXPECT_TRUE(parsePorcelain("").empty());
  EXPECT_EQ(parsePorcelain(" M x").size(), 1u);  // the last record without its NUL
}

TEST(GitParse, Numstat) {
  // The literal is split before "10" because "\010" would be read as one octal escape.
  std::string out = "3\t1\ta.go\0-\t-\tpic.png\0"s "10\t0\tsub/f one.txt\0"s "x\t2\tweird\0bad record\0"s;
  LineCounts want = {{"a.go", {3, 1}}, {"pic.png", {0, 0}}, {"sub/f one.txt", {10, 0}}, {"weird", {0, 2}}};
  EXPECT_EQ(parseNumstat(out), want);
  EXPECT_TRUE(parseNumstat("").empty());
}

TEST(GitParse, Log) {
  // The splits after \x1f stop a hex escape from taking in letters such as the "A" of "Ann".
  std::string out = "\nabc1234\x1f" "Ann\x1f" "2 days ago\x1f" "fix: a\x1f" "b\n\n"
                    "def5678\x1f" "Bob\x1f" "3 weeks ago\x1f" "\nnot a log line\n";
  std::vector<LogEntry> want = {{"abc1234", "Ann", "2 days ago", "fix: a\x1f" "b"},
                                {"def5678", "Bob", "3 weeks ago", ""}};
  EXPECT_EQ(parseLog(out), want);
}

// "/wx/a.go" starts with "/w" but has no slash there, so it is outside; "/w/../x" is outside once
// cleaned.
TEST(GitParse, RelativePath) {
  struct Case {
    const char *folder, *file;
    std::optional<std::string> rel;
  } cases[] = {
      {"/w", "/w/a.go", "a.go"},           {"/w/", "/w/sub/b.go", "sub/b.go"}, {"/w", "/wx/a.go", std::nullopt},
      {"/w", "/w", std::nullopt},          {"/w", "/W/a.go", std::nullopt},  {"/w", "/w/../x", std::nullopt},
      {"/w", "/w/./d//e", "d/e"},
  };
  for (auto& c : cases) EXPECT_EQ(relativePath(c.folder, c.file), c.rel) << c.folder << " " << c.file;
}

}  // namespace
}  // namespace kestrava::git
