// The output panel on a window-less workbench whose posted closures the test runs: the log's
// limit, the pump's batches, the life cycle with real commands, and jumping to a location.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "app/run/output.h"
#include "base/format.h"
#include "app/testing/headless_app.h"
#include "i18n/catalog.h"
#include "sys/process.h"
#include "sys/testing.h"
#include "base/test_paths.h"

namespace kestrava::app {
namespace {

using namespace std::chrono_literals;
using testing::HeadlessApp;

// Whether any process is left in the group, as pgrep sees it.
bool groupAlive(long pgid) {
  sys::SpawnOptions o;
  o.program = "pgrep";
  o.args = {"-g", std::to_string(pgid)};
  o.out = sys::Stdio::Pipe;
  auto r = sys::RunToEnd(o, 20s);
  return r && r->exit.code == 0;
}

std::string kindMark(std::string_view mark, const char* key) { return std::string(mark) + std::string(i18n::T(key)); }

struct Output : ::testing::Test {
  HeadlessApp h;
  App& a = h.app();

  void SetUp() override {
    root = h.home() + "/ws";
    std::filesystem::create_directories(root);
    a.setRoot(root);
    h.settle();
  }
  void TearDown() override {
    a.StopTask();
    EXPECT_TRUE(h.settle());
  }
  // Runs posted closures until the panel is idle and its pump has ended.
  void finish() {
    ASSERT_TRUE(h.drainUntil([&] { return !a.running && App::tasksRunning() == 0; }));
    h.drain();
  }
  std::vector<std::string> texts() const {
    std::vector<std::string> t;
    for (const auto& l : a.out) t.push_back(l.Text);
    return t;
  }
  // The summary lines: every line of the three marks.
  std::vector<std::string> summaries() const {
    std::vector<std::string> s;
    for (const auto& l : a.out)
      if (l.Text.starts_with("✔ ") || l.Text.starts_with("✕ ") || l.Text.starts_with("⏹ ")) s.push_back(l.Text);
    return s;
  }
  std::string root;
};

TEST_F(Output, TheLogKeepsTheNewestLinesAndTheSelectionFollowsThem) {
  for (int i = 0; i < int(kOutMax); i++) a.appendOut("l" + std::to_string(i));
  a.outSel = 5;
  a.appendOut("last");
  ASSERT_EQ(a.out.size(), kOutMax);
  EXPECT_EQ(a.out.front().Text, "l1");
  EXPECT_EQ(a.out.back().Text, "last");
  EXPECT_EQ(a.outSel, 4);
  EXPECT_EQ(a.out[size_t(a.outSel)].Text, "l5");
  a.outSel = 0;
  a.appendOut("more");
  EXPECT_EQ(a.outSel, -1);  // its line was dropped
  // The echo is appended directly: it does not trim; the next appendOut does.
  a.startTaskIn("true", "", nullptr, "true", {});
  EXPECT_EQ(a.out.size(), kOutMax + 1);
  EXPECT_EQ(a.out.back().Kind, task::OutCommand);
  finish();
  a.appendOut("x");
  EXPECT_EQ(a.out.size(), kOutMax);
  a.ClearOutput();
  EXPECT_TRUE(a.out.empty());
  EXPECT_EQ(a.outSel, -1);
}

TEST_F(Output, QuickLinesArriveWholeInOrderInBatches) {
  a.startTaskIn("seq", "", nullptr, "seq", {"450"});
  std::vector<size_t> batches;
  ASSERT_TRUE(h.drainUntil([&] {
    while (a.running) {
      const size_t before = a.out.size();
      if (!h.window().runNext()) break;
      if (a.running && a.out.size() > before) batches.push_back(a.out.size() - before);
    }
    return !a.running;
  }));
  finish();
  size_t sum = 0;
  for (size_t b : batches) {
    EXPECT_LE(b, kOutBatch);
    sum += b;
  }
  EXPECT_EQ(sum, 450u);
  EXPECT_GE(batches.size(), 3u);
  ASSERT_EQ(a.out.size(), 452u);  // the echo, 450 lines, the summary
  for (int i = 1; i <= 450; i++) ASSERT_EQ(a.out[size_t(i)].Text, std::to_string(i));
}

// A UI thread far behind a fast child: batches that later ones would push out are skipped,
// and the panel ends as if every line had been appended.
TEST_F(Output, ALogAppliedLateEndsWithItsNewestLines) {
  for (int i = 0; i < 10; i++) a.appendOut("old " + std::to_string(i));
  a.outSel = 3;
  a.startTaskIn("seq", "", nullptr, "seq", {"20000"});
  // every batch posted before any is applied
  const auto end = std::chrono::steady_clock::now() + 60s;
  while (App::tasksRunning() > 0 && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(1ms);
  ASSERT_EQ(App::tasksRunning(), 0);
  finish();
  ASSERT_EQ(a.out.size(), kOutMax + 1);  // and the summary
  for (size_t i = 0; i < kOutMax; i++) ASSERT_EQ(a.out[i].Text, std::to_string(20000 - kOutMax + 1 + i));
  EXPECT_TRUE(a.out.back().Text.starts_with("✔ "));
  EXPECT_EQ(a.outSel, -1);  // its line went with the others
}

TEST_F(Output, ALineIsShownAtATickBeforeTheCommandEnds) {
  a.startTaskIn("slow", "", nullptr, "sh", {"-c", "echo first; sleep 1000"});
  ASSERT_TRUE(h.drainUntil([&] { return a.out.size() >= 2; }));
  EXPECT_EQ(a.out[1].Text, "first");
  EXPECT_TRUE(a.running);
  a.StopTask();
  finish();
  EXPECT_EQ(summaries().size(), 1u);
}

TEST_F(Output, TheThreeSummariesAndAProgramThatIsNotThere) {
  a.startTaskIn("ok", "", nullptr, "true", {});
  finish();
  a.startTaskIn("three", "", nullptr, "sh", {"-c", "exit 3"});
  finish();
  a.startTaskIn("sleep", "", nullptr, "sleep", {"30"});
  ASSERT_TRUE(a.running);
  a.StopTask();
  finish();
  auto s = summaries();
  ASSERT_EQ(s.size(), 3u);
  EXPECT_TRUE(s[0].starts_with(kindMark("✔ ", "panel.taskDone") + " · ")) << s[0];
  EXPECT_TRUE(s[1].starts_with("✕ " + Sprintf(i18n::T("panel.taskExit"), 3) + " · ")) << s[1];
  EXPECT_TRUE(s[2].starts_with(kindMark("⏹ ", "panel.taskStopped") + " · ")) << s[2];
  EXPECT_EQ(a.out[0].Text, "$ ok");
  EXPECT_NE(a.out[0].At, std::chrono::system_clock::time_point{});
  EXPECT_EQ(a.run, nullptr);

  const size_t before = a.out.size();
  a.startTaskIn("missing", "", nullptr, "kestrava-no-such-program", {});
  EXPECT_FALSE(a.running);
  finish();
  ASSERT_EQ(a.out.size(), before + 2);  // the echo and the error, no summary
  EXPECT_NE(a.out.back().Text.find("kestrava-no-such-program"), std::string::npos) << a.out.back().Text;
  EXPECT_TRUE(a.panel);
  EXPECT_EQ(a.panelTab, 0);
}

TEST_F(Output, ASecondStartKillsTheFirstAndOnlyItGetsASummary) {
  a.startTaskIn("first", "", nullptr, "sh", {"-c", "echo $$; exec sleep 1000"});
  ASSERT_TRUE(h.drainUntil([&] { return a.out.size() >= 2; }));
  const long pgid = std::stol(a.out[1].Text);
  a.startTaskIn("second", "", nullptr, "echo", {"second"});
  finish();
  EXPECT_TRUE(sys::testing::Eventually([&] { return !groupAlive(pgid); })) << pgid;  // the kernel may take a moment
  auto t = texts();
  auto echo = std::find(t.begin(), t.end(), "$ second");
  ASSERT_NE(echo, t.end());
  EXPECT_NE(std::find(echo, t.end(), "second"), t.end());
  auto s = summaries();
  ASSERT_EQ(s.size(), 1u);
  EXPECT_TRUE(s[0].starts_with("✔ "));
}

TEST_F(Output, AReplacedInstallIsForgotten) {
  lsp::Language go;
  go.ID = "go";
  go.Name = "Go";
  go.Install = {"sleep", {"30"}};
  a.startInstallTask(go);
  EXPECT_EQ(a.installLang, "go");
  EXPECT_EQ(a.out.back().Text, "$ Go · " + std::string(i18n::T("settings.langs.install")));
  a.startTaskIn("after", "", nullptr, "true", {});
  EXPECT_EQ(a.installLang, "");
  finish();
  auto s = summaries();
  ASSERT_EQ(s.size(), 1u);  // the replacing command's own; no install report
  EXPECT_TRUE(s[0].starts_with(kindMark("✔ ", "panel.taskDone")));
  go.Install = {};
  a.startInstallTask(go);  // no install tool: nothing happens
  EXPECT_EQ(a.out.back().Text.rfind("✔ ", 0), 0u);
}

struct Jump : Output {
  void SetUp() override {
    Output::SetUp();
    std::filesystem::create_directories(root + "/q");
    std::filesystem::copy_file(std::string(KESTRAVA_TESTDATA) + "/gomod/typeerr.go.txt", root + "/q/q.go");
  }
  Doc* jump(task::SourceLoc loc) {
    a.jumpTo(loc);
    h.drain();
    return a.doc();
  }
};

TEST_F(Jump, OpensTheFileAtTheLineAndColumn) {
  Doc* d = jump({"q/q.go", 3, 23});
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->path, root + "/q/q.go");
  EXPECT_EQ(d->st.CursorPos(), (editor::Pos{2, 22}));
  d = jump({"./q/../q/q.go", 99, 500});  // past the end: the last line
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(a.docs.size(), 1u);
  EXPECT_EQ(d->st.CursorPos().Line, d->buf->LineCount() - 1);
  d = jump({root + "/q/q.go", 1, 500});  // past the line's end: its end
  EXPECT_EQ(d->st.CursorPos(), (editor::Pos{0, 9}));
}

TEST_F(Jump, AFileThatCannotBeOpenedIsAlertedAndChangesNothing) {
  jump({"q/q.go", 2, 1});
  const size_t shown = h.window().record().messages.size();
  a.jumpTo(task::SourceLoc{"q/missing.go", 1, 1});
  h.drain();
  auto m = h.window().record().messages;
  ASSERT_EQ(m.size(), shown + 1);
  EXPECT_EQ(m.back().title, "无法跳转");
  EXPECT_EQ(a.docs.size(), 1u);
  EXPECT_EQ(a.active, root + "/q/q.go");
  a.jumpTo(std::nullopt);
  h.drain();
  EXPECT_EQ(h.window().record().messages.size(), shown + 1);
}

TEST_F(Output, TogglePanelRaisesALowPanelAndGivesTheFocusBack) {
  a.panelH = 50;
  a.TogglePanel();
  EXPECT_TRUE(a.panel);
  EXPECT_EQ(a.panelH, 168);
  a.panelH = 120;
  a.TogglePanel();
  EXPECT_FALSE(a.panel);
  h.advance(120ms);
  EXPECT_TRUE(a.wantFocus);
  a.TogglePanel();
  EXPECT_EQ(a.panelH, 120);
}

}  // namespace
}  // namespace kestrava::app
