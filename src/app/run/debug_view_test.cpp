// The debug page on the workbench's main view, over a session filled by hand: the waiting
// text, the goroutine list's limit, the variables tree's indentation and the configuration
// chooser.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/run/debug_session.h"
#include "app/views/workbench_fixture.h"
#include "base/format.h"
#include "sys/files.h"
#include "task/run_config.h"

namespace kestrava::app {
namespace {

using testing::Workbench;
using ::testing::Contains;
using ::testing::Not;

struct DebugPage : ::testing::Test {
  Workbench w{{1000, 900}};
  // Initialised from w, so it has to be declared after it.
  std::string root = w.openWorkspace();
  std::shared_ptr<debugSession> s = std::make_shared<debugSession>();

  // The workbench shares the session with the test instead of copying it, so a test may fill s
  // before this call and still change it afterwards. Page 2 of the panel is the debug page.
  void show() {
    w->dbg = s;
    w->panel = true;
    w->panelTab = 2;
    w->panelH = 700;
    w.redraw();
  }
  // Rows are buttons named by their text; headings and notes are texts.
  int namesWith(std::string_view prefix) {
    int n = 0;
    for (const auto& node : w.frames.window.accessibilityTree()) n += node.name.starts_with(prefix);
    return n;
  }
  // The exact match decides, leading blanks included, which is what lets the tests check
  // indentation.
  bool named(std::string_view name) { return namesWith(name) > 0 && !nodes(name).empty(); }
  std::vector<const kit::AccessibleNode*> nodes(std::string_view name) {
    std::vector<const kit::AccessibleNode*> out;
    // The returned pointers point into this member. The next call of nodes, or of named, replaces
    // the tree and leaves earlier pointers dangling, so use them before asking again.
    tree = w.frames.window.accessibilityTree();
    for (const auto& n : tree)
      if (n.name == name) out.push_back(&n);
    return out;
  }
  std::vector<kit::AccessibleNode> tree;
};

TEST_F(DebugPage, ASessionNotStoppedYetWaitsWithItsToolbarAndEvaluateRow) {
  show();
  EXPECT_TRUE(w.shows("启动中…"));
  EXPECT_TRUE(w.shows("等待程序暂停…"));
  for (const char* b : {"继续", "步过", "单步", "跳出", "停止", "执行", "编辑…"}) EXPECT_TRUE(w.button(b)) << b;
  EXPECT_TRUE(w.shows("包 . · 参数 —"));
  EXPECT_EQ(w->debugTabLabel(), "调试 · 运行");
  // No redraw is needed before the next check, as the label is computed from the session on each
  // call.
  s->state = kDbgPaused;
  EXPECT_EQ(w->debugTabLabel(), "调试 · 暂停");
  w.frames.click(w.frames.center("stop"));
  EXPECT_FALSE(w->dbg);
}

TEST_F(DebugPage, AHundredAndFiftyGoroutinesShowAHundredRowsAndTheRestCounted) {
  for (int i = 1; i <= 150; i++) s->threads.push_back({i, Sprintf("g%d", int64_t(i))});
  s->frames.push_back({7, "main.main", 13, 1, {"/w/proj/main.go", "/w/proj/main.go"}});
  s->thread = 2;
  show();
  EXPECT_TRUE(w.shows("goroutine（150，点一条切换）"));
  // The "#" keeps the top stack frame out of the count, since its text begins with the same
  // triangle.
  EXPECT_EQ(namesWith("▸ #"), 100);
  EXPECT_TRUE(named("▸ #100  g100"));
  EXPECT_FALSE(named("▸ #101  g101"));
  EXPECT_TRUE(w.shows("…还有 50 个未列出"));
  EXPECT_TRUE(w.shows("▸ main.main  main.go:13"));
  EXPECT_FALSE(w.shows("等待程序暂停…"));
}

TEST_F(DebugPage, AVariableThreeLevelsDownIsIndentedBySixBlanks) {
  // The fourth value is the reference under which children are stored: "s" has 2, so its members
  // are in children[2]. Nested entries are given no depth of their own here; the indentation
  // expected below comes from walking the tree.
  s->roots = {{"x", "int", "1", 0, 0, false}, {"s", "T", "{...}", 2, 0, true}};
  s->children[2] = {{"a", "U", "{...}", 3, 0, true}};
  s->children[3] = {{"b", "?", "{...}", 4, 0, true}};
  s->children[4] = {{"c", "int", "7", 0, 0, false}};
  s->expanded = {{2, true}, {3, true}, {4, true}};
  show();
  EXPECT_TRUE(named("  x int = 1"));
  EXPECT_TRUE(named("▾ s T = {...}"));
  EXPECT_TRUE(named("  ▾ a U = {...}"));
  EXPECT_TRUE(named("    ▾ b ? = {...}"));
  EXPECT_TRUE(named("        c int = 7"));  // depth 3: six blanks, then the two of a leaf
  // A click on an open row folds it; its children stay fetched.
  auto row = nodes("  ▾ a U = {...}");
  ASSERT_EQ(row.size(), 1u);
  w.frames.click({float(row[0]->bounds.x + 4), float(row[0]->bounds.y + row[0]->bounds.h / 2)});
  // The click only changes the session; the folded rows appear once the page is built again.
  w.redraw();
  EXPECT_TRUE(named("  ▸ a U = {...}"));
  EXPECT_FALSE(named("    ▾ b ? = {...}"));
  // The lists under 2, 3 and 4 are all still there, so folding "a" hid its rows without discarding
  // anything.
  EXPECT_EQ(s->children.size(), 3u);
}

TEST_F(DebugPage, PickingANameTwoConfigurationsShareSelectsTheFirst) {
  // The first two differ only in package and arguments, so the text at the end of the row tells
  // which of them was really chosen.
  task::runConfig a{"same", ".", "", false, "", ""}, b{"same", "./p", "-v", false, "", ""}, c{"other", "./q", "", false, "", ""};
  w->cfgs = {{a, b, c}, 2};
  show();
  EXPECT_TRUE(w.shows("包 ./q · 参数 —"));
  w.frames.click(w.frames.center("cfgPick"));
  // Looked up after the click has opened the chooser. The active name is "other", so both matches
  // are entries of the list, and the second is the one clicked.
  auto same = nodes("same");
  ASSERT_EQ(same.size(), 2u);
  w.frames.click({float(same[1]->bounds.x + same[1]->bounds.w / 2), float(same[1]->bounds.y + same[1]->bounds.h / 2)});
  EXPECT_EQ(w->cfgs.Active, 0);
  w.redraw();
  EXPECT_THAT(w.texts(), Contains("包 . · 参数 —"));
  EXPECT_THAT(w.texts(), Not(Contains("包 ./p · 参数 -v")));
  // Saved at once.
  auto saved = sys::ReadFile(w->configPath());
  ASSERT_TRUE(saved);
  EXPECT_EQ(task::readConfigsFile(*saved).Active, 0);
}

}  // namespace
}  // namespace kestrava::app
