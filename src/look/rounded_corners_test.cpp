#include "look/rounded_corners.h"

#include <gtest/gtest.h>

#include <array>

namespace kestrava::look {
namespace {

TEST(InRoundedRect, Cases) {
  struct Case {
    double x, y, w, h, r;
    bool in;
  };
  const Case cases[] = {
      {0, 0, 256, 256, 56, false},        // the corner itself
      {128, 0, 256, 256, 56, true},       // on the straight top edge
      {0, 128, 256, 256, 56, true},       // on the straight left edge
      {56, 56, 256, 256, 56, true},       // the arc's centre
      {16.3, 16.3, 256, 256, 56, false},  // just outside the arc, on the diagonal
      {17, 17, 256, 256, 56, true},       // just inside it
      {256, 256, 256, 256, 56, false},
      {240, 240, 256, 256, 56, false},
      {-1, 128, 256, 256, 56, false},   // left of the picture
      {128, 257, 256, 256, 56, false},  // below it
      {0, 0, 10, 10, 0, true},          // no radius: the rectangle, edges included
      {10.5, 5, 10, 10, 0, false},
      {5, 5, 10, 10, 8, true},  // a radius past half the size still holds the middle
  };
  for (const auto& c : cases) {
    EXPECT_EQ(inRoundedRect(c.x, c.y, c.w, c.h, c.r), c.in) << c.x << "," << c.y << " r " << c.r;
  }
}

TEST(LogoRadius, RoundsHalvesAwayFromZero) {
  EXPECT_EQ(logoRadius(28), 6);   // 6.16
  EXPECT_EQ(logoRadius(64), 14);  // 14.08
  EXPECT_EQ(logoRadius(50), 11);
  EXPECT_EQ(logoRadius(256), 56);
  EXPECT_EQ(logoRadius(25), 6);  // 5.5
}

// Samples of one pixel inside the top-left corner's circle, counted without the
// rounded-rectangle test.
int cornerCount(int j, int i, double r) {
  int c = 0;
  for (int k = 0; k < 4; ++k) {
    for (int l = 0; l < 4; ++l) {
      double x = j + (l + 0.5) / 4, y = i + (k + 0.5) / 4;
      if ((x - r) * (x - r) + (y - r) * (y - r) <= r * r) ++c;
    }
  }
  return c;
}

TEST(CoverageMask, CornersEdgesAndArc) {
  const int n = 256;
  const auto mask = coverageMask(n, n, 56);
  ASSERT_EQ(mask.size(), size_t(n * n));
  auto at = [&](int j, int i) { return int(mask[size_t(i) * n + size_t(j)]); };
  for (auto [j, i] : std::array<std::pair<int, int>, 4>{{{0, 0}, {255, 0}, {0, 255}, {255, 255}}}) {
    EXPECT_EQ(at(j, i), 0) << j << "," << i;
  }
  for (auto [j, i] :
       std::array<std::pair<int, int>, 5>{{{128, 0}, {0, 128}, {255, 128}, {128, 255}, {128, 128}}}) {
    EXPECT_EQ(at(j, i), 255) << j << "," << i;
  }
  // Along the arc of the top-left corner the pixels are partly covered.
  int partial = 0;
  for (int i = 0; i < 56; ++i) {
    for (int j = 0; j < 56; ++j) {
      const int c = cornerCount(j, i, 56);
      EXPECT_EQ(at(j, i), c * 255 / 16) << j << "," << i;
      if (c > 0 && c < 16) ++partial;
    }
  }
  EXPECT_GT(partial, 56);
  EXPECT_EQ(at(16, 16), cornerCount(16, 16, 56) * 255 / 16);
  EXPECT_GT(at(16, 16), 0);
  EXPECT_LT(at(16, 16), 255);
  // Eight of sixteen give 127.
  EXPECT_EQ(8 * 255 / 16, 127);
  EXPECT_TRUE(coverageMask(0, 0, 0).empty());
}

TEST(CoverageMask, EqualsSamplingEveryPixel) {
  struct Case {
    int w, h;
    double r;
  };
  for (const Case c : {Case{37, 23, 5}, Case{23, 37, 8}, Case{20, 10, 7}, Case{9, 9, 0}, Case{12, 12, 6}}) {
    const auto mask = coverageMask(c.w, c.h, c.r);
    for (int i = 0; i < c.h; ++i) {
      for (int j = 0; j < c.w; ++j) {
        int n = 0;
        for (int k = 0; k < 4; ++k)
          for (int l = 0; l < 4; ++l)
            n += inRoundedRect(j + (l + 0.5) * 0.25, i + (k + 0.5) * 0.25, c.w, c.h, c.r);
        ASSERT_EQ(mask[size_t(i * c.w + j)], n * 255 / 16)
            << c.w << "x" << c.h << " r " << c.r << " at " << j << "," << i;
      }
    }
  }
}

TEST(MaskOntoTransparent, ScalesAlphaKeepsColour) {
  std::array<uint8_t, 16> px = {10, 20, 30, 255, 10, 20, 30, 255, 1, 2, 3, 200, 9, 9, 9, 128};
  const std::array<uint8_t, 4> mask = {127, 0, 128, 255};
  maskOntoTransparent(px, mask);
  EXPECT_EQ(px, (std::array<uint8_t, 16>{10, 20, 30, 127, 0, 0, 0, 0, 1, 2, 3, 100, 9, 9, 9, 128}));
}

}  // namespace
}  // namespace kestrava::look
