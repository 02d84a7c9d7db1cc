// Tooltips appear once the pointer has rested on their element for the theme's delay.
#include <gtest/gtest.h>

#include "kit/frame.h"
#include "kit/testing/harness.h"

namespace kestrava::kit {
namespace {

using std::chrono::milliseconds;
using testing::Harness;

TEST(Tooltip, ShownAfterTheDelayHiddenOnLeaveOrPress) {
  Harness h([](Frame& f) {
    f.key("b").button([&] { f.text("Run"); }).tooltip("Run the tests");
    f.key("other").box().size(100, 100);
  });
  h.frame();
  h.move(h.center("b")).frame();
  EXPECT_FALSE(h.rect("kit tooltip"));
  h.advance(milliseconds(599));
  h.frame();
  EXPECT_FALSE(h.rect("kit tooltip"));
  h.advance(milliseconds(1));
  EXPECT_EQ(h.frame(), FrameKind::Full);  // the delay's own frame, without input
  ASSERT_TRUE(h.rect("kit tooltip"));
  Rect b = *h.rect("b"), tip = *h.rect("kit tooltip");
  EXPECT_EQ(tip.y, b.bottom());
  EXPECT_TRUE(h.hovered("b"));  // the tip does not take the hover
  h.press(h.center("b")).frame();
  EXPECT_FALSE(h.rect("kit tooltip"));
  h.release(h.center("b")).frame();
  h.move(h.center("b")).frame();
  h.advance(milliseconds(600));
  h.frame();
  EXPECT_TRUE(h.rect("kit tooltip"));
  h.move(h.center("other")).frame();
  EXPECT_FALSE(h.rect("kit tooltip"));
}

}  // namespace
}  // namespace kestrava::kit
