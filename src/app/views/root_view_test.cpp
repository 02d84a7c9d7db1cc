/*
 * Drives a whole window through a scripted fixture and checks what the view built by looking up
 * element rectangles by key. It covers the pass after a large size change, the layout around the
 * editor, and the recent list on the welcome view. Every test makes its own Workbench, then
 * changes the app's fields directly or through simulated clicks and drags. A field set directly
 * shows in the rectangles only after a redraw, and posted work takes effect only once it is
 * drained or settled.
 */
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "app/views/workbench_fixture.h"
#include "settings/recent.h"

namespace kestrava::app {
namespace {

using testing::Workbench;

TEST(RootView, ASizeJumpBuildsOnlyTheBackgroundAndAsksForAFrame) {
  struct Case {
    const char* name;
    kit::Size last, now;
    bool jump;
  };
  // The limits are 1.2 and 0.83 on each axis, so 847 / 700 = 1.21 jumps while 1190 / 1000 = 1.19
  // does not. A stored width of 0 returns early, as on the first call. A stored height of 0
  // divides to infinity, which jumps, while 0 / 0 is not a number and fails every comparison.
  const Case cases[] = {
      {"first call", {0, 0}, {720, 480}, false},
      {"1.19 wide", {1000, 700}, {1190, 700}, false},
      {"1.21 wide", {1000, 700}, {1210, 700}, true},
      {"0.83 wide", {1000, 700}, {830, 700}, false},
      {"0.82 wide", {1000, 700}, {820, 700}, true},
      {"1.21 high", {1000, 700}, {1000, 847}, true},
      {"0.82 high", {1000, 700}, {1000, 574}, true},
      {"stored height 0", {1000, 0}, {1000, 700}, true},
      {"0 / 0", {1000, 0}, {1000, 0}, false},
      {"720 x 480 to 1920 x 1080", {720, 480}, {1920, 1080}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Workbench w(c.now);
    // Replaces the size kept from the fixture's own first pass, so the next pass compares last
    // with now without a real resize.
    w->lastSize = c.last;
    w.redraw();
    EXPECT_EQ(w.frames.rect("jump").has_value(), c.jump);
    EXPECT_EQ(w.frames.rect("root").has_value(), !c.jump);
    EXPECT_EQ(w->lastSize, c.now);
    if (!c.jump) continue;
    // One filled rectangle is the background of the "jump" box; a second would mean that more of
    // the window had been built.
    EXPECT_EQ(w.frames.painter.of(kit::testing::PaintOp::Kind::FillRect).size(), 1u);
    // The frame asked for builds the whole window at the stored size.
    ASSERT_TRUE(w.frames.window.pending(w.frames.clock.Now()));
    // view stored the new size before it returned early, so this pass compares the size with
    // itself, a ratio of 1, and cannot jump again.
    w.frames.frame();
    EXPECT_TRUE(w.frames.rect("root").has_value());
  }
}

TEST(RootView, TheFocusedEditorKeepsTheKeyboardOverASizeJump) {
  Workbench w({720, 480});
  const std::string root = w.openWorkspace();
  std::ofstream(root + "/a.go") << "package a\n";
  auto d = w->loadDoc(root + "/a.go").value();
  w.redraw();
  w.frames.settle();
  ASSERT_TRUE(d->st.ed().focused);
  // 1920 / 720 is about 2.67, so the next frame leaves the editor out. view sets refocus on the
  // editor before that, which is how it gets the keyboard back once it is built again.
  w.frames.resize({1920, 1080});
  w.frames.frame();
  ASSERT_TRUE(w.frames.rect("jump").has_value());
  w.frames.settle();
  EXPECT_TRUE(d->st.ed().focused);
}

TEST(RootView, WelcomeWithoutAWorkspaceAndTheLayoutWithOne) {
  Workbench w;
  EXPECT_TRUE(w.frames.rect("welcome").has_value());
  EXPECT_FALSE(w.frames.rect("workspace").has_value());
  EXPECT_TRUE(w.shows("Kestrava"));
  EXPECT_TRUE(w.shows("或按 Ctrl+O"));
  w.openWorkspace();
  EXPECT_FALSE(w.frames.rect("welcome").has_value());
  ASSERT_TRUE(w.frames.rect("workspace").has_value());
  // Rail and column 6 apart, the sidebar at its width, the 6-pixel splitter, the panel.
  const kit::Rect rail = *w.frames.rect("rail"), side = *w.frames.rect("sidebar");
  const kit::Rect split = *w.frames.rect("splitter"), main = *w.frames.rect("mainPanel");
  EXPECT_EQ(rail.x, 8);
  EXPECT_EQ(rail.w, 40);
  // With the default window 1000 wide, the rail covers 8 to 48, the sidebar 54 to 304, the
  // splitter 304 to 310 and the main panel 310 to 992. Only the rail has a gap after it; the other
  // edges touch.
  EXPECT_EQ(side.x, rail.right() + 6);
  EXPECT_EQ(side.w, 250);
  EXPECT_EQ(split.x, side.right());
  EXPECT_EQ(split.w, 6);
  EXPECT_EQ(main.x, split.right());
  EXPECT_EQ(main.right(), 1000 - 8);
  // The title bar takes the first 32 pixels, and the workspace row adds a top padding of 6.
  EXPECT_EQ(rail.y, 32 + 6);
}

TEST(RootView, ClosedPanelLeavesASixPixelGap) {
  Workbench w;
  w.openWorkspace();
  const auto gap = w.frames.rect("panelGap");
  ASSERT_TRUE(gap.has_value());
  EXPECT_EQ(gap->h, 6);
  // The spacer starts right at the main panel's lower edge, so its 6 pixels are the whole distance
  // to the card.
  EXPECT_EQ(gap->y, w.frames.rect("mainPanel")->bottom());
  w->panel = true;
  w.redraw();
  // An open panel has its own splitter in that place, and the spacer is not built.
  EXPECT_FALSE(w.frames.rect("panelGap").has_value());
}

TEST(RootView, RailButtonsHideTheLitPageAndShowTheOther) {
  Workbench w;
  w.openWorkspace();
  struct Step {
    const char* press;
    bool sidebarOn;
    int64_t kind;
  };
  // Each step starts from the state the one before left, so their order matters. Pressing the lit
  // button hides the sidebar but keeps panelKind, which is why the second "folder" brings page 0
  // back.
  for (const Step& s : {Step{"folder", false, 0}, Step{"folder", true, 0}, Step{"outline", true, 1},
                        Step{"outline", false, 1}, Step{"folder", true, 0}}) {
    w.frames.click(w.frames.center(s.press));
    w.frames.settle();
    EXPECT_EQ(w->sidebarOn, s.sidebarOn) << s.press;
    EXPECT_EQ(w->panelKind, s.kind) << s.press;
    EXPECT_EQ(w.frames.rect("sidebar").has_value(), s.sidebarOn) << s.press;
  }
}

TEST(RootView, TheSplitterStopsAt190AndAt420FromTheRight) {
  struct Case {
    float dx, want;
  };
  // The sidebar starts at 250: 250 - 500 is raised to 190, 250 + 900 is cut to 580, and 250 + 40 =
  // 290 is within both limits.
  for (const Case& c : {Case{-500, 190}, Case{+900, 1000 - 420}, Case{40, 290}}) {
    Workbench w;
    w.openWorkspace();
    const kit::Point from = w.frames.center("splitter");
    w.frames.press(from).frame();
    // The offset counts from the press and is added to the width held at the start of the drag.
    // Moves to 10, 20, 30 and 40 therefore end at 290; adding each one to the current width would
    // give 350.
    for (int i = 1; i <= 4; i++) w.frames.move({from.x + c.dx * float(i) / 4, from.y}).frame();
    EXPECT_TRUE(w->splitHeld);
    EXPECT_EQ(w->sidebar, c.want) << c.dx;
    w.frames.release({from.x + c.dx, from.y}).frame();
    // The sidebar is built before the splitter updates its width, so the rectangle can be one pass
    // behind the field.
    w.frames.frame();
    EXPECT_FALSE(w->splitHeld);
    EXPECT_EQ(w->splitDrag, kit::Point{});
    EXPECT_EQ(w->sidebar, c.want);
    EXPECT_EQ(w.frames.rect("sidebar")->w, c.want);
  }
}

TEST(RootView, ToggleSidebarAndToggleMinimapFlipAndRedraw) {
  Workbench w;
  w.openWorkspace();
  // Clears what opening the workspace posted, so the counts below start from nothing.
  w.h.drain();
  const auto before = w.frames.rect("mainPanel");
  w->ToggleMinimap();
  EXPECT_FALSE(w->minimapOn);
  EXPECT_GE(w.h.drain(), 1);  // the workspace's git refresh and server start may post as well
  w.redraw();
  // The minimap is drawn inside the main panel, so hiding it must not move the panel's edges.
  EXPECT_EQ(w.frames.rect("mainPanel"), before);
  w->ToggleSidebar();
  EXPECT_FALSE(w->sidebarOn);
  EXPECT_GE(w.h.drain(), 1);
  w.redraw();
  EXPECT_FALSE(w.frames.rect("sidebar").has_value());
  w->ToggleSidebar();
  w->ToggleMinimap();
  EXPECT_TRUE(w->sidebarOn);
  EXPECT_TRUE(w->minimapOn);
}

TEST(WelcomeView, RecentWorkspacesAreListedAndOneClickOpensIt) {
  Workbench w;
  EXPECT_FALSE(w.frames.rect("recent").has_value());
  EXPECT_FALSE(w.shows("最近打开"));
  const std::string a = w.h.home() + "/甲", b = w.h.home() + "/乙";
  for (const auto& p : {a, b}) {
    std::filesystem::create_directories(p);
    settings::addRecent(p);
  }
  // Entries recorded after the window was first drawn appear on the next pass.
  w.redraw();
  EXPECT_TRUE(w.shows("最近打开"));
  EXPECT_TRUE(w.button("乙 " + b));
  // Each row is keyed by the folder's full path, which is also how the click below finds it.
  ASSERT_TRUE(w.frames.rect(b).has_value());
  EXPECT_EQ(w.frames.rect("recent")->w, 360);
  w.frames.click(w.frames.center(a));
  EXPECT_EQ(w->root, "");  // after the frame
  w.h.drain();
  EXPECT_EQ(w->root, a);
}

}  // namespace
}  // namespace kestrava::app
