// The Qt-free entry to the Qt backend: an application guard and the Qt shaper.
#include "kit/qt/offscreen.h"

#include <gtest/gtest.h>

namespace kestrava::kit::qt {
namespace {

TEST(OffscreenTest, AGuardMakesOneApplicationAndTheShaperShapes) {
  OffscreenApp app;
  EXPECT_TRUE(app.owns());
  {
    OffscreenApp again;  // one is running: this one does nothing
    EXPECT_FALSE(again.owns());
  }
  std::unique_ptr<Shaper> shaper = MakeQtShaper();
  TextStyle style;
  style.size = 14;
  LayoutPtr l = shaper->shape("Kestrava 中文", style);
  EXPECT_EQ(l->length(), 11);
  EXPECT_GT(l->width(), 50);
  EXPECT_GT(shaper->metrics(style).height(), 10);
  EXPECT_EQ(shaper->shape("Kestrava 中文", style), l);
}

}  // namespace
}  // namespace kestrava::kit::qt
