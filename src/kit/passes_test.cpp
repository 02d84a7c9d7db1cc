// View passes, event reporting and kept state.
#include <gtest/gtest.h>

#include "kit/frame.h"
#include "kit/testing/harness.h"

namespace kestrava::kit {
namespace {

using testing::Harness;

// The button is built but never asked whether it was clicked, and there is no input, so nothing
// calls for a second pass.
TEST(Passes, AFrameWithoutEventsRunsOnePass) {
  int calls = 0;
  Harness h([&](Frame& f) {
    calls++;
    f.key("b").button([&] { f.text("ok"); });
  });
  h.frame();
  EXPECT_EQ(h.passes(), 1);
  EXPECT_EQ(calls, 1);
}

// The click is reported in pass 0 and causes pass 1, where clicked() is false again; hence two
// passes but a single entry.
TEST(Passes, AClickCausesOneMorePassAndIsReportedOnce) {
  std::vector<int> clickedInPass;
  Harness h([&](Frame& f) {
    if (f.key("b").button([&] { f.text("ok"); }).size(50, 20).clicked()) clickedInPass.push_back(f.pass());
  });
  h.frame();
  h.click(h.center("b"));
  EXPECT_EQ(h.passes(), 2);
  EXPECT_EQ(clickedInPass, std::vector<int>{0});
  h.window.services().redraw();
  h.frame();
  EXPECT_EQ(clickedInPass.size(), 1u);  // not reported again in a later frame
}

// The second half presses and releases on the button, which shows that the abandoned press leaves
// nothing behind that would block a later click.
TEST(Passes, AReleaseOutsideThePressedElementIsNoClick) {
  int clicks = 0;
  Harness h([&](Frame& f) {
    if (f.key("b").button([] {}).size(50, 20).clicked()) clicks++;
  });
  h.frame();
  h.press(h.center("b")).frame();
  h.move({300, 300}).release({300, 300}).frame();
  EXPECT_EQ(clicks, 0);
  h.press(h.center("b")).frame();
  h.release(h.center("b")).frame();
  EXPECT_EQ(clicks, 1);
}

TEST(Passes, NeverMoreThanThreePasses) {
  // Each pass asks for a different event, so every pass reports one.
  std::vector<int> passes;
  Harness h([&](Frame& f) {
    passes.push_back(f.pass());
    auto b = f.key("b").button([] {}).size(50, 20);
    auto other = f.key("other").box().size(50, 20);
    if (f.pass() == 0) b.clicked();
    if (f.pass() == 1) f.shortcut({ModCtrl, Key::S});
    if (f.pass() >= 2) other.pressedOutside();
  });
  h.frame();
  // Forgets the pass of the first frame, so that the list holds just the passes of the frame under
  // test.
  passes.clear();
  // One batch of input feeds all three questions: the shortcut, the click on b, and the press on
  // b, which lies outside the other box.
  h.key(Key::S, ModCtrl).press(h.center("b")).release(h.center("b"));
  h.frame();
  EXPECT_EQ(h.passes(), 3);
  EXPECT_EQ(passes, (std::vector<int>{0, 1, 2}));
}

TEST(Passes, ADragStepIsReportedOnceAndTheDragLastsUntilRelease) {
  Point acc;
  std::vector<bool> dragging;
  Harness h(
      [&](Frame& f) { dragging.push_back(f.key("d").box().size(100, 100).dragged(Axis::Horizontal, &acc)); });
  h.frame();
  h.press({10, 10}).frame();
  dragging.clear();
  // From the press at x 10 to x 25 is 15; the vertical movement is dropped. Both moves arrive in
  // one frame, and the second pass sees the drag still held without adding the step again, so the
  // sum stays 15.
  h.move({20, 15}).move({25, 30}).frame();
  EXPECT_EQ(h.passes(), 2);
  EXPECT_EQ(dragging, (std::vector<bool>{true, true}));
  EXPECT_EQ(acc, (Point{15, 0}));  // one axis only, accumulated over the frame
  h.window.services().redraw();
  dragging.clear();
  h.frame();
  EXPECT_EQ(dragging, std::vector<bool>{true});  // still held
  EXPECT_EQ(acc, (Point{15, 0}));
  h.release({25, 30}).frame();
  EXPECT_FALSE(dragging.back());
}

// The counter stores 0 in the first frame and 1 in the second. One frame that does not build the
// element is enough to drop its state, so counting starts again at 0.
TEST(KeptState, SurvivesFramesAndIsDroppedWhenNotBuilt) {
  bool show = true;
  int seen = -1;
  Harness h([&](Frame& f) {
    if (!show) return;
    int& n = f.key("counter").box().state<int>();
    seen = n++;
  });
  h.frame();
  h.window.services().redraw();
  h.frame();
  EXPECT_EQ(seen, 1);
  show = false;
  h.window.services().redraw();
  h.frame();
  show = true;
  h.window.services().redraw();
  h.frame();
  EXPECT_EQ(seen, 0);  // a fresh state after a frame without the element
}

// Matching by position would give a, now second, the text of b. The text is written only into an
// empty state, so such a mix-up would stay visible.
TEST(KeptState, KeyedChildrenKeepTheirStateWhenReordered) {
  std::vector<std::string> order = {"a", "b", "c"};
  std::map<std::string, std::string> got;
  Harness h([&](Frame& f) {
    f.column([&] {
      for (auto& k : order) {
        std::string& s = f.key(k).box().state<std::string>();
        if (s.empty()) s = "state of " + k;
        got[k] = s;
      }
    });
  });
  h.frame();
  order = {"c", "a", "b"};
  got.clear();
  h.window.services().redraw();
  h.frame();
  EXPECT_EQ(got["a"], "state of a");
  EXPECT_EQ(got["c"], "state of c");
}

TEST(KeptState, PositionalChildrenFollowTheirPosition) {
  std::vector<int> vals;
  int round = 0;
  Harness h([&](Frame& f) {
    f.column([&] {
      for (int i = 0; i < 2; i++) {
        int& s = f.box().state<int>();
        // Values are written in the first round only, so the 10 and 11 read in the second must
        // come from kept state.
        if (round == 0) s = 10 + i;
        vals.push_back(s);
      }
    });
  });
  h.frame();
  round = 1;
  vals.clear();
  h.window.services().redraw();
  h.frame();
  EXPECT_EQ(vals, (std::vector<int>{10, 11}));
}

// If key 0 and position 0 shared a slot, a and b would be the same int and b would read 1 instead
// of its initial 0.
TEST(KeptState, IntegerKeysAreDistinctFromPositions) {
  std::vector<int> vals;
  Harness h([&](Frame& f) {
    f.column([&] {
      int& a = f.box().state<int>();  // position 0
      int& b = f.key(int64_t(0)).box().state<int>();
      a = 1;
      vals.push_back(b);
    });
  });
  h.frame();
  EXPECT_EQ(vals, std::vector<int>{0});
}

TEST(PaintOnly, RequestFrameRepaintsWithoutAViewPass) {
  int views = 0, draws = 0;
  Harness h([&](Frame& f) {
    views++;
    f.custom().size(10, 10).draw([&](Painter& p, Rect) {
      draws++;
      // The first two draws ask for another frame and the third does not, which gives two
      // paint-only frames and then none, all with the callback from the single view pass.
      if (draws < 3) p.requestFrame();
    });
  });
  h.frame();
  EXPECT_EQ(h.frame(), FrameKind::PaintOnly);
  EXPECT_EQ(h.frame(), FrameKind::PaintOnly);
  EXPECT_EQ(h.frame(), FrameKind::None);
  EXPECT_EQ(views, 1);
  EXPECT_EQ(draws, 3);
}

// The request counts from the time of the frame that made it, so nothing is due until the clock
// has moved on by the full 500 ms.
TEST(PaintOnly, RepaintAfterWaitsForItsTime) {
  int draws = 0;
  Harness h([&](Frame& f) {
    f.custom().size(10, 10).draw([&](Painter& p, Rect) {
      draws++;
      p.requestRepaintAfter(std::chrono::milliseconds(500));
    });
  });
  h.frame();
  EXPECT_EQ(h.frame(), FrameKind::None);
  ASSERT_TRUE(h.window.nextDeadline());
  h.advance(std::chrono::milliseconds(500));
  EXPECT_EQ(h.frame(), FrameKind::PaintOnly);
  EXPECT_EQ(draws, 2);
}

TEST(Services, RedrawAtRunsAFrameAtItsTime) {
  int views = 0;
  Harness h([&](Frame& f) {
    views++;
    // Only the first view books a redraw, so exactly one more frame follows. Unlike a painter's
    // request, this one runs the view again, so the frame is full.
    if (views == 1) f.services().redrawAt(f.time() + std::chrono::seconds(1));
  });
  h.frame();
  EXPECT_EQ(h.frame(), FrameKind::None);
  h.advance(std::chrono::seconds(1));
  EXPECT_EQ(h.frame(), FrameKind::Full);
  EXPECT_EQ(views, 2);
}

// Two handles from one window are equal, while windows built from the same kind of view and the
// same shaper still differ.
TEST(Services, HandlesCompareByWindow) {
  testing::FakeShaper s;
  Window a([](Frame&) {}, s), b([](Frame&) {}, s);
  EXPECT_EQ(a.services(), a.services());
  EXPECT_FALSE(a.services() == b.services());
  Services none;
  none.redraw();  // a handle without a window does nothing
  EXPECT_FALSE(none.valid());
}

}  // namespace
}  // namespace kestrava::kit
