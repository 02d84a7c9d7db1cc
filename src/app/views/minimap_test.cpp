/*
 * Checks the minimap from the arithmetic up: plans and cell ranges on plain numbers, then bars,
 * band and separator as operations kept by a RecordingPainter, then a whole window in which a
 * click on a cell scrolls the editor. The expected pixels follow from the margins, ratios and
 * minimums in the drawing code, so changing one of those means working the numbers here out again.
 * The gutter width is checked against fixed sums and against the width the editor itself lays out.
 */
#include <gtest/gtest.h>

#include "app/views/minimap.h"
#include "app/views/tabs_fixture.h"
#include "editor/element/element.h"
#include "kit/testing/harness.h"

namespace kestrava::app {
namespace {

using testing::Tabs;
using K = kit::testing::PaintOp::Kind;

std::string lines(int n, std::string_view line = "x := 1") {
  std::string s;
  // No newline after the last line, as it would add an empty one and the buffer would hold n + 1
  // lines.
  for (int i = 0; i < n; i++) s.append(line).append(i + 1 < n ? "\n" : "");
  return s;
}

TEST(Minimap, Plans) {
  struct Case {
    const char* name;
    int64_t n;
    double total, scrollY;
    float h;
    bool shown;
    float d;
    int k;
    double v, s;
  };
  // In rows not shown the last four numbers are never read. Four tall lines: avg is 1000, so 0.4
  // of a line fits and v is 0.1. No height known: 300 pixels give 18.75 cells, cut to 18. The last
  // row would have 125 cells without the limit of 72.
  const Case cases[] = {
      {"the document fits", 10, 200, 0, 800, false, 0, 0, 0, 0},
      {"not laid out", 10000, 200000, 0, 0, false, 0, 0, 0, 0},
      {"three tall lines", 3, 3000, 0, 400, false, 0, 0, 0, 0},
      {"four tall lines", 4, 4000, 0, 400, true, 12, 1, 0.1, 0},
      {"10,000 lines in 800 pixels", 10000, 200000, 100000, 800, true, 800, 50, 0.004, 0.5},
      {"scrolled past the end", 10000, 200000, 300000, 800, true, 800, 50, 0.004, 0.996},
      {"scrolled above the start", 10000, 200000, -20, 800, true, 800, 50, 0.004, 0},
      {"no height known", 100, 0, 0, 800, true, 300, 18, 1, 0},
      {"at most 72 cells", 1000000, 20000000, 0, 2000, true, 2000, 72, 0.0001, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto p = planMinimap(c.n, c.total, c.h, c.scrollY);
    ASSERT_EQ(p.has_value(), c.shown);
    if (!p) continue;
    EXPECT_EQ(p->d, c.d);
    EXPECT_EQ(p->k, c.k);
    // v and s come out of divisions and are compared with a tolerance; d and k must match exactly.
    EXPECT_NEAR(p->v, c.v, 1e-9);
    EXPECT_NEAR(p->s, c.s, 1e-9);
  }
  EXPECT_EQ(minimapCellLines(10000, 50, 2), std::make_pair(int64_t(400), int64_t(600)));
  EXPECT_EQ(minimapCellLines(4, 1, 0), std::make_pair(int64_t(0), int64_t(4)));
}

TEST(Minimap, CellsPaintEveryStepthLine) {
  auto b = editor::NewBuffer(lines(200));
  kit::testing::RecordingPainter p;
  const kit::Color code{1, 2, 3, 255}, comment{4, 5, 6, 255};
  drawMinimapCell(p, *b, 0, 200, 10, 100, 87, 16, code, comment);  // row 0.08: step 19
  const auto bars = p.of(K::FillRect);
  ASSERT_EQ(bars.size(), 11u);  // lines 0, 19, ..., 190
  EXPECT_FLOAT_EQ(bars[1].rect.y, 100 + 19 * 0.08f);
  EXPECT_EQ(bars[0].rect.h, 1) << "bars at least a pixel high";
}

TEST(Minimap, BarsStartAtTheIndentAndCountWideCharactersTwice) {
  // Five lines, the fourth of them blank. In 50 pixels each gets a row of 10, so no line is
  // skipped and a bar is 6.2 high.
  auto b = editor::NewBuffer("x\n\t// note\n" + lines(1, "一二三四五六七八九十一二三四五六七八九十") + "\n   \n" +
                             std::string(200, 'y'));
  kit::testing::RecordingPainter p;
  const kit::Color code{1, 2, 3, 255}, comment{4, 5, 6, 255};
  drawMinimapCell(p, *b, 0, 5, 0, 0, 87, 50, code, comment);
  const auto bars = p.of(K::FillRect);
  ASSERT_EQ(bars.size(), 4u);  // the blank line paints nothing
  EXPECT_EQ(bars[0].rect.x, 3);
  EXPECT_EQ(bars[0].rect.w, 1.5f) << "at least 1.5 pixels long";
  EXPECT_FLOAT_EQ(bars[0].rect.h, 6.2f);
  EXPECT_EQ(bars[2].rect.y, 20);
  EXPECT_EQ(bars[0].color, code);
  // The 3-pixel left margin plus 4 for the tab.
  EXPECT_EQ(bars[1].rect.x, 7);  // a tab in
  EXPECT_EQ(bars[1].rect.w, 7);
  EXPECT_EQ(bars[1].color, comment);
  EXPECT_EQ(bars[2].rect.w, 40);  // 20 Chinese characters
  EXPECT_EQ(bars[3].rect.w, 87 - 3 - 3);  // cut at the right margin
}

TEST(Minimap, CommentLines) {
  for (const char* c : {"// a", "/* a", "* a", "# a", "-- a"}) EXPECT_TRUE(isCommentLine(c)) << c;
  // The marker must open the line, and half of a two-character marker is not enough.
  for (const char* c : {"a // b", "/", "-", "x"}) EXPECT_FALSE(isCommentLine(c)) << c;
}

minimapPlan seeing(double v, double s = 0) {
  minimapPlan p;
  // drawMinimapBand reads only these two fields, so the rest keep their defaults.
  p.v = v, p.s = s;
  return p;
}

TEST(Minimap, TheBandMarksTheVisiblePart) {
  const kit::Theme th = kit::DarkTheme();
  kit::testing::RecordingPainter p;
  // Exactly at the limit, which already counts as everything visible.
  drawMinimapBand(p, th, seeing(0.999), {0, 0, 87, 800});
  EXPECT_TRUE(p.ops.empty());
  drawMinimapBand(p, th, seeing(0.25, 0.5), {10, 20, 87, 800});
  ASSERT_EQ(p.ops.size(), 3u);
  // The top is 20 + 0.5 * 800 = 420 and the height 0.25 * 800 = 200, so the lower edge below lies
  // at 620.
  EXPECT_EQ(p.ops[0].rect, (kit::Rect{10, 420, 87, 200}));
  EXPECT_EQ(p.ops[0].color, th.accent.withAlpha(0.1));
  EXPECT_EQ(p.ops[1].points, (std::vector<kit::Point>{{10, 420}, {97, 420}}));
  EXPECT_EQ(p.ops[2].points, (std::vector<kit::Point>{{10, 620}, {97, 620}}));
  EXPECT_EQ(p.ops[2].color, th.accent.withAlpha(0.42));
  // Without this, ops[0] would still be the band painted before.
  p.clear();
  drawMinimapBand(p, th, seeing(0.001), {0, 0, 87, 800});
  EXPECT_EQ(p.ops[0].rect.h, 3) << "a band at least 3 pixels high";
}

TEST(Minimap, AClickOnACellScrollsItsFirstLineToTheTop) {
  // 937 pixels of window leave the editor 800 (the status bar takes 24, the breadcrumb 22).
  Tabs t({}, {1000, 937});
  auto d = t.open("long.go", lines(10000));
  t.w.redraw();
  t.w.frames.settle();
  // The click below relies on this height: 800 pixels make 50 cells of 16 pixels.
  ASSERT_EQ(t.w.frames.rect("editor")->h, 800);
  const auto cells = t.w.frames.rect("cells");
  ASSERT_TRUE(cells.has_value());
  EXPECT_EQ(cells->h, 800);
  EXPECT_EQ(t.w.frames.rect("minimap")->w, kMinimapWidth);
  // The middle of cell 2, whose lines start at 10000 * 2 / 50 = 400.
  t.w.frames.click({cells->x + 40, cells->y + 2.5f * 16});
  t.w.frames.settle();
  EXPECT_EQ(d->st.ScrollY(), d->st.LineTop(400));

  t.w->ToggleMinimap();
  t.w.redraw();
  EXPECT_FALSE(t.w.frames.rect("minimap").has_value());
}

TEST(Minimap, NoneForADocumentThatFits) {
  Tabs t({"a.go"});
  // Shows that the editor was laid out, so the minimap is missing because the document fits and
  // not because the height is 0.
  EXPECT_GT(t.w.frames.rect("editor")->h, 0);
  EXPECT_FALSE(t.w.frames.rect("minimap").has_value());
}

TEST(GutterWidth, ThePartsOfTheGutter) {
  // Three digits of 8, 12 beside them, 16 for the chevrons and 4 of margin.
  EXPECT_EQ(gutterWidth(5, true, true, 8, 20), 56);
  EXPECT_EQ(gutterWidth(5, false, false, 8, 20), 0);
  EXPECT_EQ(gutterWidth(12345, true, false, 8, 20), 5 * 8 + 12 + 4);
  // 22.5 + 11.25 + 4 = 37.75, rounded up to 38; a count of 0 is treated as one line.
  EXPECT_EQ(gutterWidth(0, true, false, 7.5, 20), std::ceil(3 * 7.5 + 1.5 * 7.5 + 4));
}

// Without gutter marks and a diff base, the editor lays its gutter out as wide.
TEST(GutterWidth, AgreesWithTheEditor) {
  // 999 and 1000 lie on either side of the step from three digits to four.
  for (int n : {1, 5, 999, 1000, 123456})
    for (bool numbers : {true, false})
      for (bool folding : {true, false}) {
        SCOPED_TRACE(::testing::Message() << n << " lines, numbers " << numbers << ", folding " << folding);
        editor::State st;
        st.Buffer = editor::NewBuffer(lines(n));
        st.LineNumbers = numbers ? editor::LineNumbersAbsolute : editor::LineNumbersHidden;
        st.NoFolding = !folding;
        kit::testing::Harness h([&](kit::Frame& f) { editor::View(f, st).size(600, 400); });
        // The editor's character width, line height and gutter width are read after a frame,
        // because layout sets them.
        h.frame();
        const editor::Editor& e = st.ed();
        // Compared exactly, so a change to the editor's gutter formula has to be made in
        // gutterWidth too.
        EXPECT_EQ(gutterWidth(n, numbers, folding, float(e.view.charWidth), float(e.view.lineHeight)), e.gutterW);
      }
}

TEST(GutterWidth, NoSeparatorWithoutAGutter) {
  kit::testing::RecordingPainter p;
  gutterSeparator(p, {9, 9, 9, 255}, 0, {0, 0, 600, 400});
  gutterSeparator(p, {9, 9, 9, 255}, 1, {0, 0, 600, 400});    // at the left edge
  gutterSeparator(p, {9, 9, 9, 255}, 600, {0, 0, 600, 400});  // past the right edge
  EXPECT_TRUE(p.ops.empty());
  gutterSeparator(p, {9, 9, 9, 255}, 40, {10, 20, 600, 400});
  ASSERT_EQ(p.ops.size(), 1u);
  // The gutter ends at 10 + 40 = 50, and the line takes the pixel before that, over the full
  // height of the rectangle.
  EXPECT_EQ(p.ops[0].rect, (kit::Rect{49, 20, 1, 400}));
}

}  // namespace
}  // namespace kestrava::app
