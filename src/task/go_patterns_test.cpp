/*
 * Runs both patterns over sample text and compares the captured groups, cut out of the text by
 * group, with the expected strings. The rows that must not match matter as much as the others, as
 * they fix the limits of the patterns.
 */
#include "task/go_patterns.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrava::task {
namespace {

std::string group(std::string_view text, const RegexMatch& m, int i) {
  // Groups are offsets into the searched text, end exclusive, so text must be the very string that
  // was matched.
  auto g = m.groups[i];
  return std::string(text.substr(g.start, g.end - g.start));
}

TEST(GoLocationPattern, PathAndLineOfAFailedTest) {
  struct Case {
    std::string_view line, path, lineNo;  // path "" for no match
  };
  // The drive's colon passes only through its own optional part of the pattern. In
  // "./internal/x.go:3:5:" group 2 is "3"; the column is not captured.
  const Case cases[] = {
      {R"(    C:\work\app\main_test.go:12: want 3, got 4)", R"(C:\work\app\main_test.go)", "12"},
      {"    /home/dev/app/main_test.go:7: boom", "/home/dev/app/main_test.go", "7"},
      {"\tparse_test.go:120: +++", "parse_test.go", "120"},
      {"./internal/x.go:3:5: undefined: y", "./internal/x.go", "3"},
      {"    /home/dev/my app/main_test.go:12: x", "", ""},  // a blank in the path
      {"    main_test.go: no line", "", ""},
      {"    main_test.py:12: other language", "", ""},
      {"--- FAIL: TestX (0.00s)", "", ""},
  };
  for (const auto& c : cases) {
    auto m = GoLocationPattern().Find(c.line);
    if (c.path.empty()) {
      EXPECT_FALSE(m) << c.line;
      continue;
    }
    ASSERT_TRUE(m) << c.line;
    EXPECT_EQ(group(c.line, *m, 1), c.path);
    EXPECT_EQ(group(c.line, *m, 2), c.lineNo);
  }
}

TEST(TestFuncPattern, FindsTopLevelTestFunctions) {
  const std::string_view src =
      "package p\n"
      "func TestParse(t *testing.T) {}\n"
      "func BenchmarkSort(b *testing.B) {}\n"
      "func FuzzDecode(f *testing.F) {}\n"
      "func (s *suite) TestMethod(t *testing.T) {}\n"
      "  func TestIndented(t *testing.T) {}\n"
      "func helper() {}\n"
      "func Test(t *testing.T) {}\n";  // the name needs a rest
  std::vector<std::string> found;
  for (const auto& m : TestFuncPattern().FindAll(src))
    found.push_back(group(src, m, 1) + "|" + group(src, m, 2));
  // The method, the indented function and the plain "Test" are missing: "func " must start the
  // line, the kind must follow it, and at least one more name character is needed.
  EXPECT_EQ(found, (std::vector<std::string>{"Test|Parse", "Benchmark|Sort", "Fuzz|Decode"}));
}

}  // namespace
}  // namespace kestrava::task
