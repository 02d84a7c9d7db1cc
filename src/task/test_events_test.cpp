/*
 * Pins the contract of the go test helpers with tables of literal cases, then checks the decoder
 * against the real go tool. The decoding, flag, filter and location tests are pure and need
 * nothing installed. The last test starts go on a scratch copy of the fixture module and sends its
 * lines through decodeTestEvent. It collects results and output under a key made of package and
 * test name, then hands one test's collected output to failureLoc, so the two readers are proven
 * to fit together.
 */
#include "task/test_events.h"

#include <gtest/gtest.h>

#include <map>

#include "task/test_util.h"

namespace kestrava::task {
namespace {

using Args = std::vector<std::string>;

// An object without members still decodes, to an event whose fields all have their defaults, so a
// value alone does not mean that Action is set.
TEST(DecodeTestEvent, LenientReading) {
  struct Case {
    std::string_view line;
    std::optional<TestEvent> want;
  };
  const Case cases[] = {
      {R"({"Time":"2024-01-01T00:00:00Z","Action":"pass","Package":"p","Test":"TestA","Elapsed":0.25})",
       TestEvent{"pass", "p", "TestA", 0.25, ""}},
      {"  \t{\"Action\":\"output\",\"Package\":\"p\",\"Output\":\"ok\\n\"}\r", TestEvent{"output", "p", "", 0, "ok\n"}},
      {R"({"action":"run","PACKAGE":"p","Elapsed":2,"Test":null,"Extra":[1,2]})", TestEvent{"run", "p", "", 2, ""}},
      {R"({})", TestEvent{}},
      {R"({"Action":"pass","Elapsed":"1s"})", std::nullopt},  // a wrong type drops the line
      {R"({"Action":1})", std::nullopt},
      {R"({"Action":"pass")", std::nullopt},
      {R"(["Action"])", std::nullopt},
      {"ok  \texample.org/x\t0.1s", std::nullopt},
      {"# example.org/x", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = decodeTestEvent(c.line);
    // The assertion ends the test on a mismatch, so below it got and c.want either both hold a
    // value or are both empty, and neither is dereferenced while empty.
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.line;
    if (!got) continue;
    EXPECT_EQ(got->Action, c.want->Action) << c.line;
    EXPECT_EQ(got->Package, c.want->Package) << c.line;
    EXPECT_EQ(got->Test, c.want->Test) << c.line;
    // The doubles are compared exactly, which works because 0.25 and 2 have exact binary forms; a
    // case such as 0.1 would depend on how the parser rounds.
    EXPECT_EQ(got->Elapsed, c.want->Elapsed) << c.line;
    EXPECT_EQ(got->Output, c.want->Output) << c.line;
  }
}

TEST(WithTestFlags, FourSwitchStates) {
  struct Case {
    TestFlags flags;
    Args tree, one;
    std::string label;
  };
  // tree names no -run and one brings its own. With bench on, tree therefore gains -run=^$, which
  // keeps ordinary tests from running beside the benchmarks, while one keeps its filter.
  const Args tree = {"test", "-json", "./..."};
  const Args one = {"test", "-json", "-run", "^TestA$", "./p"};
  const Case cases[] = {
      {{false, false}, tree, one, "go test ./..."},
      {{true, false}, {"test", "-race", "-json", "./..."}, {"test", "-race", "-json", "-run", "^TestA$", "./p"},
       "go test ./...  [-race]"},
      {{false, true}, {"test", "-bench=.", "-run=^$", "-json", "./..."},
       {"test", "-bench=.", "-json", "-run", "^TestA$", "./p"}, "go test ./...  [-bench=.]"},
      {{true, true}, {"test", "-race", "-bench=.", "-run=^$", "-json", "./..."},
       {"test", "-race", "-bench=.", "-json", "-run", "^TestA$", "./p"}, "go test ./...  [-race -bench=.]"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(withTestFlags(tree, c.flags), c.tree);
    EXPECT_EQ(withTestFlags(one, c.flags), c.one);
    EXPECT_EQ(testCommandLabel("go test ./...", c.flags), c.label);
    EXPECT_EQ(withTestFlags({}, c.flags), Args{});
  }
  // The joined spelling -run=^X$ counts as the command's own filter just as the two-argument
  // spelling does, so no second -run is added.
  EXPECT_EQ(withTestFlags({"test", "-run=^X$"}, {false, true}), (Args{"test", "-bench=.", "-run=^X$"}));
}

// A trailing slash leaves an empty last part, which becomes ^$ and is not dropped.
TEST(RunFilterFor, QuotedAnchoredParts) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"TestA", "^TestA$"},
      {"TestA/sub_b", "^TestA$/^sub_b$"},
      {"TestA/b/c", "^TestA$/^b$/^c$"},
      {"TestX/a.b(1)+[2]", R"(^TestX$/^a\.b\(1\)\+\[2\]$)"},
      {"TestA/", "^TestA$/^$"},
  };
  for (auto [name, want] : cases) EXPECT_EQ(runFilterFor(name), want) << name;
}

TEST(FailureLoc, FirstLocationWithALine) {
  struct Case {
    Args lines;
    std::optional<FailureLoc> want;
  };
  const Case cases[] = {
      {{"=== RUN   TestFail", "    main_test.go:8: want 1, got 2", "    other_test.go:3: x"},
       FailureLoc{"main_test.go", 8}},
      {{"\t/abs/x/a_test.go:12: boom"}, FailureLoc{"/abs/x/a_test.go", 12}},
      {{R"(    C:\w\a_test.go:4: x)"}, FailureLoc{R"(C:\w\a_test.go)", 4}},
      {{"    a_test.go:0: zero", "    b_test.go:2: two"}, FailureLoc{"b_test.go", 2}},
      {{"    a_test.go:99999999999: overflow"}, std::nullopt},
      {{"--- FAIL: TestX (0.00s)", "    my file.go:3: blank", "    x.py:3: other"}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(failureLoc(c.lines), c.want) << (c.lines.empty() ? "" : c.lines[0]);
}

// The event stream of the fixture module as go prints it, decoded line by line.
TEST(DecodeTestEvent, RealGoTestJson) {
  KESTRAVA_NEED_PROGRAM("go");
  testing::GoFixture fx;
  // Default flags leave the arguments as they are. -count=1 keeps go from replaying cached
  // results, so the tests really run.
  auto t = StartWith(fx.root(), fx.env(), "go", withTestFlags({"test", "-json", "-count=1", "./..."}, {}));
  ASSERT_TRUE(t) << t.error().Text();
  std::map<std::string, std::string> result;  // package + " " + test → final action
  std::map<std::string, Args> output;
  for (const auto& l : testing::drain(**t)) {
    auto e = decodeTestEvent(l);
    ASSERT_TRUE(e) << l;
    // Events about the package as a whole have an empty Test, so their key ends in the blank: the
    // package result is looked up as app + " ".
    std::string key = e->Package + " " + e->Test;
    if (e->Action == "output") output[key].push_back(e->Output);
    if (e->Action == "pass" || e->Action == "fail" || e->Action == "skip") result[key] = e->Action;
  }
  const std::string app = "example.org/kfix/app";
  EXPECT_EQ(result[app + " TestPass"], "pass");
  EXPECT_EQ(result[app + " TestFail"], "fail");
  EXPECT_EQ(result[app + " TestSkip"], "skip");
  EXPECT_EQ(result[app + " TestA/sub_b"], "pass");  // go turns the blank into "_"
  EXPECT_EQ(result[app + " "], "fail");
  EXPECT_EQ(result[app + "/p TestSum"], "pass");
  EXPECT_EQ(failureLoc(output[app + " TestFail"]), (FailureLoc{"main_test.go", 8}));
}

}  // namespace
}  // namespace kestrava::task
