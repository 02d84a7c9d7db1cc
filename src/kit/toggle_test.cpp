// Switches and check boxes bound to a bool.
#include <gtest/gtest.h>

#include "kit/frame.h"
#include "kit/testing/harness.h"

namespace kestrava::kit {
namespace {

using testing::Harness;
using K = testing::PaintOp::Kind;

TEST(Toggle, ClicksAndKeysFlipTheValueAndReportItOnce) {
  for (bool box : {false, true}) {
    bool on = false, disabled = false;
    int changes = 0;
    Harness h([&](Frame& f) {
      auto e = box ? f.key("c").checkBox(on, "Wrap lines") : f.key("c").toggle(on);
      e.disabled(disabled);
      if (e.changed()) changes++;
    });
    h.frame();
    h.click(h.center("c"));
    EXPECT_TRUE(on) << box;
    EXPECT_EQ(changes, 1) << box;
    // This redraw runs the view again without input; the count staying at 1 shows that changed()
    // holds only in the frame of the flip.
    h.window.services().redraw();
    h.frame();
    EXPECT_EQ(changes, 1) << box;
    h.key(Key::Space).keyUp(Key::Space).frame();  // focused by the click
    EXPECT_FALSE(on) << box;
    h.key(Key::Enter).frame();
    EXPECT_TRUE(on) << box;
    EXPECT_EQ(changes, 3) << box;
    disabled = true;
    h.window.services().redraw();
    // Has to run before the click: the view calls disabled() after the control was built, and flip
    // reads the flag kept in the element's state.
    h.frame();
    h.click(h.center("c"));
    EXPECT_TRUE(on) << box;
  }
}

TEST(Toggle, PaintsItsState) {
  bool on = false;
  Harness h([&](Frame& f) {
    f.key("t").toggle(on);
    f.key("c").checkBox(on, "Label");
  });
  const Theme th = DarkTheme();
  h.frame();
  auto fills = h.painter.of(K::FillRect);
  // The switch alone gives two fills, its track and then its knob, so indices 0 and 1 below are
  // theirs.
  ASSERT_GE(fills.size(), 2u);
  EXPECT_EQ(fills[0].color, th.border);  // the switch's track, off
  EXPECT_TRUE(h.painter.of(K::StrokePath).empty());
  on = true;
  h.window.services().redraw();
  h.frame();
  fills = h.painter.of(K::FillRect);
  // Off, the knob sits at left 3; on, at 19, which is the track's 36 less the knob's 14 and the
  // same margin of 3.
  EXPECT_EQ(fills[0].color, th.accent);
  EXPECT_EQ(fills[1].rect.x, 19);                     // the knob on the right
  EXPECT_EQ(h.painter.of(K::StrokePath).size(), 1u);  // the tick
  EXPECT_EQ(h.painter.of(K::DrawLine).size(), 1u);    // the label
}

}  // namespace
}  // namespace kestrava::kit
