/*
 * Pins down how output lines are classified, which texts count as a source location and how
 * durations are written. Tables of literal lines cover the edge cases; two further tests run the
 * go command on a fixture and pass chosen lines of its output through the same check, expectLine.
 * That ties the literal rows to what the tool really prints.
 */
#include "task/output_line.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "task/test_util.h"

namespace kestrava::task {
namespace {

using namespace std::chrono_literals;
using testing::drain;
using testing::GoFixture;

struct LineCase {
  std::string_view text;
  OutKind kind;
  std::optional<SourceLoc> loc;
};

void expectLine(const LineCase& c) {
  OutLine l = parseOutLine(c.text);
  // The text must come back with its blanks, though the location is looked for behind them.
  EXPECT_EQ(l.Text, c.text);
  EXPECT_EQ(l.Kind, c.kind) << c.text;
  EXPECT_EQ(l.Loc, c.loc) << c.text;
  // Parsing a line must not set a time.
  EXPECT_EQ(l.At, std::chrono::system_clock::time_point{});
}

TEST(ParseOutLine, Classes) {
  // Near misses stand beside the hits: "ok x" has one blank where "ok  " needs two, and
  // "main.go:0" names no line because lines start at 1. An indented location still counts, while a
  // line of blanks stays plain.
  const LineCase cases[] = {
      {"ok  \texample.org/x\t0.01s", OutSuccess, {}},
      {"ok\texample.org/x\t0.01s", OutSuccess, {}},
      {"okay then", OutPlain, {}},
      {"ok x", OutPlain, {}},
      {"FAIL\texample.org/x\t0.01s", OutError, {}},
      {"FAIL", OutError, {}},
      {"panic: runtime error", OutError, {}},
      {"# example.org/x", OutHeader, {}},
      {"#nospace", OutPlain, {}},
      {"=== RUN   TestX", OutWarning, {}},
      {"--- FAIL: TestX (0.00s)", OutWarning, {}},
      {"main.go:7:2: undefined: y", OutError, SourceLoc{"main.go", 7, 2}},
      {"main.go:7: undefined: y", OutError, SourceLoc{"main.go", 7, 0}},
      {"main.go:0: zero line", OutPlain, {}},
      {"main.go:7x: a letter after the number", OutPlain, {}},
      {"    main_test.go:12: want 3", OutError, SourceLoc{"main_test.go", 12, 0}},
      {"\t/abs/p/x.go:3:5", OutError, SourceLoc{"/abs/p/x.go", 3, 5}},
      {"my file.go:3: a blank in the path", OutPlain, {}},
      {"Makefile:3: no dot or slash", OutPlain, {}},
      {"2024/01/02 10:11:12 log line", OutPlain, {}},
      {"", OutPlain, {}},
      {"   ", OutPlain, {}},
  };
  for (const auto& c : cases) expectLine(c);
}

TEST(SplitLoc, Rules) {
  struct Case {
    std::string_view text;
    std::optional<SourceLoc> want;
  };
  // A column that is present but too large voids the whole location instead of falling back to the
  // line alone. With "a.go: 3" the colon is followed by a blank, so no colon qualifies.
  const Case cases[] = {
      {"a.go:1", SourceLoc{"a.go", 1, 0}},
      {"a.go:1:", SourceLoc{"a.go", 1, 0}},
      {"a.go:1:x", SourceLoc{"a.go", 1, 0}},
      {"a.go:12:34: msg", SourceLoc{"a.go", 12, 34}},
      {"a.go:12\tmsg", SourceLoc{"a.go", 12, 0}},
      {R"(C:\w\a.go:4:1: x)", SourceLoc{R"(C:\w\a.go)", 4, 1}},  // the drive's colon has no digit after it
      {"a.go:x:3: the first colon before a digit is taken", SourceLoc{"a.go:x", 3, 0}},
      {"a.go:99999999999: too large", std::nullopt},
      {"a.go:0:5", std::nullopt},
      {":3: empty path", std::nullopt},
      {"a.go:3:99999999999", std::nullopt},
      {"no colon at all", std::nullopt},
      {"a.go: 3", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(splitLoc(c.text), c.want) << c.text;
}

TEST(FmtDur, Ranges) {
  // Values sit on both sides of the limits at 1s and 60s. 75400ms shows that from a minute on
  // fractions are dropped: 75 seconds, "1m15s".
  const std::pair<std::chrono::nanoseconds, std::string_view> cases[] = {
      {0ns, "0ms"},         {250ms, "250ms"},       {999999us, "999ms"}, {1s, "1.0s"},
      {12340ms, "12.3s"},   {59940ms, "59.9s"},     {60s, "1m00s"},      {75400ms, "1m15s"},
      {185s, "3m05s"},      {3h + 2s, "180m02s"},
  };
  for (auto [d, want] : cases) EXPECT_EQ(fmtDur(d), want) << d.count();
}

// The lines of a go command run on the fixture, keyed by text.
std::vector<std::string> goLines(const GoFixture& fx, std::vector<std::string> args) {
  auto t = StartWith(fx.root(), fx.env(), "go", std::move(args));
  // The function returns a value, so ASSERT_TRUE cannot be used here; the failure is recorded and
  // the empty list ends the work.
  EXPECT_TRUE(t) << t.error().Text();
  if (!t) return {};
  return drain(**t);
}

// The pointer leads into lines, which must outlive it. A miss marks the test as failed and gives
// null, so the callers' if skips the check and the other lines are still looked at.
const std::string* find(const std::vector<std::string>& lines, std::string_view prefix) {
  for (const auto& l : lines)
    if (l.starts_with(prefix)) return &l;
  ADD_FAILURE() << "no line starting with " << prefix;
  return nullptr;
}

TEST(ParseOutLine, RealGoBuildTypeError) {
  KESTRAVA_NEED_PROGRAM("go");
  GoFixture fx;
  std::filesystem::create_directories(fx / "q");
  // Under its .txt name the go tool does not compile the file; as q/q.go it becomes a package with
  // a type error that "./..." picks up.
  std::filesystem::copy_file(fx / "typeerr.go.txt", fx / "q/q.go");
  auto lines = goLines(fx, {"build", "./..."});
  if (auto* h = find(lines, "# ")) expectLine({*h, OutHeader, {}});
  if (auto* e = find(lines, "q/q.go:")) expectLine({*e, OutError, SourceLoc{"q/q.go", 3, 23}});
}

TEST(ParseOutLine, RealGoTestFailure) {
  KESTRAVA_NEED_PROGRAM("go");
  GoFixture fx;
  // -count=1 keeps go test from answering out of its cache, so the tests really run.
  auto lines = goLines(fx, {"test", "-count=1", "./..."});
  // A warning, not an error: the line starts with "---", and the "FAIL" prefix is tested only at
  // the start of a line.
  if (auto* l = find(lines, "--- FAIL: TestFail")) expectLine({*l, OutWarning, {}});
  if (auto* l = find(lines, "    main_test.go:")) expectLine({*l, OutError, SourceLoc{"main_test.go", 8, 0}});
  if (auto* l = find(lines, "FAIL\texample.org/kfix/app\t")) expectLine({*l, OutError, {}});
  if (auto* l = find(lines, "ok  \texample.org/kfix/app/p\t")) expectLine({*l, OutSuccess, {}});
}

}  // namespace
}  // namespace kestrava::task
