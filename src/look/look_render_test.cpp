// The look's pictures through the Qt backend, offscreen: every generated picture parses
// with the real SVG parser, and the built-in logos decode and round.
#include <gtest/gtest.h>

#include <memory>

#include "kit/qt/offscreen.h"
#include "look/logo.h"
#include "look/logo_data.h"
#include "look/test_util.h"

namespace kestrava::look {
namespace {

// The Qt application, and with it the Qt image decoder, for the whole program.
class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { app_ = std::make_unique<kit::qt::OffscreenApp>(); }
  void TearDown() override { app_.reset(); }

 private:
  std::unique_ptr<kit::qt::OffscreenApp> app_;
};
::testing::Environment* const env = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

TEST(LookRender, EveryPictureParsesWithTheRealParser) {
  const auto pictures = allPictures();
  EXPECT_EQ(pictures.size(), 28u + 14u + 11u + 4u);
  for (const auto& pic : pictures) {
    auto img = kit::DecodeImage(pic.svg);
    ASSERT_TRUE(img) << pic.name << ": " << img.error().Text();
    EXPECT_TRUE(img->vector()) << pic.name;
    EXPECT_GT(img->size().w, 0) << pic.name;
  }
}

TEST(LookRender, LogosDecodeAndTheWindowIconIsRounded) {
  for (std::string_view png : {darkLogoPNG(), lightLogoPNG()}) {
    EXPECT_EQ(decodeLogo(png).size(), (kit::Size{256, 256}));
    auto r = kit::DecodeRaster(png);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->width, 256);
    EXPECT_EQ(r->height, 256);
    EXPECT_EQ(r->pixel(0, 0)[3], 255);  // a square tile: rounding is the program's
  }
  EXPECT_FALSE(logos().dark.empty());
  EXPECT_FALSE(logos().light.empty());
  for (bool light : {false, true}) {
    auto r = kit::DecodeRaster(themeIconPNG(light));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->width, 256);
    EXPECT_EQ(r->pixel(0, 0)[3], 0);
    EXPECT_EQ(r->pixel(128, 0)[3], 255);
    EXPECT_EQ(r->pixel(128, 128)[3], 255);
    const int arc = r->pixel(16, 16)[3];
    EXPECT_GT(arc, 0);
    EXPECT_LT(arc, 255);
    // The tile's colour: white for the dark look, black for the light one.
    EXPECT_EQ(r->pixel(128, 4)[0], light ? 0 : 255);
  }
}

}  // namespace
}  // namespace kestrava::look
