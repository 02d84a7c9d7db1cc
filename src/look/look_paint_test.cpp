// The look's pictures painted by the Qt backend, offscreen: every generated picture paints
// only inside its box and in the tint; file icons in both looks equal the committed image.
// KESTRAVA_UPDATE_GOLDEN=1 writes the image instead of comparing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>

#include "kit/qt/offscreen.h"
#include "kit/window.h"
#include "look/colors.h"
#include "look/file_icons.h"
#include "look/test_util.h"
#include "base/test_paths.h"

namespace kestrava::look {
namespace {

const std::string kGolden = KESTRAVA_TESTDATA + "/file_icons.png";

// The Qt application (and with it the Qt image decoder) for the whole program.
class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // The shaper is made after the application and, in TearDown, released before it, so it does
    // not outlive the Qt application.
    app_ = std::make_unique<kit::qt::OffscreenApp>();
    shaper = kit::qt::MakeQtShaper();
  }
  void TearDown() override {
    shaper.reset();
    app_.reset();
  }
  // Static so that tests can reach it without the environment object; it is null before SetUp and
  // after TearDown.
  static inline std::unique_ptr<kit::Shaper> shaper;

 private:
  std::unique_ptr<kit::qt::OffscreenApp> app_;
};
::testing::Environment* const env = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

TEST(LookPaint, EveryPicturePaintsInsideItsBoxInTheTint) {
  const kit::Color tint{200, 40, 90, 255};
  // The box leaves a margin of 8 pixels on each side of the 48 by 48 drawing, where stray paint is
  // counted as outside.
  const kit::Rect box{8, 8, 32, 32};
  for (const auto& pic : allPictures()) {
    SCOPED_TRACE(pic.name);
    auto img = kit::DecodeImage(pic.svg);
    ASSERT_TRUE(img) << img.error().Text();
    const kit::Raster r =
        kit::qt::RenderDrawing({48, 48}, 1, *QtEnvironment::shaper, [&](kit::Painter& p, kit::Rect) {
          p.image(*img, box, pic.tinted ? std::optional(tint) : std::nullopt);
        });
    int inside = 0, outside = 0, offTint = 0;
    for (int y = 0; y < r.height; ++y) {
      for (int x = 0; x < r.width; ++x) {
        const uint8_t* px = r.pixel(x, y);
        if (px[3] == 0) continue;
        const bool in = x >= box.x && x < box.right() && y >= box.y && y < box.bottom();
        (in ? inside : outside)++;
        // Pixels under half alpha are left out of the colour check. From there on the colour must
        // be the tint within 3 per channel, whatever the alpha, as at a half-covered edge.
        if (pic.tinted && px[3] >= 128 &&
            (std::abs(px[0] - tint.r) > 3 || std::abs(px[1] - tint.g) > 3 || std::abs(px[2] - tint.b) > 3)) {
          offTint++;
        }
      }
    }
    // Catches a picture that decodes but paints next to nothing.
    EXPECT_GT(inside, 20);
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(offTint, 0);
  }
}

// Rows of file icons as the project tree shows them, in one look.
void iconRows(kit::Frame& f, bool light) {
  // The names cover different ways to an icon: whole names with capitals such as Makefile, endings
  // such as main.go, two dots in a.out.so, and notes.xyz, which has a row in neither table.
  static const char* const names[] = {
      "src",       "main.go",   "index.php", "app.ts",     "lib.js",    "go.mod", "Makefile",
      "README.md", "style.css", "data.json", "logo.png",   "build.zip", "run.sh", "LICENSE",
      "db.sql",    "notes.xyz", "a.out.so",  ".gitignore", "conf.yaml", "x.vue",  "y.c"};
  const kit::Theme t = theme(light, "");
  f.row([&] {
     for (size_t i = 0; i < std::size(names); ++i) {
       f.key(int64_t(i));
       fileIcon(f, names[i], i == 0);
     }
   })
      .gap(4)
      .padding(4)
      .background(t.background);
}

kit::Raster renderIcons() {
  kit::Window win(
      [](kit::Frame& f) {
        f.setTheme(theme(false, ""));
        f.column([&] {
          iconRows(f, false);
          f.column([&] {
            // Set before the second row is built, so that its icons take the light look.
            f.setTheme(theme(true, ""));
            iconRows(f, true);
          });
        });
      },
      *QtEnvironment::shaper);
  // The width fits 21 icons of 14 pixels, 20 gaps of 4 and a padding of 4 at both ends: 294 + 80 +
  // 8 = 382, which is 21 * 18 + 4. Each look takes one row of 14 + 8 = 22.
  const kit::Size size{21 * 18 + 4, 2 * 22};
  win.runFrame({size, 2, {}, {}});
  return kit::qt::RenderDrawing(size, 2, *QtEnvironment::shaper,
                                [&](kit::Painter& p, kit::Rect) { win.paint(p); });
}

TEST(LookPaint, FileIconsInBothLooksMatchTheCommittedImage) {
  const kit::Raster got = renderIcons();
  if (std::getenv("KESTRAVA_UPDATE_GOLDEN")) {
    auto png = kit::EncodePng(got);
    ASSERT_TRUE(png);
    std::ofstream(kGolden, std::ios::binary) << *png;
    GTEST_SKIP() << "wrote " << kGolden;
  }
  auto want = kit::qt::ReadPng(kGolden);
  ASSERT_TRUE(want) << "missing " << kGolden << " (run with KESTRAVA_UPDATE_GOLDEN=1)";
  // The sizes must agree first, since the loop below indexes both images with the same offset.
  ASSERT_EQ(got.width, want->width);
  ASSERT_EQ(got.height, want->height);
  long long sum = 0, bad = 0;
  for (size_t p = 0; p < got.rgba.size(); p += 4) {
    int worst = 0;
    for (size_t c = 0; c < 4; ++c) {
      const int d = std::abs(int(got.rgba[p + c]) - int(want->rgba[p + c]));
      sum += d;
      worst = std::max(worst, d);
    }
    // A pixel is bad when one of its channels is off by more than 64, so the share finds small
    // areas that differ strongly while the mean finds a slight shift everywhere.
    bad += worst > 64;
  }
  const double n = double(got.width) * got.height;
  const double mean = double(sum) / (4 * n), badShare = double(bad) / n;
  if (mean > 0.5 || badShare > 0.002) {
    const std::string out = ::testing::TempDir() + "file_icons-actual.png";
    std::ofstream(out, std::ios::binary) << kit::EncodePng(got).value_or("");
    ADD_FAILURE() << "rendering differs: mean " << mean << ", share of bad pixels " << badShare
                  << "; actual image in " << out;
  }
}

}  // namespace
}  // namespace kestrava::look
