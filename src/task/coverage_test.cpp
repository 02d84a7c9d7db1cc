/*
 * Checks the profile parser, the key helpers and the failure report, first on literal input and
 * then on the output of a real go test run. The literal cases state the expected blocks, and the
 * totals are worked out from those blocks in the test. The last test feeds one failing run through
 * both halves: its output lines into the summary and the filter, its profile file into the parser.
 */
#include "task/coverage.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "task/test_util.h"

namespace kestrava::task {
namespace {

using Lines = std::vector<std::string>;
using Blocks = std::vector<coverBlock>;

TEST(ParseCoverProfile, Lines) {
  struct Case {
    std::string_view name;
    std::string text;
    std::map<std::string, Blocks> want;
  };
  // 8 MiB in one file name, to show that a very long line is read whole and the line after it
  // still parses.
  const std::string big(8 << 20, 'x');
  const Case cases[] = {
      {"one block", "mode: set\nexample.org/m/p/a.go:3.14,5.2 2 1\n", {{"example.org/m/p/a.go", {{3, 5, 2, 1}}}}},
      {"last colon splits", R"(C:\w\p\a.go:3.1,4.2 1 0)", {{R"(C:\w\p\a.go)", {{3, 4, 1, 0}}}}},
      {"no column", "m/a.go:7,9 1 3 extra fields\r\n", {{"m/a.go", {{7, 9, 1, 3}}}}},
      {"listed twice", "m/a.go:1.1,2.1 1 1\nm/a.go:1.1,2.1 1 1\n", {{"m/a.go", {{1, 2, 1, 1}, {1, 2, 1, 1}}}}},
      {"case kept", "M/A.go:1.1,1.5 1 0\nm/a.go:1.1,1.5 1 0\n", {{"M/A.go", {{1, 1, 1, 0}}}, {"m/a.go", {{1, 1, 1, 0}}}}},
      {"not numbers",
       "m/a.go:x.1,2.1 1 1\nm/a.go:1.1,y.2 1 1\nm/a.go:1.1,2.1 one 1\nm/a.go:1.1,2.1 1 -1\n"
       "m/a.go:1.1 1 1\nm/a.go:1.1,2.1,3.1 1 1\nm/a.go:1.1,2.1 1\n:1.1,2.1 1 1\nno colon\n\n   \n",
       {}},
      {"8 MiB line", "m/" + big + ".go:1.1,3.1 4 2\nm/b.go:2.1,2.9 1 0\n",
       {{"m/" + big + ".go", {{1, 3, 4, 2}}}, {"m/b.go", {{2, 2, 1, 0}}}}},
      {"empty", "", {}},
  };
  for (const auto& c : cases) {
    auto got = parseCoverProfile(c.text);
    // Equal sizes plus a lookup of each wanted key rule out extra entries, such as one made from a
    // malformed line.
    ASSERT_EQ(got.size(), c.want.size()) << c.name;
    for (const auto& [key, blocks] : c.want) {
      ASSERT_TRUE(got.count(key)) << c.name;
      const coverFile& f = got[key];
      EXPECT_EQ(f.Blocks, blocks) << c.name;
      int64_t total = 0, hit = 0;
      // Blocks listed twice add up twice here as well, matching the parser: two blocks of 1
      // statement give a total of 2.
      for (const auto& b : blocks) total += b.Stmts, hit += b.Count > 0 ? b.Stmts : 0;
      EXPECT_EQ(f.Total, total) << c.name;
      EXPECT_EQ(f.Hit, hit) << c.name;
    }
  }
}

TEST(CoverKeys, SpanLinesAndSuffixes) {
  EXPECT_EQ(lineOfSpan("12.5").value(), 12);
  EXPECT_EQ(lineOfSpan("12").value(), 12);
  EXPECT_FALSE(lineOfSpan(".5"));
  EXPECT_FALSE(lineOfSpan("1x.5"));
  EXPECT_EQ(coverKey(R"(Mod\P/a.go)"), R"(Mod\P/a.go)");
  const std::pair<std::string_view, std::string_view> suffixes[] = {
      {"example.org/m/p/a.go", "p/a.go"}, {"p/a.go", "p/a.go"}, {"a.go", "a.go"}, {"/a.go", "/a.go"}};
  for (auto [key, want] : suffixes) EXPECT_EQ(packageSuffix(key), want) << key;
  coverFile f;
  // A file without statements reports 0 percent instead of dividing by zero.
  EXPECT_EQ(f.Percent(), 0);
  f.Total = 4, f.Hit = 1;
  EXPECT_EQ(f.Percent(), 25);
}

TEST(CoverageFailLines, KeptLinesAndCap) {
  const Lines in = {"=== RUN   TestFail", "--- FAIL: TestFail (0.00s)", "    main_test.go:8: want 1, got 2",
                    "    --- FAIL: TestA/sub (0.00s)", "FAIL", "FAIL\texample.org/m\t0.01s", "panic: boom",
                    "# example.org/m/q", "q/q.go:3:23: cannot use", "ok  \texample.org/m/p\t0.01s", "   ", ""};
  // Indexes 1 to 8 are kept, in order and with their indentation; the "=== RUN" line, the "ok"
  // line and the two blank ones are dropped.
  EXPECT_EQ(coverageFailLines(in), Lines(in.begin() + 1, in.begin() + 9));

  Lines many(200, "FAIL");
  EXPECT_EQ(coverageFailLines(many), many);  // nothing was cut, so no note
  // The 201st failure line, which must give way to the note.
  many.push_back("FAIL\tlast");
  Lines want(200, "FAIL");
  want.push_back("…（失败输出超过 200 行，已截断）");
  EXPECT_EQ(coverageFailLines(many), want);
}

TEST(CoverageFailSummary, Counts) {
  struct Case {
    int code;
    Lines lines;
    std::string_view want;
  };
  // A subtest counts as a case beside its parent, hence 2 in the first row. In the second, the
  // bare "FAIL" and the one followed by a tab and a blank are left out, so one package remains.
  // The last row has nothing to count and falls back to the general text.
  const Case cases[] = {
      {1, {"--- FAIL: TestA (0.00s)", "    --- FAIL: TestA/b (0.00s)", "FAIL", "FAIL\texample.org/m\t0.1s"},
       "1 个包失败 · 2 个用例失败（退出码 1），覆盖率数字仅供参考"},
      {2, {"FAIL example.org/m [build failed]", "FAIL\t example.org/x", "FAIL"}, "1 个包失败（退出码 2），覆盖率数字仅供参考"},
      {1, {"--- FAIL: TestA (0.00s)"}, "1 个用例失败（退出码 1），覆盖率数字仅供参考"},
      {-1, {"signal: killed"}, "go test 未通过（退出码 -1），覆盖率数字仅供参考"},
  };
  for (const auto& c : cases) EXPECT_EQ(coverageFailSummary(c.code, c.lines), c.want);
}

TEST(ParseCoverProfile, RealFailingRun) {
  KESTRAVA_NEED_PROGRAM("go");
  testing::GoFixture fx;
  const std::string profile = fx / "cover.out";
  auto t = StartWith(fx.root(), fx.env(), "go", {"test", "-coverprofile=" + profile, "./..."});
  ASSERT_TRUE(t) << t.error().Text();
  Lines lines = testing::drain(**t);
  (*t)->Wait();
  // go test exits with 1 when a test fails, and the profile is still read below.
  EXPECT_EQ((*t)->ExitCode(), 1);
  EXPECT_EQ(coverageFailSummary(1, lines), "1 个包失败 · 1 个用例失败（退出码 1），覆盖率数字仅供参考");
  Lines fail = coverageFailLines(lines);
  ASSERT_FALSE(fail.empty());
  EXPECT_TRUE(fail.front().starts_with("--- FAIL: TestFail"));
  // The four leading blanks are part of the prefix: the filter trims a line to judge it but
  // returns it as it came.
  EXPECT_NE(std::find_if(fail.begin(), fail.end(), [](auto& l) { return l.starts_with("    main_test.go:8:"); }),
            fail.end());

  std::stringstream text;
  text << std::ifstream(profile).rdbuf();
  auto files = parseCoverProfile(text.str());
  // One entry per source file of the fixture, though a profile names a file once for each of its
  // blocks.
  ASSERT_EQ(files.size(), 2u);
  const coverFile& main = files["example.org/kfix/app/main.go"];
  EXPECT_GT(main.Total, 0);
  EXPECT_EQ(main.Hit, 0);  // no test calls main
  const coverFile& p = files["example.org/kfix/app/p/p.go"];
  EXPECT_GT(p.Total, 0);
  // Full coverage: each block of p.go was hit, so the two sums meet.
  EXPECT_EQ(p.Hit, p.Total);
}

}  // namespace
}  // namespace kestrava::task
