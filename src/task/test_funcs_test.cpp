/*
 * Checks the text scanners for Go test functions and the package pattern builder on strings alone,
 * without files or the go tool. One generated sample file, with its declarations at known line
 * numbers, serves both the scan and the search for the enclosing function. Further cases stress
 * line counting, line ends, and folders inside and outside the root.
 */
#include "task/test_funcs.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrava::task {
namespace {

// A file whose lines are numbered from 0: TestA on 10 closing on 20, TestB on 25.
std::string sampleFile() {
  std::string s;
  // Adds line feeds until the given line is reached, then writes the text without a break. Calls
  // must go in ascending order: for a line already passed no feed is added, and the text would
  // land at the end of the last line.
  auto put = [&](int line, std::string_view text) {
    while (std::count(s.begin(), s.end(), '\n') < line) s += "\n";
    s += text;
  };
  put(0, "package x");
  put(2, "import \"testing\"");
  put(4, "func helper() {}");
  // The receiver puts a parenthesis where the name is expected, so methods are left out. The bare
  // name Test and the indented declaration below are not listed either.
  put(6, "func (s *suite) TestMethod(t *testing.T) {}");
  put(7, "func Test(t *testing.T) {}");
  put(8, "\tfunc TestIndented(t *testing.T) {}");
  put(10, "func TestA(t *testing.T) {");
  put(11, "\tif true {");
  put(12, "\t}");
  put(20, "}");
  put(25, "func TestB(t *testing.T) {\r");
  put(26, "}");
  put(28, "func BenchmarkB(b *testing.B) {}");
  put(29, "func FuzzF(f *testing.F) {}");
  put(30, "func TestMain(m *testing.M) {}\n");
  return s;
}

TEST(ScanTestFuncs, LineStartDeclarationsOnly) {
  std::vector<testFuncInfo> want = {{"TestA", 10}, {"TestB", 25}, {"BenchmarkB", 28}, {"FuzzF", 29}, {"TestMain", 30}};
  EXPECT_EQ(scanTestFuncs(sampleFile()), want);
  EXPECT_TRUE(scanTestFuncs("").empty());
  // The opening parenthesis is enough, so a declaration still being typed is found; with a line
  // feed before the parenthesis there is no match.
  EXPECT_EQ(scanTestFuncs("func TestX("), (std::vector<testFuncInfo>{{"TestX", 0}}));
  EXPECT_TRUE(scanTestFuncs("func TestX\n(t)").empty());
  // Line counts over long lines of non-ASCII text and line feeds at every offset.
  std::string wide;
  // The growing runs of line feeds move them through different positions of the eight-byte words
  // that the counter reads, and the bytes above 0x7f check that a set high bit is not taken for a
  // line feed.
  for (int i = 0; i < 40; ++i) wide += std::string(i, '\n') + "// 注释：测试函数之前的中文说明文字\xff\x80\n";
  const int lines = static_cast<int>(std::count(wide.begin(), wide.end(), '\n'));
  EXPECT_EQ(scanTestFuncs(wide + "func TestW(t *testing.T) {}\n"), (std::vector<testFuncInfo>{{"TestW", lines}}));
}

TEST(TestFuncAt, EnclosingFunction) {
  const std::string text = sampleFile();
  struct Case {
    int line;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {10, "TestA"}, {13, "TestA"},  // a tab-indented brace does not close it
      {15, "TestA"}, {20, "TestA"},  // the closing line still counts
      {21, std::nullopt}, {22, std::nullopt}, {25, "TestB"}, {26, "TestB"}, {30, "TestMain"},
      {9, std::nullopt}, {0, std::nullopt}, {-1, std::nullopt}, {500, "TestMain"},
  };
  for (const auto& c : cases) EXPECT_EQ(testFuncAt(text, c.line), c.want) << c.line;
}

// All carriage returns before the break go, not just one. A missing line and an empty one both
// give an empty string, so the result cannot tell them apart.
TEST(LineAt, LinesWithoutBreaks) {
  const std::string_view text = "a\r\r\nb\n\nlast";
  const std::pair<int, std::string_view> cases[] = {{0, "a"}, {1, "b"}, {2, ""}, {3, "last"}, {4, ""}, {-1, ""}};
  for (auto [line, want] : cases) EXPECT_EQ(lineAt(text, line), want) << line;
  EXPECT_EQ(lineAt("", 0), "");
}

TEST(PackagePattern, FolderRelativeToTheRoot) {
  struct Case {
    std::string_view root, path, want;
  };
  const Case cases[] = {
      {"/ws/app", "/ws/app/main_test.go", "."},
      {"/ws/app/", "/ws/app/main_test.go", "."},
      {"/ws/app", "/ws/app/a/b/x_test.go", "./a/b"},
      {"/ws/app", R"(/ws/app/a\b\x_test.go)", "./a/b"},
      {"/ws/app", "/ws/app2/x_test.go", "/ws/app2"},  // a sibling that shares the root's name
      {"/ws/app", "/other/y/x_test.go", "/other/y"},
      {"/ws/app", "/WS/APP/a/x_test.go", "/WS/APP/a"},  // case-sensitive
      {"/", "/a/x_test.go", "./a"},
  };
  for (const auto& c : cases) EXPECT_EQ(packagePattern(c.root, c.path), c.want) << c.root << " " << c.path;
}

}  // namespace
}  // namespace kestrava::task
