/*
 * Tests the icon table, the single icon and the icon button, the last two by running view passes
 * in a harness and reading the recorded paint operations. Image decoding and text shaping can go
 * through test doubles: BreakingDecoder makes chosen drawings fail, and SizeSpy notes font sizes.
 * The press test moves the harness clock by hand, so each animation can be checked part way and at
 * its end.
 */
#include "look/icons.h"

#include <gtest/gtest.h>

#include <map>

#include "base/log.h"
#include "kit/testing/fake_images.h"
#include "kit/testing/harness.h"
#include "look/colors.h"
#include "look/test_util.h"
#include "look/ui_scale.h"

namespace kestrava::look {
namespace {

using namespace std::chrono_literals;
using kit::testing::Harness;
using kit::testing::PaintOp;

kit::testing::FakeImageDecoder decoder;

// Fails every picture text that holds the word "broken"; hands the rest to the fake.
class BreakingDecoder final : public kit::ImageDecoder {
 public:
  // Installs itself on construction and keeps the decoder it replaced; the destructor puts that
  // one back, so several of these must be destroyed in reverse order of creation.
  BreakingDecoder() : previous_(kit::SetImageDecoder(this)) {}
  ~BreakingDecoder() override { kit::SetImageDecoder(previous_); }
  Result<kit::Image> decode(std::string_view b) override {
    if (b.find("broken") != std::string_view::npos) return Fail("SVG: bad path data");
    return previous_->decode(b);
  }
  Result<kit::Raster> decodeRaster(std::string_view b) override { return previous_->decodeRaster(b); }
  Result<std::string> encodePng(const kit::Raster& r) override { return previous_->encodePng(r); }
  kit::Image fromRaster(const kit::Raster& r) override { return previous_->fromRaster(r); }

 private:
  kit::ImageDecoder* previous_;
};

// The fake shaper, remembering the size each text was shaped at.
class SizeSpy final : public kit::Shaper {
 public:
  kit::LayoutPtr shape(std::string_view text, const kit::TextStyle& style,
                       std::span<const kit::StyleSpan> spans, float wrapWidth) override {
    // A text shaped more than once keeps its last size only.
    sizes[std::string(text)] = style.size;
    return fake.shape(text, style, spans, wrapWidth);
  }
  kit::FontMetrics metrics(const kit::TextStyle& style) override { return fake.metrics(style); }
  uint64_t generation() const override { return fake.generation(); }
  std::vector<kit::FontFamily> families() override { return fake.families(); }

  kit::testing::FakeShaper fake;
  std::map<std::string, float> sizes;
};

TEST(IconTable, ABrokenDrawingIsLoggedAndLeftOut) {
  BreakingDecoder breaking;
  LogCapture log;
  const IconDrawing drawings[] = {{"good", R"(<path d="M4 4h16"/>)"}, {"bad", R"(<path d="broken"/>)"}};
  // Calls parseIconTable directly, since parsedIcons builds its table only once per process and
  // from the built-in drawings.
  const auto table = parseIconTable(drawings);
  EXPECT_TRUE(table.contains("good"));
  EXPECT_FALSE(table.contains("bad"));
  EXPECT_EQ(log.Text(), "图标 bad 解析失败: SVG: bad path data");
}

TEST(Icon, NamedPictureOrAnEmptyBoxOfTheSize) {
  const kit::Color red = kit::Hex("#FF0000");
  Harness h([&](kit::Frame& f) {
    f.row([&] {
      f.key("known");
      icon(f, "search", 20, red);
      f.key("unknown");
      icon(f, "no such icon", 16, red);
    });
  });
  h.frame();
  EXPECT_EQ(h.rect("known")->w, 20);
  EXPECT_EQ(h.rect("unknown")->w, 16);
  EXPECT_EQ(h.rect("unknown")->h, 16);
  auto images = h.painter.of(PaintOp::Kind::Image);
  ASSERT_EQ(images.size(), 1u);  // nothing painted for the unknown name
  // Comparing data pointers shows that the painted picture is the one held in the shared table,
  // not another decode of it.
  EXPECT_EQ(images[0].image, parsedIcons().find("search")->second.data());
  EXPECT_EQ(images[0].color, red);
}

// The icon button's first transformation in the last paint: its scale on both axes.
std::pair<float, float> buttonScale(const Harness& h) {
  auto ts = h.painter.of(PaintOp::Kind::Transform);
  // Without a recorded transformation the button is at its natural size, so the scale counts as 1.
  if (ts.empty()) return {1, 1};
  return {ts[0].transform.a, ts[0].transform.d};
}

// The background the button painted, or transparent when none.
kit::Color buttonBackground(const Harness& h, kit::Rect button) {
  for (const auto& op : h.painter.of(PaintOp::Kind::FillRect)) {
    // Matches the exact layout rectangle; the shrink reaches the painter as a transformation, so
    // the fill keeps its unscaled rectangle while pressed.
    if (op.rect == button) return op.color;
  }
  return {};
}

TEST(IconButton, PressShrinksAndShowsThePressedSurfaceReleaseOutsideRestores) {
  const kit::Theme t = theme(false, "");
  int clicks = 0;
  Harness h([&](kit::Frame& f) {
    f.setTheme(t);
    f.column([&] {
       f.key("btn");
       if (iconButton(f, "run", "", "Run")) ++clicks;
     })
        .padding(40)
        .alignItems(kit::Align::Start);
  });
  h.frame();
  const kit::Rect r = *h.rect("btn");
  EXPECT_EQ(r.w, 13 + 10);  // the 13-pixel icon inside padding 2 and 5
  EXPECT_EQ(r.h, 13 + 4);
  const kit::Point c = h.center("btn");
  h.move(c).frame();
  h.advance(120ms);
  h.frame();
  EXPECT_EQ(buttonBackground(h, r), t.hoveredSurface);
  // From the press the scale runs 90 ms and the background 120 ms. At 45 ms the scale lies between
  // 1 and 0.92, at 90 ms it has arrived while the background is still fading, and at 120 ms the
  // background has arrived too.
  h.press(c).frame();
  h.advance(45ms);
  h.frame();
  EXPECT_GT(buttonScale(h).first, 0.92f);
  EXPECT_LT(buttonScale(h).first, 1.f);
  h.advance(45ms);
  h.frame();
  EXPECT_EQ(buttonScale(h), (std::pair{0.92f, 0.92f}));
  EXPECT_NE(buttonBackground(h, r), t.pressedSurface);
  h.advance(30ms);
  h.frame();
  EXPECT_EQ(buttonBackground(h, r), t.pressedSurface);
  // The column's padding of 40 puts the button well away from 2, 2, so this release falls outside
  // it.
  h.move({2, 2});
  h.release({2, 2}).frame();
  h.advance(120ms);
  h.frame();
  EXPECT_EQ(buttonScale(h), (std::pair{1.f, 1.f}));
  EXPECT_EQ(buttonBackground(h, r), kit::Color{});
  EXPECT_EQ(clicks, 0);  // released outside: no click
  h.click(c);
  h.frame();
  EXPECT_EQ(clicks, 1);
}

TEST(IconButton, ThemeTextColourAndLabelFourPixelsAfterTheIcon) {
  setUIFontScale(26);  // scale 2: the label at 22
  const kit::Theme t = theme(true, "");
  SizeSpy shaper;
  Harness h(
      [&](kit::Frame& f) {
        f.setTheme(t);
        f.row([&] {
          f.key("btn");
          iconButtonEl(f, "build", "Build", "");
          f.key("tinted");
          iconButtonEl(f, "stop", "Stop", "", t.danger);
        });
      },
      shaper, {800, 600});
  h.frame();
  // Put back before the checks, because a failing ASSERT returns at once and would leave scale 2
  // to the tests after it.
  setUIFontScale(13);
  EXPECT_EQ(shaper.sizes["Build"], 22);
  auto images = h.painter.of(PaintOp::Kind::Image);
  auto lines = h.painter.of(PaintOp::Kind::DrawLine);
  ASSERT_EQ(images.size(), 2u);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(images[0].color, t.text);
  EXPECT_EQ(lines[0].color, t.text);
  EXPECT_EQ(images[1].color, t.danger);
  EXPECT_EQ(lines[1].color, t.danger);
  // The icon stays 13 wide at font scale 2; only the label grows, from 11 to 22.
  EXPECT_EQ(images[0].rect.w, 13);
  EXPECT_EQ(lines[0].rect.x, images[0].rect.right() + 4);
  EXPECT_EQ(images[0].rect.x, h.rect("btn")->x + 5);
}

}  // namespace
}  // namespace kestrava::look
