// Animated numbers and colours: start, middle and end, and no frame once settled.
#include <gtest/gtest.h>

#include "kit/frame.h"
#include "kit/testing/harness.h"

namespace kestrava::kit {
namespace {

using std::chrono::milliseconds;
using testing::Harness;

TEST(Animate, MovesToTheTargetThenStops) {
  float target = 0, seen = -1, eased = -1;
  Harness h([&](Frame& f) {
    auto e = f.key("e").box();
    seen = e.animate("x", target, milliseconds(100), Easing::Linear);
    eased = e.animate("y", target, milliseconds(100), Easing::EaseOut);
  });
  h.frame();
  EXPECT_EQ(seen, 0);  // the first build is on the target
  EXPECT_FALSE(h.window.nextDeadline());
  target = 10;
  h.window.services().redraw();
  h.frame();
  EXPECT_EQ(seen, 0);
  ASSERT_TRUE(h.window.nextDeadline());
  h.advance(milliseconds(50));
  h.frame();
  EXPECT_FLOAT_EQ(seen, 5);
  EXPECT_FLOAT_EQ(eased, 10 * (1 - 0.125f));
  h.advance(milliseconds(50));
  h.frame();
  EXPECT_EQ(seen, 10);
  EXPECT_EQ(eased, 10);
  EXPECT_FALSE(h.window.nextDeadline());
  EXPECT_EQ(h.settle(), 0);  // no frame after settling
  target = 4;                // a new target starts from where the value is
  h.window.services().redraw();
  h.frame();
  h.advance(milliseconds(50));
  h.frame();
  EXPECT_FLOAT_EQ(seen, 7);
}

TEST(Animate, ColoursMovePerChannelAndFadeInWithTheTargetsColour) {
  Color target{0, 0, 0, 0}, seen;
  Harness h(
      [&](Frame& f) { seen = f.key("e").box().animate("bg", target, milliseconds(100), Easing::Linear); });
  h.frame();
  target = Color{200, 100, 50, 255};
  h.window.services().redraw();
  h.frame();
  h.advance(milliseconds(50));
  h.frame();
  EXPECT_EQ(seen, (Color{200, 100, 50, 128}));  // only the alpha moves: no fade through black
  h.advance(milliseconds(50));
  h.frame();
  EXPECT_EQ(seen, target);
  target = Color{0, 200, 50, 255};
  h.window.services().redraw();
  h.frame();
  h.advance(milliseconds(50));
  h.frame();
  EXPECT_EQ(seen, (Color{100, 150, 50, 255}));
}

}  // namespace
}  // namespace kestrava::kit
