// A debug session with the real dlv and go on a copy of the fixture module: a breakpoint set
// by a gutter click, the stop, variables, evaluate, a step and the end of the program; and a
// configuration whose working folder is a sub-folder.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <thread>

#include "app/run/debug_session.h"
#include "app/views/workbench_fixture.h"
#include "sys/testing.h"
#include "base/test_paths.h"

namespace kestrava::app {
namespace {

using namespace std::chrono_literals;
using testing::Workbench;

const bool sigpipeIgnored = (signal(SIGPIPE, SIG_IGN), true);

struct RealDlv : ::testing::Test {
  Workbench w;
  std::unique_ptr<sys::testing::GoScratch> fx;
  std::vector<std::unique_ptr<sys::testing::ScopedEnv>> env;
  std::string root;

  void SetUp() override {
    KESTRAVA_NEED_PROGRAM("dlv");
    KESTRAVA_NEED_PROGRAM("go");
    fx = std::make_unique<sys::testing::GoScratch>(KESTRAVA_TESTDATA + "/gomod", KESTRAVA_GOCACHE);
    // dlv builds the program with the go tool in this environment; the home stays the workbench's.
    for (const std::string& e : fx->env()) {
      const size_t eq = e.find('=');
      if (e.substr(0, eq) != "HOME")
        env.push_back(std::make_unique<sys::testing::ScopedEnv>(e.substr(0, eq).c_str(), e.substr(eq + 1)));
    }
    root = fx->root();
    w->setRoot(root);
    w.redraw();
  }
  void TearDown() override {
    w->StopDebug();
    EXPECT_TRUE(w.h.settle());
  }
  // Runs posted work until done holds; false after the limit (a cold go build is slow).
  bool waitFor(const std::function<bool()>& done, std::chrono::seconds limit = 180s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      if (w.h.drain() == 0) std::this_thread::sleep_for(5ms);
    }
    return true;
  }
  bool printed(std::string_view line) {
    return std::any_of(w->out.begin(), w->out.end(), [&](const task::OutLine& l) { return l.Text == line; });
  }
  bool paused() { return w->dbg && w->dbg->state == kDbgPaused && !w->dbg->frames.empty() && w->dbg->loc; }
};

TEST_F(RealDlv, AGutterBreakpointStopsThenStepAndContinueToTheEnd) {
  auto d = w->loadDoc(root + "/main.go");
  ASSERT_TRUE(d);
  (*d)->st.OnGutterClick(12);  // the line after `x := 1`
  w->StartDebug();
  ASSERT_TRUE(waitFor([&] { return paused() || !w->dbg; }));
  ASSERT_TRUE(paused()) << (w->out.empty() ? "" : w->out.back().Text);
  auto s = w->dbg;
  EXPECT_EQ(s->frames[0].Name, "main.main");
  EXPECT_EQ(s->frames[0].Line, 13);
  EXPECT_EQ(s->loc->Path, root + "/main.go");
  EXPECT_EQ(w->doc()->st.CursorPos(), (editor::Pos{12, 0}));
  EXPECT_TRUE(std::any_of(s->roots.begin(), s->roots.end(),
                          [](const debugVar& v) { return v.Name == "x" && v.Value == "1" && v.Type == "int"; }));
  s->eval = "x";
  w->evaluate(s);
  ASSERT_TRUE(waitFor([&] { return !s->evalOut.empty(); }));
  EXPECT_EQ(s->evalOut, "1  (int)");
  const pid_t adapter = s->cl()->AdapterPid();

  w->DebugNext();
  EXPECT_EQ(s->state, kDbgRunning);
  ASSERT_TRUE(waitFor([&] { return paused() && s->loc->Line != 13; }));
  EXPECT_EQ(s->loc->Line, 14);

  w->DebugContinue();
  ASSERT_TRUE(waitFor([&] { return !w->dbg && printed("hello"); }));
  w.redraw();
  EXPECT_EQ(w->panelTab, 0);
  EXPECT_TRUE(sys::testing::Eventually([&] { return kill(adapter, 0) != 0; }));
}

TEST_F(RealDlv, AWorkingFolderBelowTheRootStillDebugsTheRootPackage) {
  w->cfgs = {{{"p", ".", "", false, "p", ""}}, 0};
  w->StartDebug();
  ASSERT_TRUE(waitFor([&] { return !w->dbg && printed("sum 3"); }));
  EXPECT_TRUE(waitFor([&] { return printed("wd " + root + "/p"); }));
}

}  // namespace
}  // namespace kestrava::app
