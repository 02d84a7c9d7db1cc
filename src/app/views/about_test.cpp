// The About window's view in the kit's harness.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/testing/headless_app.h"
#include "kit/testing/fake_images.h"
#include "kit/testing/harness.h"
#include "look/colors.h"
#include "look/logo.h"
#include "look/ui_scale.h"

namespace kestrava::app {
namespace {

using kit::testing::Harness;
using kit::testing::PaintOp;

kit::testing::FakeImageDecoder images;  // the logo

// The fake shaper, remembering the size each text was shaped at.
class SizeSpy final : public kit::Shaper {
 public:
  // Notes the size, then hands the call on unchanged, so the layout is the one the plain fake
  // would give. The key is the text alone: a text shaped twice keeps its last size.
  kit::LayoutPtr shape(std::string_view text, const kit::TextStyle& style,
                       std::span<const kit::StyleSpan> spans, float wrapWidth) override {
    sizes[std::string(text)] = style.size;
    return fake.shape(text, style, spans, wrapWidth);
  }
  kit::FontMetrics metrics(const kit::TextStyle& style) override { return fake.metrics(style); }
  uint64_t generation() const override { return fake.generation(); }
  std::vector<kit::FontFamily> families() override { return fake.families(); }

  kit::testing::FakeShaper fake;
  std::map<std::string, float> sizes;
};

struct Line {
  std::string text;
  float size;
  friend bool operator==(const Line&, const Line&) = default;
  friend std::ostream& operator<<(std::ostream& o, const Line& l) { return o << l.text << " @" << l.size; }
};

// The texts of the About window top to bottom, with their sizes, at a UI font size.
std::vector<Line> aboutLines(float uiFontSize) {
  testing::HeadlessApp a;
  // The scale is global state. It has to be set before the frame is drawn, and goes back to 13
  // after it so that later tests start from the usual size.
  look::setUIFontScale(uiFontSize);
  SizeSpy spy;
  Harness h([&](kit::Frame& f) { a->aboutView(f); }, spy, {400, 380});
  h.frame();
  look::setUIFontScale(13);
  std::vector<Line> out;
  // Starts above the window, so that even a text at y 0 would pass the strict check below.
  float y = -1;
  for (const auto& n : h.window.accessibilityTree()) {
    if (n.role != kit::Role::Text) continue;
    // Strictly greater: two texts on the same row would fail here, so the list returned really
    // runs from top to bottom.
    EXPECT_GT(n.bounds.y, y) << n.name;
    y = float(n.bounds.y);
    // A text that was never shaped under this exact name gets size 0 from the map, which matches
    // no expected size.
    out.push_back({n.name, spy.sizes[n.name]});
  }
  return out;
}

std::string buildLine() {
#if defined(__linux__) && defined(__x86_64__)
  return "linux / amd64";
#else
  return "";  // checked only where its words are known
#endif
}

TEST(AboutView, TextsInOrderAndTheirSizes) {
  const std::string toolchain = "g++ " __VERSION__;
  struct Case {
    float uiFontSize;
    std::vector<Line> want;
  };
  // Scaled texts grow in proportion to the UI font size over 13: at 15 a size of 12 becomes 12 *
  // 15 / 13, about 13.85, and 11 becomes about 12.69.
  const float k = 15.f / 13.f;
  for (const Case& c : {Case{13,
                             {{"Kestrava", 24},
                              {"轻量的 Go 集成开发环境", 12},
                              {"版本 26.0.0.2", 11},
                              {buildLine(), 11},
                              {toolchain, 11}}},
                        // the product name and the build line keep their sizes
                        Case{15,
                             {{"Kestrava", 24},
                              {"轻量的 Go 集成开发环境", 12 * k},
                              {"版本 26.0.0.2", 11 * k},
                              {buildLine(), 11},
                              {toolchain, 11 * k}}}}) {
    SCOPED_TRACE(c.uiFontSize);
    std::vector<Line> got = aboutLines(c.uiFontSize);
    // Where the build line's words are not known, the text is blanked to equal the empty one
    // expected, while its size is still compared. The count is tested first because got[3] needs
    // four entries.
    if (buildLine().empty() && got.size() == 5) got[3].text.clear();
    // Stops the case on a wrong count, since the loop below indexes both lists by the same i.
    ASSERT_EQ(got.size(), c.want.size());
    for (size_t i = 0; i < got.size(); i++) {
      EXPECT_EQ(got[i].text, c.want[i].text);
      // The scaled sizes are computed in floating point on both sides, so a tiny rounding
      // difference is allowed.
      EXPECT_FLOAT_EQ(got[i].size, c.want[i].size) << got[i].text;
    }
  }
}

// The window follows the workbench's look: its theme record, background and text colours.
TEST(AboutView, InstallsTheWorkbenchTheme) {
  testing::HeadlessApp a;
  for (bool light : {false, true}) {
    SCOPED_TRACE(light);
    // Replaced before the harness draws, because aboutView reads th on each frame.
    a->th = look::theme(light, "");
    a->th.text = kit::Hex("#102030");  // no look of its own has these
    a->th.textMuted = kit::Hex("#405060");
    kit::Theme seen;
    Harness h(
        [&](kit::Frame& f) {
          // The theme is read after aboutView has run, so it is the one the view installed and not
          // the one the frame began with.
          a->aboutView(f);
          seen = f.theme();
        },
        {400, 380});
    h.frame();
    EXPECT_EQ(seen.background, a->th.background);
    EXPECT_EQ(seen.text, a->th.text);
    const auto fills = h.painter.of(PaintOp::Kind::FillRect);
    ASSERT_FALSE(fills.empty());
    // The first fill is the column's background. It must cover the whole window, since nothing
    // else is painted beneath the view.
    EXPECT_EQ(fills[0].color, a->th.background);
    EXPECT_EQ(fills[0].rect, (kit::Rect{0, 0, 400, 380}));
    const auto lines = h.painter.of(PaintOp::Kind::DrawLine);
    // One line for each of the five texts, in column order: name, tagline, version, build line,
    // compiler. Only the first uses the main text colour.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0].color, a->th.text);  // the product name
    for (size_t i = 1; i < lines.size(); i++) EXPECT_EQ(lines[i].color, a->th.textMuted) << i;
    const auto pictures = h.painter.of(PaintOp::Kind::Image);
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(pictures[0].image, (light ? look::logos().light : look::logos().dark).data());
    // The width aboutView passes to logoCard.
    EXPECT_EQ(pictures[0].rect.w, 92);
  }
}

}  // namespace
}  // namespace kestrava::app
