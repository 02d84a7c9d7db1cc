// Test runs on a window-less workbench whose posted closures the test runs: the tree of a real
// go test run on the fixture module, one test alone, two runs after one another with a
// stand-in go, a package that does not compile, the failure file's resolution and the tests
// at the caret.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "app/testing/headless_app.h"
#include "base/format.h"
#include "i18n/catalog.h"
#include "sys/process.h"
#include "sys/testing.h"
#include "base/test_paths.h"

namespace kestrava::app {
namespace {

using namespace std::chrono_literals;
using testing::HeadlessApp;
namespace fs = std::filesystem;

const std::string kMod = "example.org/kfix/app";

#define NEED_GO() \
  if (!sys::LookPath("go")) GTEST_SKIP() << "no go on PATH (scripts/setup installs it)"

bool groupAlive(long pgid) {
  sys::SpawnOptions o;
  o.program = "pgrep";
  o.args = {"-g", std::to_string(pgid)};
  o.out = sys::Stdio::Pipe;
  auto r = sys::RunToEnd(o, 20s);
  return r && r->exit.code == 0;
}

void writeFile(const std::string& path, std::string_view text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A workbench on a scratch copy of the fixture module, with go's folders in the scratch
// space: test runs start go with this process's environment.
struct Tests : ::testing::Test {
  HeadlessApp h;
  App& a = h.app();
  sys::testing::GoScratch go{std::string(KESTRAVA_TESTDATA) + "/gomod", KESTRAVA_GOCACHE};
  std::string root = go.root();

  void SetUp() override {
    for (const auto& e : go.env()) {
      const size_t eq = e.find('=');
      setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
    }
    a.setRoot(root);
    ASSERT_TRUE(h.settle());
  }
  void TearDown() override {
    if (a.test.task) a.test.task->Stop();
    a.StopTask();
    EXPECT_TRUE(h.settle());
  }
  // Runs posted closures until the run's end has been applied.
  void finish() { ASSERT_TRUE(h.drainUntil([&] { return !a.test.running; })); }
  const testNode* node(const std::string& pkg, const std::string& name) const {
    for (const auto& n : a.test.nodes)
      if (n.Pkg == pkg && n.Name == name) return &n;
    return nullptr;
  }
};

TEST_F(Tests, TheFixtureRunGivesTheTree) {
  NEED_GO();
  a.panelH = 100;
  a.RunTestTree("");
  EXPECT_TRUE(a.test.running);
  EXPECT_EQ(a.test.pattern, "test -json ./...");
  EXPECT_TRUE(a.panel);
  EXPECT_EQ(a.panelTab, 5);
  EXPECT_EQ(a.panelH, 300);
  finish();
  struct Want {
    std::string pkg, name;
    testStatus status;
    int depth;
  };
  const Want want[] = {
      {kMod, "", testFailed, 0},          {kMod, "TestPass", testPassed, 1}, {kMod, "TestFail", testFailed, 1},
      {kMod, "TestSkip", testSkipped, 1}, {kMod, "TestA", testPassed, 1},    {kMod, "TestA/sub_b", testPassed, 2},
      {kMod + "/p", "", testPassed, 0},   {kMod + "/p", "TestSum", testPassed, 1},
  };
  for (const auto& w : want) {
    const testNode* n = node(w.pkg, w.name);
    ASSERT_NE(n, nullptr) << w.pkg << " " << w.name;
    EXPECT_EQ(n->Status, w.status) << w.name;
    EXPECT_EQ(n->Depth, w.depth) << w.name;
  }
  // Each package's row comes before its tests.
  for (size_t i = 0; i < a.test.nodes.size(); i++) {
    if (!a.test.nodes[i].Name.empty()) {
      EXPECT_LT(a.test.seen.at(a.test.nodes[i].Pkg + '\0'), i);
    }
  }
  const testNode* fail = node(kMod, "TestFail");
  EXPECT_EQ(fail->File, root + "/main_test.go");
  EXPECT_EQ(fail->Line, 8);
  EXPECT_TRUE(node(kMod, "TestPass")->File.empty());
  EXPECT_EQ(a.test.tests[testPassed], 4);
  EXPECT_EQ(a.test.tests[testFailed], 1);
  EXPECT_EQ(a.test.tests[testSkipped], 1);
  EXPECT_EQ(a.testTabLabel(), Sprintf(i18n::T("panel.testFail"), 1));
  EXPECT_FALSE(a.test.running);
  EXPECT_EQ(a.test.task, nullptr);
  EXPECT_EQ(a.panelTab, 5);  // failed rows show themselves: the run page is not opened
}

TEST_F(Tests, OneTestRunsAloneWithItsSubtest) {
  NEED_GO();
  a.runOneTest(".", "TestA/sub_b");
  EXPECT_EQ(a.test.pattern, "test -json -run ^TestA$/^sub_b$ .");
  finish();
  std::set<std::string> names;
  for (const auto& n : a.test.nodes) names.insert(n.Name);
  EXPECT_EQ(names, (std::set<std::string>{"", "TestA", "TestA/sub_b"}));
  EXPECT_EQ(node(kMod, "TestA/sub_b")->Status, testPassed);
  EXPECT_EQ(a.testTabLabel(), i18n::T("panel.test"));
}

TEST_F(Tests, ACompileErrorReachesTheRunPage) {
  NEED_GO();
  fs::create_directories(root + "/q");
  fs::copy_file(root + "/typeerr.go.txt", root + "/q/q.go");
  a.RunTestTree("./q");
  finish();
  EXPECT_TRUE(a.test.nodes.empty());
  EXPECT_EQ(a.panelTab, 0);
  bool located = false;
  for (const auto& l : a.out)
    located = located || (l.Loc && l.Loc->Path.ends_with("q/q.go") && l.Loc->Line == 3);
  EXPECT_TRUE(located);
  ASSERT_FALSE(a.out.empty());
  EXPECT_EQ(a.out.back().Text, "✕ " + Sprintf(i18n::T("panel.taskExit"), 2));
  EXPECT_EQ(a.out.back().Kind, task::OutError);
}

// A stand-in go on PATH printing events of the package named by its last argument: a
// burst, its process id in a mark file, one event every 100 ms ($KSLOW of them), then it
// waits for the end file (mark file name + ".end") before it exits.
struct StandIn : Tests {
  std::string bin = go.root() + "/../bin";
  std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  void SetUp() override {
    Tests::SetUp();
    writeFile(bin + "/go", R"(#!/bin/sh
for last; do :; done
i=0
while [ $i -lt 300 ]; do echo "{\"Action\":\"run\",\"Package\":\"$last\",\"Test\":\"Burst$i\"}"; i=$((i+1)); done
echo "not an event"
echo $$ > "$KMARK.$last"
i=0
while [ $i -lt $KSLOW ]; do echo "{\"Action\":\"pass\",\"Package\":\"$last\",\"Test\":\"Slow$i\"}"; sleep 0.1; i=$((i+1)); done
while [ ! -e "$KMARK.$last.end" ]; do sleep 0.05; done
)");
    fs::permissions(bin + "/go", fs::perms::owner_all);
    setenv("PATH", (bin + ":" + oldPath).c_str(), 1);
    setenv("KMARK", (bin + "/mark").c_str(), 1);
  }
  void TearDown() override {
    Tests::TearDown();
    setenv("PATH", oldPath.c_str(), 1);
  }
  // The process id the run of pkg wrote once its burst was out.
  long waitMark(const std::string& pkg) {
    const std::string mark = bin + "/mark." + pkg;
    for (int i = 0; i < 400; i++) {
      std::ifstream in(mark);
      long pid = 0;
      if (in >> pid) return pid;
      std::this_thread::sleep_for(50ms);
    }
    return 0;
  }
};

TEST_F(StandIn, ANewRunStopsTheFirstAndTakesNoneOfItsEvents) {
  a.startTask("sleep 1000", "sleep", {"1000"});  // outlives the test on any machine: stopped at its end
  setenv("KSLOW", "300", 1);
  a.RunTestTree("first");
  const long first = waitMark("first");
  ASSERT_GT(first, 0);
  // The burst's batches are posted by now and wait in the queue, which is not run before
  // the second start.
  std::this_thread::sleep_for(300ms);
  auto t1 = a.test.task;
  setenv("KSLOW", "30", 1);
  a.RunTestTree("second");
  EXPECT_TRUE(t1->Stopped());
  EXPECT_NE(a.test.task, t1);
  // The first reader ends (its end is posted and run) while the second run goes on.
  ASSERT_TRUE(h.drainUntil([&] { return App::tasksRunning() <= 2; }));  // the panel's pump, reader 2
  h.drain();
  EXPECT_TRUE(a.test.running);
  EXPECT_TRUE(sys::testing::Eventually([&] { return !groupAlive(first); }));
  writeFile(bin + "/mark.second.end", "");  // the second run, still going until now, may end
  finish();
  for (const auto& n : a.test.nodes) ASSERT_EQ(n.Pkg, "second") << n.Name;
  EXPECT_EQ(a.test.nodes.size(), 1u + 300u + 30u);
  EXPECT_EQ(a.test.tests[testPassed], 30);
  EXPECT_EQ(a.panelTab, 5);  // exit 0: the plain line stays out of the output panel
  ASSERT_TRUE(a.running);    // the output panel's command was left alone
  EXPECT_FALSE(a.run->Stopped());
}

TEST_F(Tests, FailureFilesAreResolvedUnderThePackageOrThroughTheIndex) {
  writeFile(root + "/other/deep/elsewhere_test.go", "package deep\n");
  a.setRoot(root);
  ASSERT_TRUE(h.settle());
  ASSERT_TRUE(a.index.indexSnapshot().ready);
  EXPECT_EQ(a.modulePrefix(), kMod);
  struct Case {
    std::string pkg, file, want;
  };
  const Case cases[] = {
      {kMod, "main_test.go", root + "/main_test.go"},
      {kMod + "/p", "p_test.go", root + "/p/p_test.go"},
      {kMod + "/p", "/abs/x_test.go", "/abs/x_test.go"},
      {kMod, "elsewhere_test.go", "other/deep/elsewhere_test.go"},  // the index's relative path
      {kMod + "x/p", "zz_test.go", root + "/example.org/kfix/appx/p/zz_test.go"},  // not the module's
      {kMod, "nowhere_test.go", root + "/nowhere_test.go"},
  };
  for (const auto& c : cases) EXPECT_EQ(a.resolveTestFile(c.pkg, c.file), c.want) << c.pkg << " " << c.file;
  // The module path belongs to its root: another workspace without go.mod has none.
  const std::string bare = h.home() + "/bare";
  fs::create_directories(bare);
  a.setRoot(bare);
  ASSERT_TRUE(h.settle());
  EXPECT_EQ(a.modulePrefix(), "");
  writeFile(bare + "/go.mod", "// x\n  module   example.org/bare  \n");
  EXPECT_EQ(a.modulePrefix(), "example.org/bare");
}

TEST_F(Tests, TestsAtTheCaret) {
  NEED_GO();
  auto d = a.loadDoc(root + "/main_test.go");
  ASSERT_TRUE(d);
  struct Case {
    int64_t line;
    std::string pattern;
    bool fallback;
  };
  const Case cases[] = {
      {7, "test -json -run ^TestFail$ .", false},  // inside TestFail
      {9, "test -json ./...", true},               // between two functions
      {10, "test -json -run ^TestSkip$ .", false},  // on its func line
  };
  for (const auto& c : cases) {
    (*d)->st.GoTo({c.line, 0});
    const size_t lines = a.out.size();
    a.runTestAtCursor();
    EXPECT_EQ(a.test.pattern, c.pattern) << c.line;
    const bool wrote = a.out.size() > lines && a.out.back().Text == "光标不在测试函数里，改为运行全部测试。";
    EXPECT_EQ(wrote, c.fallback) << c.line;
  }
  ASSERT_TRUE(a.loadDoc(root + "/p/p_test.go"));
  a.runCurrentPackageTests();
  EXPECT_EQ(a.test.pattern, "test -json ./p");
  finish();
  EXPECT_EQ(node(kMod + "/p", "TestSum")->Status, testPassed);
}

TEST(TestsWithoutWorkspace, AlertAndStartNothing) {
  HeadlessApp h;
  h->RunTestTree("");
  h->runOneTest(".", "TestA");
  h->runTestAtCursor();
  h->runCurrentPackageTests();
  auto m = h.window().record().messages;
  ASSERT_EQ(m.size(), 4u);
  for (const auto& b : m) {
    EXPECT_EQ(b.title, "运行测试");
    EXPECT_EQ(b.message, "先打开一个工作区。");
  }
  EXPECT_FALSE(h->test.running);
  EXPECT_TRUE(h->out.empty());
}

}  // namespace
}  // namespace kestrava::app
