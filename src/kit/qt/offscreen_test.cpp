// The Qt-free entry to the Qt backend: an application guard and the Qt shaper.
#include "kit/qt/offscreen.h"

#include <gtest/gtest.h>

#include <array>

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
  // Eight letters, a space and two Chinese characters make 11: the length counts characters, not
  // the 15 bytes of the UTF-8 text.
  EXPECT_EQ(l->length(), 11);
  EXPECT_GT(l->width(), 50);
  EXPECT_GT(shaper->metrics(style).height(), 10);
  // Compares pointers: the second call with the same text and style must return the layout the
  // shaper kept, not an equal new one.
  EXPECT_EQ(shaper->shape("Kestrava 中文", style), l);
}

TEST(OffscreenTest, AViewFunctionToAPng) {
  const std::string path = ::testing::TempDir() + "offscreen_view.png";
  const Color red{220, 30, 30, 255};
  auto view = [&](Frame& f) {
    f.column([&] { f.box().width(40).height(30).background(red); }).fillWidth().fillHeight();
  };
  ASSERT_TRUE(RenderViewPng(path, {120, 80}, view));
  Result<Raster> r = ReadPng(path);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->width, 120);
  EXPECT_EQ(r->height, 80);
  const uint8_t* inside = r->pixel(10, 10);
  EXPECT_EQ((std::array<int, 3>{inside[0], inside[1], inside[2]}), (std::array<int, 3>{220, 30, 30}));
  // (100, 60) is inside the 120 x 80 picture but right of the box's 40 and below its 30, so a box
  // stretched to the column would show here.
  const uint8_t* outside = r->pixel(100, 60);
  EXPECT_NE(outside[0], 220) << "the box is only 40 x 30";
}

}  // namespace
}  // namespace kestrava::kit::qt
