/*
 * Tests the rounding of PNG corners, the one-time building of the window icons and the painting of
 * the logo in both looks. Corner pixels are checked against a separate sample count in arcSamples,
 * not against the code's own mask. CountingDecoder shows how often rounding ran, and the painting
 * test reads the clip and image operations from the harness's painter.
 */
#include "look/logo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "base/log.h"
#include "kit/testing/fake_images.h"
#include "kit/testing/harness.h"
#include "look/colors.h"
#include "look/logo_data.h"

namespace kestrava::look {
namespace {

using kit::testing::Harness;
using kit::testing::PaintOp;

kit::testing::FakeImageDecoder fake;

// Hands everything to the fake and counts the raster decodes, which only rounding does.
class CountingDecoder final : public kit::ImageDecoder {
 public:
  CountingDecoder() : previous_(kit::SetImageDecoder(this)) {}
  ~CountingDecoder() override { kit::SetImageDecoder(previous_); }
  Result<kit::Image> decode(std::string_view b) override { return fake.decode(b); }
  Result<kit::Raster> decodeRaster(std::string_view b) override {
    ++rasters;
    return fake.decodeRaster(b);
  }
  Result<std::string> encodePng(const kit::Raster& r) override { return fake.encodePng(r); }
  kit::Image fromRaster(const kit::Raster& r) override { return fake.fromRaster(r); }
  // Atomic because the decode may run on any of the threads that ask for an icon.
  std::atomic<int> rasters = 0;

 private:
  kit::ImageDecoder* previous_;
};

// Samples of pixel (j, i) inside the top-left arc of radius r, counted on the circle.
int arcSamples(int j, int i, double r) {
  int c = 0;
  for (int k = 0; k < 4; ++k) {
    for (int l = 0; l < 4; ++l) {
      // Samples sit at the centres of a 4 by 4 grid in the pixel: offsets 0.125, 0.375, 0.625 and
      // 0.875. The circle's centre is (r, r), so for r = 56 the corner pixel's nearest sample is
      // about 78 away and the count is 0.
      const double x = j + (l + 0.5) / 4, y = i + (k + 0.5) / 4;
      c += (x - r) * (x - r) + (y - r) * (y - r) <= r * r;
    }
  }
  return c;
}

TEST(RoundedPNG, CornersTransparentEdgesOpaqueArcByCoverage) {
  kit::Raster opaque(256, 256);
  for (size_t p = 0; p < opaque.rgba.size(); p += 4) {
    opaque.rgba[p] = 200, opaque.rgba[p + 1] = 100, opaque.rgba[p + 2] = 50, opaque.rgba[p + 3] = 255;
  }
  LogCapture log;
  const auto rounded = kit::DecodeRaster(roundedPNG(*kit::EncodePng(opaque)));
  ASSERT_TRUE(rounded);
  EXPECT_EQ(log.Text(), "");
  ASSERT_EQ(rounded->width, 256);
  auto alpha = [&](int x, int y) { return int(rounded->pixel(x, y)[3]); };
  EXPECT_EQ(alpha(0, 0), 0);
  EXPECT_EQ(alpha(255, 255), 0);
  EXPECT_EQ(alpha(128, 0), 255);
  EXPECT_EQ(alpha(0, 128), 255);
  EXPECT_EQ(alpha(255, 128), 255);
  int partial = 0;
  // round(0.22 x 256) = 56, so this square holds the whole top-left arc.
  for (int i = 0; i < 56; ++i) {
    for (int j = 0; j < 56; ++j) {
      const int c = arcSamples(j, i, 56);
      // Alpha is the covered share of 16 samples in whole numbers: 8 samples give 8 * 255 / 16 =
      // 127.
      ASSERT_EQ(alpha(j, i), c * 255 / 16) << j << "," << i;
      partial += c > 0 && c < 16;
    }
  }
  EXPECT_GT(partial, 0);
  EXPECT_EQ(rounded->pixel(128, 0)[0], 200);  // colour kept
  EXPECT_EQ(rounded->pixel(0, 0)[0], 0);      // a fully transparent pixel is all zero
}

TEST(RoundedPNG, UndecodableBytesComeBackUnchanged) {
  LogCapture log;
  EXPECT_EQ(roundedPNG("not a png"), "not a png");
  EXPECT_EQ(log.Text(), "图标磨圆角失败，改用原图: image: unknown format");
}

TEST(ThemeIconPNG, RoundsOnceForEightThreads) {
  // The once flag lasts for the whole process, so the count holds only if no earlier test called
  // themeIconPNG; the decoder must be in place before the threads start.
  CountingDecoder counting;
  LogCapture log;
  std::vector<const std::string*> got(8);
  {
    // The threads join when this block ends, so the checks below read finished results; each
    // thread writes its own slot, which needs no lock.
    std::vector<std::jthread> threads;
    for (int t = 0; t < 8; ++t)
      threads.emplace_back([&got, t] { got[size_t(t)] = &themeIconPNG(t % 2 == 1); });
  }
  EXPECT_EQ(counting.rasters, 2);  // the dark logo, then the light one
  for (int t = 0; t < 8; ++t) EXPECT_EQ(got[size_t(t)], &themeIconPNG(t % 2 == 1));
  EXPECT_NE(&themeIconPNG(false), &themeIconPNG(true));
  // The fake cannot read the real pictures' pixels: both are used unrounded.
  EXPECT_EQ(themeIconPNG(false), darkLogoPNG());
  EXPECT_EQ(themeIconPNG(true), lightLogoPNG());
  // One line for each logo that could not be rounded.
  EXPECT_EQ(log.Lines().size(), 2u);
  EXPECT_EQ(counting.rasters, 2);
}

TEST(DecodeLogo, FailureIsLoggedAndEmpty) {
  LogCapture log;
  EXPECT_TRUE(decodeLogo("garbage").empty());
  EXPECT_EQ(log.Text(), "logo 解码失败，界面将不显示标识: image: unknown format");
  EXPECT_EQ(decodeLogo(darkLogoPNG()).size(), (kit::Size{256, 256}));
}

TEST(LogoImage, RoundedClipPerLook) {
  struct Case {
    float size, radius;
  };
  // 0.22 x 28 = 6.16, 0.22 x 64 = 14.08 and 0.22 x 50 = 11, rounded to whole pixels.
  for (const Case c : {Case{28, 6}, Case{64, 14}, Case{50, 11}}) {
    for (bool light : {false, true}) {
      const kit::Theme t = theme(light, "");
      Harness h([&](kit::Frame& f) {
        f.setTheme(t);
        f.key("card");
        logoCard(f, c.size);
      });
      h.frame();
      auto clips = h.painter.of(PaintOp::Kind::Clip);
      ASSERT_FALSE(clips.empty());
      EXPECT_EQ(clips.back().radius, c.radius) << c.size;
      EXPECT_EQ(clips.back().rect, (kit::Rect{0, 0, c.size, c.size}));
      auto images = h.painter.of(PaintOp::Kind::Image);
      ASSERT_EQ(images.size(), 1u);
      EXPECT_EQ(images[0].image, (light ? logos().light : logos().dark).data());
      EXPECT_EQ(images[0].color, kit::Color{});  // full colour
      EXPECT_EQ(h.rect("card")->w, c.size);
    }
  }
}

}  // namespace
}  // namespace kestrava::look
