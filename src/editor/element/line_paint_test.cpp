// The layers of a painted line, in order, and the cases of each layer.
#include <gtest/gtest.h>

#include <string>

#include "editor/core/assist.h"
#include "editor/element/line_paint.h"
#include "editor/element/testing/painted_editor.h"

namespace kestrava::editor {
namespace {

using testing::paintedEditor;
using Op = kit::testing::PaintOp;
using K = Op::Kind;

// The text starts at x 28 (a one-digit gutter of 24, then 4); characters are 8 wide.
constexpr float X0 = 28;

TEST(LinePaint, LayersOfARowWithACaretComeInOrder) {
  options o;
  o.activeLine = true;
  o.indentGuides = true;
  o.whitespace = WhitespaceAll;
  // Colours that no theme entry is expected to share, so that indexOf finds these two fills and
  // not another layer's.
  const kit::Color lineBg{200, 1, 1, 255}, textBg{201, 1, 1, 255};
  o.backgrounds = {{0, 0, lineBg}};
  o.textBgs = {{1, 2, textBg}};
  paintedEditor t("\tf(x^) ab\n\ty", o);
  // The fold hides the second line, which gives the first one its placeholder box.
  t.e.folds = {{0, 1}};
  t.e.find.open = true;
  t.e.find.query = "ab";
  // Bytes 7 to 9 are the b and the line break.
  t.e.diags = {{.Start = 7, .End = 9}};
  t.frame();
  const kit::Color glyph = t.th.Text;
  // Listed in the order the layers must be painted, each found by its kind of operation and its
  // colour. The ASSERT_GE below fails for a layer that was not painted at all, so a missing one
  // cannot pass as early.
  const int order[] = {
      t.indexOf(K::FillRect, lineBg),
      t.indexOf(K::FillRect, t.th.ActiveLine),
      t.indexOf(K::FillRect, textBg),
      t.indexOf(K::FillRect, t.th.CurrentMatch),
      t.indexOf(K::StrokeRect, t.th.MatchingBracket),
      t.indexOf(K::FillRect, t.th.ActiveIndentGuide),
      t.indexOf(K::DrawLine, glyph),
      t.indexOf(K::StrokePath, t.th.Whitespace),
      t.indexOf(K::Polyline, t.th.Error),
      t.indexOf(K::FillRect, t.th.Occurrence),
      t.indexOf(K::FillRect, t.th.Cursor),
  };
  for (size_t i = 0; i < std::size(order); ++i) {
    SCOPED_TRACE(i);
    ASSERT_GE(order[i], 0);
    if (i > 0) EXPECT_LT(order[i - 1], order[i]);
  }
  // The caret after "x": the tab is 4 columns, so column 7.
  const auto carets = t.fills(t.th.Cursor);
  ASSERT_EQ(carets.size(), 1u);
  EXPECT_EQ(carets[0].rect, (kit::Rect{X0 + 7 * 8 - 1, 0, 2, 20}));
  // The brackets outlined one by one, inset by a pixel at top and bottom.
  const auto boxes = t.of(K::StrokeRect);
  // The tab takes columns 0 to 3 and f column 4, so the brackets stand at columns 5 and 7, with x
  // between them.
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].rect, (kit::Rect{X0 + 5 * 8, 1, 8, 18}));
  EXPECT_EQ(boxes[1].rect, (kit::Rect{X0 + 7 * 8, 1, 8, 18}));
  // The fold placeholder after the text ("\tf(x) ab" is 11 columns).
  const auto fold = t.fills(t.th.Occurrence);
  // There is no selected text whose occurrences could be marked, so the one fill in this colour is
  // the placeholder's.
  ASSERT_EQ(fold.size(), 1u);
  EXPECT_EQ(fold[0].rect, (kit::Rect{X0 + 11 * 8 + 4, 3, 3 * 8 + 8, 14}));
  EXPECT_EQ(fold[0].radius, 4);
}

// A hint shown beside a bracket (a parameter name after "(", one before ")") stays readable:
// the match box outlines the bracket alone.
TEST(LinePaint, BracketBoxesLeaveInlayHintsBesideThemUncovered) {
  struct Case {
    const char* name;
    int64_t hintAt;
    float open, close;  // the boxes' left edges, in columns from the text's start
  };
  // "f(x)": the hint "name: " is 6 columns wide.
  const Case cases[] = {
      {"after the opening bracket", 2, 1, 3 + 6},
      {"before the closing bracket", 3, 1, 3 + 6},
  };
  // Both hints push the closing bracket to column 9. In the first case the hint takes columns 2 to
  // 7 and x column 8; in the second, x takes column 2 and the hint columns 3 to 8. A box that
  // included the hint would be wider than 8.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    paintedEditor t("f(^x)");
    setInlays(t.e, {{.Offset = c.hintAt, .Text = "name: ", .Trailing = false, .Ellipsis = ""}});
    t.frame();
    const auto boxes = t.of(K::StrokeRect);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].rect, (kit::Rect{X0 + c.open * 8, 1, 8, 18}));
    EXPECT_EQ(boxes[1].rect, (kit::Rect{X0 + c.close * 8, 1, 8, 18}));
  }
}

TEST(LinePaint, LayersOfARowWithASelectionComeInOrder) {
  // The square brackets mark the selection and are not part of the text, which is "ab cab ab". The
  // selected text counts as an occurrence too, so fills are expected at columns 0 and 7.
  paintedEditor t("[ab] cab ab");
  t.e.o.activeLine = true;
  t.frame();
  EXPECT_TRUE(t.fills(t.th.ActiveLine).empty()) << "a touched line is not active";
  const auto occ = t.fills(t.th.Occurrence);
  ASSERT_EQ(occ.size(), 2u) << "not inside cab";
  EXPECT_EQ(occ[0].rect, (kit::Rect{X0, 0, 16, 20}));
  EXPECT_EQ(occ[1].rect, (kit::Rect{X0 + 7 * 8, 0, 16, 20}));
  const int sel = t.indexOf(K::FillRect, t.th.Selection);
  // The selection has to cover the occurrence fill beneath it, but must stay behind the glyphs.
  EXPECT_LT(t.indexOf(K::FillRect, t.th.Occurrence), sel);
  EXPECT_LT(sel, t.indexOf(K::DrawLine, t.th.Text));
  t.e.focused = false;
  t.frame();
  EXPECT_TRUE(t.fills(t.th.Selection).empty());
  EXPECT_EQ(t.fills(t.th.InactiveSelection).size(), 1u);
}

TEST(LinePaint, ActiveLine) {
  struct tc {
    const char* name;
    const char* text;
    bool decorated;
    size_t want;
  };
  // In the second case a caret and a selection share the line, and the selection alone is enough
  // to take the active colour away. In the third, a plain decor with nothing overridden does the
  // same.
  const tc cases[] = {
      {"a caret", "ab^c\nd", false, 1},
      {"a caret and a selection on the line", "a^b[c]\nd", false, 0},
      {"a decorated editor", "ab^c\nd", true, 0},
  };
  for (const tc& c : cases) {
    SCOPED_TRACE(c.name);
    decor d;
    options o;
    o.activeLine = true;
    if (c.decorated) o.decor = &d;
    paintedEditor t(c.text, o);
    t.frame();
    EXPECT_EQ(t.fills(t.th.ActiveLine).size(), c.want);
  }
}

TEST(LinePaint, ASelectedLineBreakIsABoxAfterTheText) {
  paintedEditor t("[ab\nc]d");
  t.frame();
  const auto s = t.fills(t.th.Selection);
  // One fill for "ab", one for the line break, 0.6 of a character wide, and one for "c" on the
  // next line.
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0].rect, (kit::Rect{X0, 0, 16, 20}));
  EXPECT_EQ(s[1].rect, (kit::Rect{X0 + 16, 0, 0.6f * 8, 20}));
  EXPECT_EQ(s[2].rect, (kit::Rect{X0, 20, 8, 20}));
}

TEST(LinePaint, AWrappedLinePaintsEachRowAndItsSelectedBreakOnTheLastRowOnly) {
  options o;
  o.wrap = true;
  std::string words;
  for (int i = 0; i < 12; ++i) words += "aaaa ";
  paintedEditor t("[" + words + "\n]b", o);
  t.frame();
  ASSERT_GE(t.e.view.line(0).rows.size(), 2u);
  std::vector<Op> breaks;
  for (const Op& op : t.fills(t.th.Selection)) {
    // The other selection fills cover whole characters 8 wide, so this width picks out the line
    // break. The painter computes the same product, which makes the exact comparison hold.
    if (op.rect.w == 0.6f * 8) breaks.push_back(op);
  }
  ASSERT_EQ(breaks.size(), 1u);
  EXPECT_EQ(breaks[0].rect.y, 20 * float(t.e.view.line(0).rows.size() - 1));
}

TEST(LinePaint, OccurrencesOfAPunctuationTextNeedNoWordBoundary) {
  // The text is "f(a)(b)" with the first "(" selected. Its twin at column 4 has to be found
  // although a letter follows it.
  paintedEditor t("f[(]a)(b)");
  t.frame();
  const auto occ = t.fills(t.th.Occurrence);
  ASSERT_EQ(occ.size(), 2u);
  EXPECT_EQ(occ[1].rect.x, X0 + 4 * 8);
}

TEST(LinePaint, Squiggles) {
  struct tc {
    const char* name;
    const char* text;
    int64_t start, end;
    float x, w;
  };
  const tc cases[] = {
      {"a range", "abcd", 1, 3, X0 + 8, 16},
      {"start = end covers one byte", "abcd", 2, 2, X0 + 16, 8},
      {"an empty line", "ab\n\ncd", 3, 3, X0, 8},
      {"at the end of a line", "ab\ncd", 2, 2, X0 + 16, 8},
      {"only the line break", "ab\ncd", 2, 3, X0 + 16, 8},
  };
  for (const tc& c : cases) {
    SCOPED_TRACE(c.name);
    paintedEditor t(c.text);
    t.e.diags = {{.Start = c.start, .End = c.end, .Severity = SeverityWarning}};
    t.frame();
    const auto lines = t.of(K::Polyline);
    // Exactly one, also where a range touches two lines. For "ab\ncd" with 2 to 3, the second line
    // starts at 3 and is touched by the range's end, but nothing of it is covered, so it gets no
    // squiggle.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].color, t.th.Warning);
    EXPECT_EQ(lines[0].points.front().x, c.x);
    EXPECT_EQ(lines[0].points.back().x, c.x + c.w);
  }
  // The last step would reach 16, and is cut to 15 to keep within the width.
  const std::vector<kit::Point> want = {{10, 50}, {12, 51.25f}, {14, 48.75f}, {15, 51.25f}};
  EXPECT_EQ(squigglePoints(10, 50, 5), want);
  EXPECT_TRUE(squigglePoints(10, 50, 0).empty());
}

TEST(LinePaint, WhitespaceModes) {
  struct tc {
    const char* name;
    const char* text;
    Whitespace mode;
    std::vector<float> dots;  // columns of the marked spaces
  };
  // In the selection case the text is "a b  c" with bytes 1 to 4 selected: the spaces at 1 and 3
  // are marked, the one at 4 lies outside.
  const tc cases[] = {
      {"boundary keeps a single inner space", "a b  c ", WhitespaceBoundary, {3, 4, 6}},
      {"all", "a b  c ", WhitespaceAll, {1, 3, 4, 6}},
      {"trailing", "a b  c  ", WhitespaceTrailing, {6, 7}},
      {"inside selections only", "a[ b ] c", WhitespaceSelection, {1, 3}},
      {"none", "a b", WhitespaceNone, {}},
      {"selection mode without a selection", "a b", WhitespaceSelection, {}},
  };
  for (const tc& c : cases) {
    SCOPED_TRACE(c.name);
    options o;
    o.whitespace = c.mode;
    paintedEditor t(c.text, o);
    t.frame();
    std::vector<float> cols;
    // Undoes the placing of a dot, whose left edge is one pixel left of the middle of its column:
    // a dot at x 55 gives (55 + 1 - 28 - 4) / 8 = column 3.
    for (const Op& op : t.fills(t.th.Whitespace)) cols.push_back((op.rect.x + 1 - X0 - 4) / 8);
    EXPECT_EQ(cols, c.dots);
  }
}

TEST(LinePaint, TabArrows) {
  // The end point of the shaft, which starts 2 pixels in from the tab's left edge.
  EXPECT_EQ(tabArrow(0, 10, 5, 8)->segments[1].p[0].x, 2 + 6) << "10 px: 6 long";
  EXPECT_EQ(tabArrow(0, 100, 5, 8)->segments[1].p[0].x, 2 + 16) << "100 px: two characters";
  EXPECT_FALSE(tabArrow(0, 3, 5, 8)) << "a tab under 4 px gets none";
  EXPECT_FALSE(tabArrow(0, 4, 5, 8));
  options o;
  o.whitespace = WhitespaceAll;
  // The tab begins at column 1 and reaches the tab stop at column 4. Of its 24 pixels 20 are left
  // after the gaps, and the limit of two characters cuts the arrow to 16.
  paintedEditor t("a\tb", o);
  t.frame();
  const auto arrows = t.of(K::StrokePath);
  ASSERT_EQ(arrows.size(), 1u);
  EXPECT_EQ(arrows[0].points[0], (kit::Point{X0 + 8 + 2, 10}));
  EXPECT_EQ(arrows[0].points[1], (kit::Point{X0 + 8 + 2 + 16, 10})) << "three columns, 24 px";
}

TEST(LinePaint, BlockCaretWidth) {
  struct tc {
    const char* name;
    const char* text;
    float want;
  };
  // At the line's end there is no character to cover, so the caret falls back to one character
  // width. The wide character takes two columns.
  const tc cases[] = {{"at the end of a line", "ab^", 8},
                      {"before a wide character", "a^中b", 16},
                      {"before a letter", "^ab", 8}};
  for (const tc& c : cases) {
    SCOPED_TRACE(c.name);
    options o;
    o.cursorShape = CursorBlock;
    paintedEditor t(c.text, o);
    t.frame();
    const auto block = t.fills(t.th.Cursor.withAlpha(0.4));
    ASSERT_EQ(block.size(), 1u);
    EXPECT_EQ(block[0].rect.w, c.want);
  }
}

TEST(LinePaint, ALineOfMegabytesScrolledToItsEnd) {
  // 24 million pixels wide: floats there step by 2, so the text's left edge must stay double.
  const int64_t n = 3'000'000;
  paintedEditor t("[" + std::string(size_t(n), 'a') + "]");
  t.frame();
  // Puts the end of the text 301 pixels right of where the text area starts. The number is odd on
  // purpose of the check: a left edge held in a float with steps of 2 would miss it by a pixel.
  t.e.scrollX = double(n) * 8 - 301;
  // Counted after a first frame, so only the shaping caused by the scroll is measured.
  const int before = t.shaper.shapeCalls();
  t.frame();
  EXPECT_LT(t.shaper.shapeCalls() - before, 4) << "a selection of the whole line shapes only what is seen";
  const auto carets = t.fills(t.th.Cursor);
  ASSERT_EQ(carets.size(), 1u);
  EXPECT_EQ(carets[0].rect.x, 28 + 301 - 1);
  const auto sel = t.fills(t.th.Selection);
  ASSERT_FALSE(sel.empty());
  EXPECT_EQ(sel.back().rect.x + sel.back().rect.w, 28 + 301) << "the selection ends at the caret";
}

TEST(LinePaint, GuidesAtEveryLevelOfEveryIndentedLine) {
  options o;
  o.indentGuides = true;
  o.wrapGuides = {10};
  paintedEditor t("a^\n    b\n        c", o);
  t.frame();
  std::vector<kit::Rect> got;
  for (const Op& op : t.fills(t.th.IndentGuide)) got.push_back(op.rect);
  // The line indented by 4 has one guide, at column 0, and the line indented by 8 has two, at
  // columns 0 and 4. The unindented line has none.
  const std::vector<kit::Rect> want = {{X0, 20, 1, 20}, {X0, 40, 1, 20}, {X0 + 32, 40, 1, 20}};
  EXPECT_EQ(got, want);
  // The wrap guide does not depend on the indent, so all three lines have it, at column 10.
  EXPECT_EQ(t.fills(t.th.WrapGuide).size(), 3u);
  EXPECT_EQ(t.fills(t.th.WrapGuide)[0].rect.x, X0 + 80);
}

TEST(LinePaint, TheDefinitionLinkIsUnderlinedAndDrawnInItsColour) {
  paintedEditor t("ab^cd ef");
  t.e.link = {1, 4};
  t.frame();
  const kit::Color own = t.e.theme.Tokens[size_t(syntax::TokenLink)].Color;
  // The same fallback as in paint(): a theme without a visible link colour uses the text colour.
  const kit::Color c = own.visible() ? own : t.e.theme.Text;
  bool ruled = false;
  // Searched for among the fills, since others may have the same colour. The link covers bytes 1
  // to 4, so the rule starts one character in and is three characters long.
  for (const Op& op : t.fills(c)) ruled = ruled || op.rect == kit::Rect{X0 + 8, 20 - 2, 24, 1};
  EXPECT_TRUE(ruled);
  t.e.link = {3, 3};
  t.frame();
  for (const Op& op : t.fills(c)) EXPECT_NE(op.rect.h, 1) << "an empty link draws nothing";
}

TEST(LinePaint, PlaceholderOfAnEmptyDocument) {
  options o;
  o.placeholder = "Type here";
  paintedEditor t("", o);
  t.frame();
  const auto texts = t.of(K::DrawLine);
  // The placeholder is drawn ahead of the lines, so it is the first text found.
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts[0].color, t.th.LineNumber);
  EXPECT_EQ(texts[0].rect.x, X0);
}

}  // namespace
}  // namespace kestrava::editor
