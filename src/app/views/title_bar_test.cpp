/*
 * Drives a whole workbench with simulated presses, moves and releases, and checks the title bar by
 * its laid-out rectangles, painted shapes and recorded window calls. The menu tests put four small
 * menus in the app's menu cache and copy the labels' rectangles out after a pass, so that a later
 * press can aim at them. An action changes the state first and the layout follows in a later pass,
 * so a settle or redraw comes before a check of what is shown. The last tests cover the caption
 * buttons, the bar's empty part and the window's edge bands.
 */
#include <gtest/gtest.h>

#include "app/views/title_bar.h"
#include "app/views/workbench_fixture.h"
#include "kit/testing/menu_items.h"
#include "look/colors.h"

namespace kestrava::app {
namespace {

using kit::testing::Item;
using kit::testing::PaintOp;
using testing::Workbench;

// Four menus of two items each: "<menu> 1", "<menu> 2".
std::vector<kit::AppMenuItem> fourMenus() {
  std::vector<kit::AppMenuItem> bar;
  for (const char* m : {"文件", "编辑", "运行", "视图"})
    bar.push_back(kit::testing::Menu(m, {Item(std::string(m) + " 1", ""), Item(std::string(m) + " 2", "")}));
  return bar;
}

// The menu-bar buttons' rectangles of the last pass.
struct MenuBench : Workbench {
  std::vector<kit::Rect> labels;
  MenuBench() {
    h->menuCache = fourMenus();
    // Copies the rectangles while the menu bar is open; once it closes, labels keeps the last
    // ones. A pass that builds the buttons for the first time has no earlier layout to report, so
    // a test needs one more pass before it uses labels.
    afterView = [this] {
      if (!h->menuOpen) return;
      labels.clear();
      for (const menuHit& m : h->menuHits) labels.push_back(m.btn.lastRect());
    };
  }
  kit::Point centre(kit::Rect r) const { return {r.x + r.w / 2, r.y + r.h / 2}; }
};

// The hamburger's bars: 12 by 1.5 rectangles.
std::vector<PaintOp> bars(const Workbench& w) {
  std::vector<PaintOp> out;
  // The size alone picks the bars out of everything painted. Comparing floats exactly is fine
  // here, as 12 and 1.5 have exact binary forms.
  for (const PaintOp& op : w.frames.painter.of(PaintOp::Kind::FillRect))
    if (op.rect.w == 12 && op.rect.h == 1.5f) out.push_back(op);
  return out;
}

TEST(TitleBar, TheTitleIsTheWorkspaceNameOrKestrava) {
  Workbench w;
  EXPECT_EQ(w.texts().front(), "Kestrava");  // the bar comes first
  w.openWorkspace("工作区🚀");
  EXPECT_EQ(w.texts().front(), "工作区🚀");
  EXPECT_FALSE(w.shows("Kestrava"));
}

TEST(TitleBar, HamburgerBarsAndTheirColour) {
  Workbench w;
  const kit::Rect ham = *w.frames.rect("hamburger");
  auto b = bars(w);
  ASSERT_EQ(b.size(), 3u);
  // The drawing loop counts from -1 to 1, so bar i here is its step i - 1: the tops lie 5.25
  // above, 0.75 above and 3.75 below the button's middle.
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(b[size_t(i)].rect.x, ham.x + ham.w / 2 - 6);
    EXPECT_EQ(b[size_t(i)].rect.y, ham.y + ham.h / 2 + 4.5f * float(i - 1) - 0.75f);
    EXPECT_EQ(b[size_t(i)].color, w->th.text);
  }
  w.frames.click(w.frames.center("hamburger"));
  w.frames.settle();
  EXPECT_TRUE(w->menuOpen);
  for (const PaintOp& op : bars(w)) EXPECT_EQ(op.color, w->th.accent);
  w.frames.click(w.frames.center("hamburger"));
  w.frames.settle();
  EXPECT_FALSE(w->menuOpen);
  EXPECT_TRUE(w.frames.rect("title").has_value());
}

TEST(TitleBar, PressingTheThirdLabelOpensItsMenuUnderIt) {
  MenuBench w;
  w.frames.click(w.frames.center("hamburger"));
  w.redraw();  // the labels' rectangles are those of the last layout
  ASSERT_EQ(w.labels.size(), 4u);
  EXPECT_TRUE(w.button("运行"));
  EXPECT_FALSE(w.frames.rect("title").has_value());
  // A copy, because each pass with the menu open fills labels anew.
  const kit::Rect third = w.labels[2];
  w.frames.move(w.centre(third)).frame();
  w.frames.press(w.centre(third)).frame();
  ASSERT_TRUE(w->popOpen);  // on the press
  EXPECT_EQ(w->popRect, third);
  ASSERT_EQ(w->popEntries.size(), 2u);
  EXPECT_EQ(w->popEntries[0].label, "运行 1");
  // The release meets the pop-up that the press has just opened, and must not dismiss it.
  w.frames.release(w.centre(third)).frame();
  w.frames.settle();
  EXPECT_TRUE(w->popOpen);
  EXPECT_TRUE(w->menuOpen);
  const kit::Rect panel = *w.frames.rect("panel");
  EXPECT_EQ(panel.x, third.x);
  EXPECT_EQ(panel.y, third.bottom() + 2);
}

// With a menu open the pop-up's backdrop covers the labels: a press on another label (or
// on the open one) opens that menu, and its release leaves it open.
TEST(TitleBar, WithAMenuOpenPressingALabelOpensItsMenu) {
  MenuBench w;
  w.frames.click(w.frames.center("hamburger"));
  w.redraw();
  ASSERT_EQ(w.labels.size(), 4u);
  const std::vector<kit::Rect> labels = w.labels;
  const char* names[] = {"文件", "编辑", "运行", "视图"};
  // The first press opens a menu from none, the next two switch to a label on the left and on the
  // right, and the repeated 3 presses the label whose menu is already open.
  for (int i : {2, 0, 3, 3}) {
    SCOPED_TRACE(names[i]);
    w.frames.press(w.centre(labels[size_t(i)])).frame();
    w.frames.release(w.centre(labels[size_t(i)])).frame();
    w.frames.settle();
    EXPECT_TRUE(w->menuOpen);
    ASSERT_TRUE(w->popOpen);
    EXPECT_EQ(w->popRect, labels[size_t(i)]);
    EXPECT_EQ(w->popEntries[0].label, std::string(names[i]) + " 1");
  }
}

TEST(TitleBar, APressElsewhereClosesTheMenuBar) {
  MenuBench w;
  w.frames.click(w.frames.center("hamburger"));
  w.frames.settle();
  ASSERT_TRUE(w->menuOpen);
  // This point is far below the 32-pixel bar, so menuHitAt finds no label and the title bar closes
  // the menu.
  w.frames.click({500, 400});
  w.frames.settle();
  EXPECT_FALSE(w->menuOpen);
  EXPECT_FALSE(w->popOpen);
  EXPECT_TRUE(w.frames.rect("title").has_value());
}

TEST(TitleBar, TheLogoFollowsTheBackgroundAndItsSlotStaysWithoutOne) {
  auto picture = [] { return kit::Image(std::make_shared<kit::ImageData>(), {256, 256}, false); };
  const look::Logos logos{picture(), picture()};
  EXPECT_EQ(titleLogo(look::theme(false, ""), logos), logos.dark);
  EXPECT_EQ(titleLogo(look::theme(true, ""), logos), logos.light);
  kit::Theme grey = look::theme(false, "");
  grey.background = {128, 128, 128, 255};  // brightness 0.502
  EXPECT_EQ(titleLogo(grey, logos), logos.light);
  // One step darker gives 127 / 255 = 0.498, so the two greys pin the switch of logo to the half
  // between them.
  grey.background = {127, 127, 127, 255};
  EXPECT_EQ(titleLogo(grey, logos), logos.dark);
  EXPECT_TRUE(titleLogo(grey, look::Logos{}).empty());

  // No image decoder runs in this program, so no logo decoded: the slot stays 40 wide.
  ASSERT_TRUE(look::logos().dark.empty());
  Workbench w;
  // The bar's padding is 8 and its gap 4, which puts the hamburger at 52; a slot that shrank
  // without a picture would pull it to the left.
  EXPECT_EQ(w.frames.rect("logo")->x, 8);
  EXPECT_EQ(w.frames.rect("logo")->w, 40);
  EXPECT_EQ(w.frames.rect("hamburger")->x, 8 + 40 + 4);
  EXPECT_TRUE(w.frames.painter.of(PaintOp::Kind::Image).empty());
}

TEST(TitleBar, CaptionButtonsCallTheirWindowOperations) {
  Workbench w;
  struct Case {
    const char* key;
    const char* call;
  };
  for (const Case& c :
       {Case{"minimize", "minimize"}, Case{"maximize", "toggleMaximize"}, Case{"close", "close"}}) {
    const kit::Rect r = *w.frames.rect(c.key);
    EXPECT_EQ(r.w, 46);
    EXPECT_EQ(r.h, 32);
    w.frames.click(w.frames.center(c.key));
    w.frames.settle();
    ASSERT_FALSE(w.frameCalls().empty());
    EXPECT_EQ(w.frameCalls().back(), c.call);
  }
  // Three buttons of 46 fill the 138 that the bar keeps for them, so the first starts at 862 and
  // the last ends at the window's edge.
  EXPECT_EQ(w.frames.rect("close")->right(), 1000);
  EXPECT_EQ(w.frames.rect("minimize")->x, 1000 - 138);
  EXPECT_EQ(w.frameCalls().size(), 3u);
}

TEST(TitleBar, DraggingTheBarMovesTheWindowAndADoubleClickMaximises) {
  Workbench w;
  const kit::Point empty{600, 16};
  w.frames.press(empty).frame();
  // The drag lasts over several passes, yet one startMove is expected: the bar remembers that it
  // is moving and calls only on the pass where the drag begins.
  for (float dx : {2.f, 6.f, 12.f, 20.f}) w.frames.move({empty.x + dx, empty.y}).frame();
  w.frames.release({empty.x + 20, empty.y}).frame();
  EXPECT_EQ(w.frameCalls(), std::vector<std::string>{"startMove"});
  // A press that does not travel is no drag.
  w.frames.click(empty);
  EXPECT_EQ(w.frameCalls().size(), 1u);
  // The last argument is the click count, so this press is the second of a double click.
  w.frames.press(empty, kit::PrimaryButton, 2).frame();
  w.frames.release(empty).frame();
  EXPECT_EQ(w.frameCalls().back(), "toggleMaximize");
  // The maximised window shows the restore glyph and has no resize bands.
  w.frames.frame();
  EXPECT_FALSE(w.frames.rect("resizeLeft").has_value());
}

TEST(WindowFrame, EdgeBandsStartResizingFromTheirEdge) {
  Workbench w;
  struct Case {
    kit::Point at;
    const char* call;
  };
  // Each point lies inside a 4-pixel band and away from the corners. The top one is also over the
  // title bar, where the band has to win the press.
  for (const Case& c : {Case{{1, 300}, "startResize Left"}, Case{{998, 300}, "startResize Right"},
                        Case{{500, 1}, "startResize Top"}, Case{{500, 698}, "startResize Bottom"}}) {
    w.frames.press(c.at).frame();
    w.frames.release(c.at).frame();
    ASSERT_FALSE(w.frameCalls().empty());
    EXPECT_EQ(w.frameCalls().back(), c.call);
  }
  EXPECT_EQ(w.frames.rect("resizeLeft")->w, 4);
  EXPECT_EQ(w.frames.rect("resizeBottom")->h, 4);
}

}  // namespace
}  // namespace kestrava::app
