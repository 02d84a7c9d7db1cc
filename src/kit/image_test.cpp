// Pictures through the fake decoder: sizes, errors, picture elements, alpha-mask drawing.
#include "kit/image.h"

#include <gtest/gtest.h>

#include "kit/frame.h"
#include "kit/testing/fake_images.h"
#include "kit/testing/harness.h"

namespace kestrava::kit {
namespace {

using testing::FakeImageDecoder;
using testing::Harness;
using testing::PaintOp;

// Constructs no fake, so the process-wide decoder must be null when this runs; one left installed
// by another test would take these calls.
TEST(ImageTest, WithoutADecoderEveryDecodeFails) {
  EXPECT_FALSE(DecodeImage("<svg/>").has_value());
  EXPECT_FALSE(DecodeRaster("x").has_value());
  EXPECT_FALSE(EncodePng(Raster(1, 1)).has_value());
  EXPECT_TRUE(ImageFromRaster(Raster(2, 2)).empty());
}

TEST(ImageTest, SourcesHaveTheirIntrinsicSize) {
  FakeImageDecoder fake;
  struct Case {
    std::string bytes;
    Size size;
    bool vector;
  } cases[] = {
      {testing::FakePngHeader(256, 128), {256, 128}, false},
      {R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><path d="M3 8"/></svg>)",
       {24, 24},
       true},
      {R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="14" viewBox="0 0 8 7"/>)",
       {16, 14},
       true},
  };
  // The last source has both a size and a viewBox, and 16 by 14 is expected: width and height win
  // over the 8 by 7 of the viewBox.
  for (const Case& c : cases) {
    auto img = DecodeImage(c.bytes);
    ASSERT_TRUE(img.has_value()) << c.bytes;
    EXPECT_EQ(img->size(), c.size) << c.bytes;
    EXPECT_EQ(img->vector(), c.vector) << c.bytes;
  }
  // A bitmap signature without a usable picture behind it, no bytes at all, and an SVG whose root
  // element is never closed.
  for (std::string_view bad : {"GIF89a....", "", R"(<svg viewBox="0 0 24 24"><path d="M3 8"/>)"}) {
    auto img = DecodeImage(bad);
    ASSERT_FALSE(img.has_value()) << bad;
    EXPECT_FALSE(img.error().Text().empty());
  }
}

TEST(ImageTest, ARasterRoundTripsThroughPng) {
  FakeImageDecoder fake;
  Raster r(3, 2);
  // The 24 bytes run from 0 to 253 without wrapping, so they all differ and a swapped channel,
  // pixel or row would show.
  for (size_t k = 0; k < r.rgba.size(); k++) r.rgba[k] = uint8_t(k * 11);
  auto png = EncodePng(r);
  ASSERT_TRUE(png.has_value());
  auto back = DecodeRaster(*png);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->width, 3);
  EXPECT_EQ(back->height, 2);
  EXPECT_EQ(back->rgba, r.rgba);
  EXPECT_EQ(DecodeImage(*png)->size(), (Size{3, 2}));
  EXPECT_EQ(ImageFromRaster(r).size(), (Size{3, 2}));

  Raster broken(4, 4);
  // 3 bytes where 4 x 4 pixels need 64, so the size check refuses the raster before the decoder is
  // called.
  broken.rgba.resize(3);
  EXPECT_FALSE(EncodePng(broken).has_value());
  EXPECT_TRUE(ImageFromRaster(broken).empty());  // the decoder never reads past the pixels
}

TEST(ImageTest, DrawOverBlendsThroughTheMask) {
  struct Case {
    uint8_t dst[4], src[4], mask, want[4];
  } cases[] = {
      {{10, 20, 30, 255}, {200, 100, 0, 255}, 0, {10, 20, 30, 255}},     // masked out
      {{10, 20, 30, 255}, {200, 100, 0, 255}, 255, {200, 100, 0, 255}},  // fully over
      {{0, 0, 0, 0}, {200, 100, 0, 255}, 127, {200, 100, 0, 127}},       // onto transparent: colour kept
      {{0, 0, 255, 255}, {255, 0, 0, 255}, 128, {128, 0, 127, 255}},     // half over opaque
      {{0, 0, 0, 0}, {255, 255, 255, 0}, 255, {0, 0, 0, 0}},             // transparent source
  };
  // One pixel a case, with a tolerance of one step for rounding. In the third, mask 127 makes the
  // alpha 127, and red is 200 * 127 / 127 = 200: the mask thins the coverage without darkening the
  // colour.
  for (const Case& c : cases) {
    Raster dst(1, 1), src(1, 1);
    std::copy(c.dst, c.dst + 4, dst.rgba.begin());
    std::copy(c.src, c.src + 4, src.rgba.begin());
    AlphaRaster mask(1, 1);
    mask.at(0, 0) = c.mask;
    DrawOver(dst, src, mask);
    for (int k = 0; k < 4; k++)
      EXPECT_NEAR(dst.rgba[size_t(k)], c.want[k], 1) << "mask " << int(c.mask) << " channel " << k;
  }
  // Only where all three overlap.
  Raster dst(3, 1), src(2, 1);
  src.rgba.assign(src.rgba.size(), 255);
  AlphaRaster mask(3, 1);
  mask.alpha.assign(3, 255);
  DrawOver(dst, src, mask);
  EXPECT_EQ(dst.pixel(1, 0)[3], 255);
  // The mask covers this pixel but the source is only 2 wide, so the loop stops before it and it
  // stays transparent.
  EXPECT_EQ(dst.pixel(2, 0)[3], 0);
}

TEST(ImageTest, IconsTakeTheTextColourAndImagesKeepTheirs) {
  FakeImageDecoder fake;
  Image svg = *DecodeImage(R"(<svg viewBox="0 0 24 24"></svg>)");
  Image png = *DecodeImage(testing::FakePngHeader(40, 30));
  Image none = DecodeImage("not a picture").value_or(Image{});
  Color ink{200, 10, 10, 255};
  Harness h([&](Frame& f) {
    f.row([&] {
      f.key("icon").icon(svg).size(14, 14).textColor(ink);
      f.key("image").image(png).padding(2);
      f.key("natural").icon(svg);
      f.key("broken").image(none).size(16, 16);
    });
  });
  // Builds and lays out the row; the rectangles and paint operations below come from this frame.
  h.frame();
  EXPECT_EQ(h.rect("icon")->w, 14);
  EXPECT_EQ(h.rect("image")->w, 40);  // padding inside the intrinsic size
  EXPECT_EQ(h.rect("natural")->h, 24);
  // An empty picture still takes its place in the row when given a size: it starts at 78, after
  // widths of 14, 40 and 24.
  EXPECT_EQ(*h.rect("broken"), (Rect{14 + 40 + 24, 0, 16, 16}));
  auto ops = h.painter.of(PaintOp::Kind::Image);
  ASSERT_EQ(ops.size(), 3u);  // the broken one paints nothing
  EXPECT_EQ(ops[0].rect, (Rect{0, 0, 14, 14}));
  EXPECT_EQ(ops[0].color, ink);
  EXPECT_EQ(ops[0].image, svg.data());
  // The element's box starts at 14 and is 40 by 30; padding of 2 on each side moves the picture to
  // 16, 2 and leaves 36 by 26.
  EXPECT_EQ(ops[1].rect, (Rect{16, 2, 36, 26}));
  EXPECT_FALSE(ops[1].color.visible());       // no tint
  EXPECT_EQ(ops[2].color, DarkTheme().text);  // inherited
}

}  // namespace
}  // namespace kestrava::kit
