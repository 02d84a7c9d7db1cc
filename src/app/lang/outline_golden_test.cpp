// The outline page painted by the Qt painter offscreen equals the committed image under the
// X tests' golden rule: nested symbols with their dots and indents, the caret's row
// highlighted. KESTRAVA_UPDATE_GOLDEN=1 writes the image instead of comparing.
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/lang/symbols_fixture.h"
#include "base/test_paths.h"
#include "kit/qt/offscreen.h"

namespace kestrava::app {
namespace {

const std::string kGolden = std::string(KESTRAVA_LANG_TESTDATA) + "/outline_page.png";
constexpr kit::Size kSize = {260, 300};

// Mean channel difference and the share of pixels off by more than 64 in any channel.
std::pair<double, double> compare(const kit::Raster& a, const kit::Raster& b) {
  long long sum = 0, far = 0;
  for (int y = 0; y < a.height; y++)
    for (int x = 0; x < a.width; x++) {
      int worst = 0;
      for (int c = 0; c < 4; c++) {
        const int d = std::abs(int(a.pixel(x, y)[c]) - int(b.pixel(x, y)[c]));
        sum += d;
        worst = std::max(worst, d);
      }
      far += worst > 64;
    }
  const double n = double(a.width) * a.height;
  return {double(sum) / (4 * n), double(far) / n};
}

TEST(OutlineGolden, NestedSymbolsWithTheCaretRow) {
  testing::symbolsBench s({"go.mod"}, {"gopls"});
  ASSERT_TRUE(s.ready({"go"}));
  auto d = s.open("shapes.go", "package shapes\n\ntype Shape interface{}\n\ntype Rect struct {\n\tW, H float64\n}\n\n"
                               "func (r Rect) Area() float64 { return r.W * r.H }\n\nconst Unit = 1\n\nfunc New() Rect { return Rect{} }\n");
  ASSERT_TRUE(d);
  App& a = s.w.h.app();
  a.sidebarOn = true;
  a.panelKind = 1;
  a.outline = {{"Shape", 11, 2, 5, 0}, {"Rect", 23, 4, 5, 0}, {"W", 8, 5, 1, 1}, {"H", 8, 5, 4, 1},
               {"Area", 6, 8, 14, 1},  {"Unit", 14, 10, 6, 0}, {"New", 12, 12, 5, 0}};
  // As answered for this version just now: the page asks nothing while painted.
  a.outlinePath = d->path;
  a.outlineVer = d->buf->Version();
  a.outlineAt = a.clock->Now();
  d->st.GoTo({8, 20});  // inside Area
  auto view = [&](kit::Frame& f) {
    f.setTheme(a.th);
    a.outlineView(f);
  };
  const std::string got = ::testing::TempDir() + "outline_page-actual.png";
  ASSERT_TRUE(kit::qt::RenderViewPng(got, kSize, view));
  EXPECT_EQ(a.selectedOutline, 4);
  if (std::getenv("KESTRAVA_UPDATE_GOLDEN")) {
    ASSERT_TRUE(kit::qt::RenderViewPng(kGolden, kSize, view));
    GTEST_SKIP() << "wrote " << kGolden;
  }
  auto want = kit::qt::ReadPng(kGolden);
  ASSERT_TRUE(want) << "missing " << kGolden << " (run with KESTRAVA_UPDATE_GOLDEN=1)";
  auto have = kit::qt::ReadPng(got);
  ASSERT_TRUE(have);
  ASSERT_EQ(have->width, want->width);
  ASSERT_EQ(have->height, want->height);
  const auto [mean, far] = compare(*have, *want);
  EXPECT_TRUE(mean <= 1 && far <= 0.005) << "mean " << mean << ", far off " << far << "; actual image in " << got;
}

}  // namespace
}  // namespace kestrava::app
