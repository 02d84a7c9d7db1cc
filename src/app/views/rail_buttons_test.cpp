#include <filesystem>

#include <gtest/gtest.h>

#include "app/shell/session.h"
#include "app/views/tool_rail.h"
#include "app/views/workbench_fixture.h"

namespace kestrava::app {
namespace {

using testing::Workbench;
using kit::testing::PaintOp;
using L = std::vector<int64_t>;

TEST(RailPages, OfferedPagesFollowTheDebugSessionAndTheBreakpoints) {
  struct Case {
    bool debugging, breakpoints;
    L want;
  } cases[] = {
      {false, false, {0, 1, 5, 6, 3}},
      {true, false, {0, 1, 2, 5, 6, 3}},
      {false, true, {0, 1, 4, 5, 6, 3}},
      {true, true, {0, 1, 2, 4, 5, 6, 3}},
  };
  for (const Case& c : cases) {
    L got;
    for (int64_t page : normalizePanelOrder({}))
      if (panelPageOffered(page, c.debugging, c.breakpoints)) got.push_back(page);
    EXPECT_EQ(got, c.want) << c.debugging << c.breakpoints;
  }
  // The workbench asks its own state: no debug session yet, and its breakpoint table.
  testing::HeadlessApp h;
  EXPECT_EQ(h->visiblePanelPages(), (L{0, 1, 5, 6, 3}));
  h->bps["/w/a.go"][3] = {};
  EXPECT_TRUE(h->panelTabShown(4));
  EXPECT_FALSE(h->panelTabShown(2));
  h->panelOrder = {4, 3};
  EXPECT_EQ(h->visiblePanelPages(), (L{4, 3, 0, 1, 5, 6}));
}

TEST(RailPages, NamesIconsAndTitles) {
  EXPECT_EQ(panelPageName(5), "测试");
  EXPECT_EQ(panelPageIcon(4), "breakpoint");
  for (int64_t odd : {-1, 7, 100}) {
    EXPECT_EQ(panelPageName(odd), "运行");
    EXPECT_EQ(panelPageIcon(odd), "output");
  }
  testing::HeadlessApp h;
  struct Case {
    int64_t tab;
    std::string want;
  } cases[] = {{1, "问题"}, {2, h->debugTabLabel()}, {5, h->testTabLabel()}, {6, "覆盖率"}, {9, "运行"}};
  for (const Case& c : cases) {
    h->panelTab = c.tab;
    EXPECT_EQ(h->panelPageTitle(), c.want) << c.tab;
  }
  EXPECT_EQ(h->debugTabLabel(), "调试");  // no session
  EXPECT_EQ(h->testTabLabel(), "测试");   // nothing failed
}

// One step of a drag: the button dragged, how far, and the order it leaves.
TEST(RailPages, DropSlotAndMoveAsOneTable) {
  auto all = [](int64_t) { return true; };
  auto noDebug = [](int64_t p) { return p != 2 && p != 4; };  // five buttons
  struct Case {
    const char* name;
    L order;
    std::function<bool(int64_t)> shown;
    int64_t from;
    float dy;
    int64_t slot;
    L want;
  } cases[] = {
      // Five offered buttons: 0, 1, 5, 6, 3.
      {"40 down", {}, noDebug, 0, 40, 1, {1, 0, 2, 4, 5, 6, 3}},
      {"17 down stays", {}, noDebug, 0, 17, 0, {0, 1, 2, 4, 5, 6, 3}},
      {"17.5 rounds up", {}, noDebug, 0, 17.5, 1, {1, 0, 2, 4, 5, 6, 3}},
      {"far below the last", {}, noDebug, 1, 900, 4, {0, 5, 2, 4, 6, 3, 1}},
      {"far above the first", {}, noDebug, 3, -900, 0, {6, 0, 2, 4, 1, 5, 3}},
      {"-17.5 rounds away from zero", {}, noDebug, 2, -17.5, 1, {0, 5, 2, 4, 1, 6, 3}},
      // Debug hidden: the run page goes behind the test page; debug keeps its place.
      {"with debug hidden", {}, noDebug, 0, 70, 2, {1, 5, 2, 4, 0, 6, 3}},
      {"then debug shown", {1, 5, 2, 4, 0, 6, 3}, all, 0, 0, 0, {1, 5, 2, 4, 0, 6, 3}},
  };
  testing::HeadlessApp h;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    L vis;
    for (int64_t p : normalizePanelOrder(c.order))
      if (c.shown(p)) vis.push_back(p);
    h->railDrag = c.from;
    h->railDragDY = c.dy;
    const int64_t slot = h->railDropSlot(int64_t(vis.size()));
    EXPECT_EQ(slot, c.slot);
    EXPECT_EQ(moveVisiblePanel(c.order, c.from, slot, c.shown), c.want);
  }
  // The debug page, offered again, stands where it stood in the full order.
  L vis;
  for (int64_t p : L{1, 5, 2, 4, 0, 6, 3})
    if (p != 4) vis.push_back(p);
  EXPECT_EQ(vis, (L{1, 5, 2, 0, 6, 3}));
  // No drag, or no buttons: the slot is 0; indexes out of range change nothing.
  h->railDrag = -1;
  EXPECT_EQ(h->railDropSlot(5), 0);
  h->railDrag = 2;
  EXPECT_EQ(h->railDropSlot(0), 0);
  EXPECT_EQ(moveVisiblePanel(L{9, 3}, 0, 7, all), (L{3, 0, 1, 2, 4, 5, 6}));
  EXPECT_EQ(moveVisiblePanel(L{}, -1, 0, all), (L{0, 1, 2, 4, 5, 6, 3}));
}

struct RailView : ::testing::Test {
  Workbench w;
  std::string root = w.openWorkspace();
  bool sessionWritten() {
    for (const auto& e : std::filesystem::directory_iterator(w.h.configDir()))
      if (e.path().filename().string().starts_with("session-")) return true;
    return false;
  }
  void forgetSession() {
    for (const auto& e : std::filesystem::directory_iterator(w.h.configDir()))
      if (e.path().filename().string().starts_with("session-")) std::filesystem::remove(e.path());
  }
  // Presses the button and moves the pointer by each step in turn (frames between).
  void dragBy(const char* button, std::initializer_list<float> steps) {
    const kit::Point at = w.frames.center(button);
    w.frames.press(at).frame();
    for (float dy : steps) w.frames.move({at.x, at.y + dy}).frame();
  }
  void release(const char* button, float dy) {
    const kit::Point at = w.frames.center(button);
    w.frames.release({at.x, at.y + dy}).frame();
    w.frames.settle();
    w.h.drain();
  }
};

TEST_F(RailView, ASlightDragStillTogglesARealOneDoesNot) {
  // 5 is past the kit's drag threshold but short of a real drag.
  const kit::Point at = w.frames.center("test");
  w.frames.press(at).frame();
  w.frames.move({at.x, at.y + 5}).frame();
  EXPECT_EQ(w->railDrag, 2);
  w.frames.release({at.x, at.y + 5}).frame();
  w.frames.settle();
  w.h.drain();
  EXPECT_EQ(w->railDrag, -1);
  EXPECT_TRUE(w->panel);
  EXPECT_EQ(w->panelTab, 5);
  EXPECT_FALSE(w->railSkipClick);

  w.frames.press(at).frame();
  w.frames.move({at.x, at.y + 8}).frame();
  w.frames.release({at.x, at.y + 8}).frame();
  w.frames.settle();
  EXPECT_TRUE(w->panel);  // not toggled off
  EXPECT_FALSE(w->railSkipClick);
  EXPECT_EQ(w->panelOrder, normalizePanelOrder({}));
  // The next plain click is not swallowed.
  w.frames.click(at);
  w.frames.settle();
  EXPECT_FALSE(w->panel);
}

TEST_F(RailView, TheGhostAndTheInsertionLine) {
  const kit::Rect col = *w.frames.rect("pages");
  const kit::Color accent = w->th.accent;
  auto feedback = [&] {
    std::vector<kit::Rect> out;
    for (const PaintOp& op : w.frames.painter.of(PaintOp::Kind::FillRect))
      if (op.color == accent.withAlpha(0.12) || op.color == accent) out.push_back(op.rect);
    return out;
  };
  // The test button (third of five) up by 40: the ghost follows, the line stands above slot 1.
  dragBy("test", {-20, -40});
  EXPECT_EQ(feedback(), (std::vector<kit::Rect>{{col.x + (col.w - 30) / 2, col.y + 70 - 40, 30, 30},
                                                {col.x + 3, col.y + 35 * 0.5f - 1, col.w - 6, 2}}));
  // Back near its place: a ghost but no line; within 4 of it, nothing.
  w.frames.move({w.frames.center("test").x, w.frames.center("test").y - 6}).frame();
  EXPECT_EQ(feedback().size(), 1u);
  w.frames.move({w.frames.center("test").x, w.frames.center("test").y - 3}).frame();
  EXPECT_TRUE(feedback().empty());
  release("test", -3);  // back within 8 of its place: a click, which opens the test page
  EXPECT_EQ(w->panelTab, 5);
  // The run button (first) down by 40: the line below slot 1.
  dragBy("output", {20, 40});
  EXPECT_EQ(feedback(), (std::vector<kit::Rect>{{col.x + (col.w - 30) / 2, col.y + 40, 30, 30},
                                                {col.x + 3, col.y + 35 * 1.5f - 1, col.w - 6, 2}}));
  forgetSession();
  release("output", 40);
  EXPECT_TRUE(feedback().empty());
  EXPECT_EQ(w->panelOrder, (L{1, 0, 2, 4, 5, 6, 3}));
  EXPECT_TRUE(sessionWritten());
  EXPECT_EQ(loadSession(root)->panelOrder, w->panelOrder);
  EXPECT_EQ(w->panelTab, 5);  // a real drag is no click
  EXPECT_TRUE(w->panel);
}

TEST_F(RailView, AShortDragSavesNoOrder) {
  forgetSession();
  dragBy("output", {10, 17});
  release("output", 17);
  EXPECT_EQ(w->panelOrder, normalizePanelOrder({}));
  EXPECT_FALSE(sessionWritten());
}

TEST_F(RailView, TogglePanelPageClosesSwitchesAndSaves) {
  w->panelH = 50;
  w->togglePanelPage(1);
  EXPECT_TRUE(w->panel);
  EXPECT_EQ(w->panelTab, 1);
  EXPECT_EQ(w->panelH, 168);
  EXPECT_GE(w.h.drain(), 1);  // a redraw
  w->panelH = 300;
  w->togglePanelPage(6);
  EXPECT_TRUE(w->panel);
  EXPECT_EQ(w->panelTab, 6);
  EXPECT_EQ(w->panelH, 300);
  auto saved = loadSession(root);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->panelTab, 6);
  EXPECT_TRUE(saved->panel);
  w->togglePanelPage(6);
  EXPECT_FALSE(w->panel);
  EXPECT_FALSE(loadSession(root)->panel);
  w.h.drain();
  EXPECT_FALSE(w->wantFocus);
  w.h.advance(std::chrono::milliseconds(120));  // the editor takes the keyboard back
  EXPECT_TRUE(w->wantFocus);
  // Through the buttons: the lit one closes, another switches.
  w.frames.click(w.frames.center("warning"));
  w.frames.settle();
  EXPECT_TRUE(w->panel);
  w.frames.click(w.frames.center("terminal"));
  w.frames.settle();
  EXPECT_EQ(w->panelTab, 3);
  EXPECT_TRUE(w->panel);
  w.frames.click(w.frames.center("terminal"));
  w.frames.settle();
  EXPECT_FALSE(w->panel);
}

TEST_F(RailView, TheBusyDotWhileTestsRun) {
  EXPECT_FALSE(w.frames.rect("busy").has_value());
  w->test.running = true;
  w.redraw();
  const auto dot = w.frames.rect("busy");
  ASSERT_TRUE(dot.has_value());
  const kit::Rect b = *w.frames.rect("test");
  EXPECT_EQ(*dot, (kit::Rect{b.x + 21, b.y + 4, 5, 5}));
  bool filled = false;
  for (const PaintOp& op : w.frames.painter.of(PaintOp::Kind::FillRect))
    filled |= op.rect == *dot && op.color == w->th.warning;
  EXPECT_TRUE(filled);
  w->test.running = false;
  w.redraw();
  EXPECT_FALSE(w.frames.rect("busy").has_value());
  // The run and coverage pages have their own flags; the others never show one.
  w->running = true;
  w->cover.running = true;
  EXPECT_TRUE(w->panelPageBusy(0));
  EXPECT_TRUE(w->panelPageBusy(6));
  EXPECT_FALSE(w->panelPageBusy(1));
  EXPECT_FALSE(w->panelPageBusy(5));
}

}  // namespace
}  // namespace kestrava::app
