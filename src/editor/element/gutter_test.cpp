// The gutter's numbers, marks, change markers, bars and chevrons, and the scrollbars with
// their overview marks.
#include <gtest/gtest.h>

#include <string>

#include "editor/element/git_diff.h"
#include "editor/element/gutter.h"
#include "editor/element/testing/painted_editor.h"

namespace kestrava::editor {
namespace {

using testing::paintedEditor;
using Op = kit::testing::PaintOp;
using K = Op::Kind;

// Joins n copies of each without a newline at the end, so the text has exactly n lines; with the
// default one-byte line, line i starts at byte 2 * i, which the tests use as an insert position.
std::string lines(int n, std::string_view each = "x") {
  std::string s;
  for (int i = 0; i < n; ++i) s.append(each).append(i + 1 < n ? "\n" : "");
  return s;
}

// The numbers the gutter drew, as digit counts by line top (the test shaper draws 8 px a digit).
std::vector<int> digitsDrawn(const paintedEditor& t) {
  std::vector<int> out;
  for (const Op& op : t.of(K::DrawLine)) {
    if (op.rect.x < float(t.e.gutterW)) out.push_back(int(op.rect.w / 8));
  }
  return out;
}

TEST(Gutter, Numbers) {
  struct tc {
    const char* name;
    LineNumbers mode;
    bool toggled;
    std::vector<int> want;
  };
  // Twelve lines, the caret on the tenth.
  const tc cases[] = {
      {"absolute", LineNumbersAbsolute, false, {1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2}},
      {"relative: the caret's line shows its own number",
       LineNumbersRelative,
       false,
       {1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 1, 1}},
      {"hidden", LineNumbersHidden, false, {}},
      {"hidden but toggled", LineNumbersHidden, true, {1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2}},
      {"absolute but toggled off", LineNumbersAbsolute, true, {}},
  };
  for (const tc& c : cases) {
    SCOPED_TRACE(c.name);
    options o;
    o.lineNumbers = c.mode;
    o.gutterMarks = {{0, {9, 9, 9, 255}}};  // keeps a gutter when numbers are off
    std::string text = lines(12);
    // Byte 18 is the start of the tenth line; the caret there makes relative mode show 9 down to
    // 1, then 10, then 1 and 2, hence a single two-digit entry.
    text.insert(9 * 2, "^");
    paintedEditor t(text, o);
    t.e.toggledNumbers = c.toggled;
    t.box.h = 300;
    t.frame();
    EXPECT_EQ(digitsDrawn(t), c.want);
  }
  // The active number and the colour of the others; right-aligned half a character before
  // the 4-pixel margin.
  paintedEditor t(lines(12).insert(9 * 2, "^"));
  t.box.h = 300;
  t.frame();
  const auto nums = t.of(K::DrawLine);
  // The text is drawn through DrawLine too and before the gutter, so the twelve numbers are the
  // last twelve entries and index 9 of them is the caret's line.
  EXPECT_EQ(nums[nums.size() - 12 + 9].color, t.th.ActiveLineNumber);
  EXPECT_EQ(nums[nums.size() - 12].color, t.th.LineNumber);
  const float right = float(t.e.gutterW) - 4 - 4;
  // x is a number's left edge; one digit is 8 px wide and two are 16, so both end at the same
  // right edge.
  EXPECT_EQ(nums[nums.size() - 12].rect.x + 8, right);
  EXPECT_EQ(nums[nums.size() - 1].rect.x + 16, right);
}

struct sideDecor final : decor {
  lineLook look;
  // -1 leaves the line without a number; the gutter colour and the bar still show there.
  int number(int line) override { return line == 1 ? -1 : line + 1; }
  lineLook lineStyle(int) override { return look; }
};

TEST(Gutter, ADecoratorsNumbersAndLooks) {
  sideDecor d;
  d.look.gutter = {50, 0, 0, 255};
  d.look.number = {51, 0, 0, 255};
  d.look.bar = {52, 0, 0, 255};
  options o;
  o.decor = &d;
  o.folding = true;  // no chevrons beside a decorator
  paintedEditor t("a\nb\nc", o);
  t.frame();
  EXPECT_EQ(digitsDrawn(t), (std::vector<int>{1, 1})) << "the second line shows none";
  for (const Op& op : t.of(K::DrawLine)) {
    if (op.rect.x < float(t.e.gutterW)) EXPECT_EQ(op.color, d.look.number);
  }
  EXPECT_EQ(t.fills(d.look.gutter).size(), 3u);
  const auto bars = t.fills(d.look.bar);
  ASSERT_EQ(bars.size(), 3u);
  EXPECT_EQ(bars[1].rect, (kit::Rect{0, 20, 4, 20}));
  EXPECT_TRUE(t.of(K::Polyline).empty());
}

TEST(Gutter, MarksSitAtOnePlaceInListOrder) {
  options o;
  const kit::Color first{60, 0, 0, 255}, second{61, 0, 0, 255};
  o.gutterMarks = {{1, first}, {1, second}, {5, first}};
  paintedEditor t("a\nb\nc", o);
  t.frame();
  const int a = t.indexOf(K::FillRect, first), b = t.indexOf(K::FillRect, second);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  EXPECT_LT(a, b) << "the later one over the earlier";
  EXPECT_EQ(t.p.ops[size_t(a)].rect, t.p.ops[size_t(b)].rect);
  EXPECT_EQ(t.p.ops[size_t(a)].rect, (kit::Rect{3, 20 + (20 - 9) / 2.f, 9, 9}));
  EXPECT_EQ(t.p.ops[size_t(a)].radius, 4.5f);
  EXPECT_EQ(t.fills(first).size(), 1u) << "line 5 does not exist";
}

TEST(Gutter, ChangeMarkersAgainstTheDiffBase) {
  for (bool folding : {false, true}) {
    SCOPED_TRACE(folding ? "with fold chevrons" : "without fold chevrons");
    options o;
    o.folding = folding;
    // Against the base: a line added before line 1, line 3 modified, a line gone before line 5.
    o.diffBase = NewBuffer("l0\nl1\nl2\nl3\nl4\nl5\nl6\nl7");
    paintedEditor t("l0\nadded\nl1\nmod\nl3\nl5\nl6\nl7", o);
    syncGitDiff(t.e);
    ASSERT_EQ(t.e.gitDiff->hunks().size(), 3u);
    t.frame();
    // numbers: one digit + 1.5 characters (+ 0.8 line heights of chevrons) + 6 + 4; the
    // markers 7 (and the chevrons) left of the right edge.
    EXPECT_EQ(t.e.gutterW, folding ? 46 : 30);
    // With 20 px lines and 8 px characters the width is 8 + 12 + 6 + 4 = 30, or 46 with 16 px of
    // chevrons, so x is 23 either way.
    const float x = float(t.e.gutterW) - 7 - (folding ? 16 : 0);
    const auto added = t.fills(t.th.Added), modified = t.fills(t.th.Modified);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].rect, (kit::Rect{x, 20, 3, 20}));
    ASSERT_EQ(modified.size(), 1u);
    EXPECT_EQ(modified[0].rect, (kit::Rect{x, 60, 3, 20}));
    const auto tri = t.of(K::FillPath);
    ASSERT_EQ(tri.size(), 1u);
    EXPECT_EQ(tri[0].color, t.th.Deleted);
    const std::vector<kit::Point> at = {{x - 1, 97}, {x + 5, 100}, {x - 1, 103}, {0, 0}};
    EXPECT_EQ(tri[0].points, at) << "pointing right at the top of line 5";
  }
}

TEST(Gutter, LinesRemovedAfterTheLastAreMarkedOnIt) {
  options o;
  o.diffBase = NewBuffer("l0\nl1\nl2\nl3");
  paintedEditor t("l0\nl1", o);
  syncGitDiff(t.e);
  t.frame();
  const auto tri = t.of(K::FillPath);
  ASSERT_EQ(tri.size(), 1u);
  const float x = float(t.e.gutterW) - 7;
  EXPECT_EQ(tri[0].points, (std::vector<kit::Point>{{x - 1, 17}, {x + 5, 20}, {x - 1, 23}, {0, 0}}));
}

TEST(Gutter, Chevrons) {
  struct tc {
    const char* name;
    int hover;
    size_t want;
  };
  // Line 0 opens a block, line 3 starts a fold; only the folded one shows while the pointer
  // is away from the gutter.
  const tc cases[] = {{"pointer elsewhere", -1, 1}, {"pointer over the gutter", 0, 2}};
  for (const tc& c : cases) {
    SCOPED_TRACE(c.name);
    options o;
    o.folding = true;
    paintedEditor t("a {\n  b\n}\nc {\n  d\n}", o, "a.go");
    t.e.folds = {{3, 5}};
    t.e.hoverLine = c.hover;
    t.e.pointerIn = c.hover >= 0;
    t.e.pointer = {10, 10};
    t.frame();
    const auto marks = t.of(K::Polyline);
    ASSERT_EQ(marks.size(), c.want);
    const Op& folded = marks.back();
    // A right chevron at the chevron column's centre: gutter 24 + 16 = 40, centre 40 - 4 - 8.
    EXPECT_EQ(folded.points[1], (kit::Point{28 + 1.6f, 60 + 10}));
    EXPECT_EQ(folded.width, 1.5f);
    if (c.hover == 0) {
      EXPECT_EQ(marks[0].color, t.th.ActiveLineNumber) << "beside the pointer";
      EXPECT_EQ(marks[0].points[1], (kit::Point{28, 10 + 1.6f})) << "a down chevron";
    }
  }
}

TEST(Gutter, StripesFollowTheContent) {
  auto stripes = [](double contentY) {
    std::vector<std::pair<float, float>> out;
    barStripes([&](float y, float h) { out.push_back({y, h}); }, 100, 9, contentY);
    return out;
  };
  using v = std::vector<std::pair<float, float>>;
  // The stretch ends at 109, so the stripe from 108 to 110 is cut to 1 px.
  EXPECT_EQ(stripes(0), (v{{100, 2}, {104, 2}, {108, 1}}));
  // The first stripe runs from 99 to 101 and keeps 1 px; the last, 107 to 109, just fits.
  EXPECT_EQ(stripes(1), (v{{100, 1}, {103, 2}, {107, 2}})) << "scrolled by a pixel";
  // fmod gives -1, made 3: the stripe from 97 to 99 lies above top and is dropped, and the next
  // starts at 101.
  EXPECT_EQ(stripes(-1), (v{{101, 2}, {105, 2}})) << "phase made non-negative";
}

TEST(Gutter, AStripedBarIsPaintedOnlyWhereVisible) {
  sideDecor d;
  d.look.bar = {52, 0, 0, 255};
  d.look.stripes = true;
  options o;
  o.decor = &d;
  paintedEditor t(lines(30), o);
  t.e.setScroll(1);
  t.frame();
  const auto s = t.fills(d.look.bar);
  ASSERT_FALSE(s.empty());
  EXPECT_EQ(s.front().rect, (kit::Rect{0, 0, 4, 1})) << "content y 1: the first stripe's last pixel";
  // The pattern's next stripe is at content y 4, which is y 3 on screen.
  EXPECT_EQ(s[1].rect, (kit::Rect{0, 3, 4, 2}));
  EXPECT_LE(s.back().rect.bottom(), 200);
}

TEST(Scrollbars, OverviewMarks) {
  // 10,000 lines of 20 px in a 200 px element: a line is 0.02 px of the bar.
  options o;
  std::string text = lines(10000);
  // Lines 100 to 109 are new; three close lines and one far one hold the find matches.
  text.replace(200, 20, lines(10, "y") + "\n");
  for (int line : {5000, 2, 1, 0}) text.replace(size_t(line) * 2, 1, "ab");
  o.diffBase = NewBuffer(std::string(text).erase(203, 20));
  paintedEditor t(text, o);
  t.e.find.open = true;
  t.e.find.query = "ab";
  t.e.diags = {{.Start = 3, .End = 4, .Severity = SeverityHint}};
  syncGitDiff(t.e);
  ASSERT_EQ(t.e.gitDiff->hunks(), (std::vector<diff::Hunk>{{100, 100, 100, 110}}));
  t.frame();
  const auto bars = t.of(K::Scrollbar);
  ASSERT_EQ(bars.size(), 1u) << "the track only: the pointer is away";
  EXPECT_TRUE(bars[0].scrollbar.thumb.empty());
  std::vector<Op> find;  // on the bar; the text has its own highlight in that colour
  for (const Op& op : t.fills(t.th.CurrentMatch)) {
    if (op.rect.x >= 390) find.push_back(op);
  }
  ASSERT_EQ(find.size(), 2u) << "one mark for the three close lines";
  EXPECT_EQ(find[0].rect.x, 400 - 10 + 3);
  EXPECT_EQ(find[0].rect.h, 2);
  const double total = 10000 * 20.0;
  EXPECT_NEAR(find[1].rect.y, 5000 * 20 / total * 200, 0.01);
  const auto hint = t.fills(t.th.Hint);
  ASSERT_EQ(hint.size(), 1u);
  EXPECT_EQ(hint[0].rect.x, 400 - 3);
  const auto added = t.fills(t.th.Added);
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0].rect.w, 3);
  EXPECT_NEAR(added[0].rect.y, 100 * 20 / total * 200, 0.01);
  EXPECT_TRUE(t.fills(t.th.Text.withAlpha(0.5)).empty()) << "no caret marks without thumbs";
}

TEST(Scrollbars, ThumbsAndCaretMarksWithKeepScrollbars) {
  struct tc {
    const char* name;
    int carets;
    size_t marks;
  };
  const tc cases[] = {{"100 carets", 100, 100}, {"101 carets", 101, 0}};
  for (const tc& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text;
    // Lines of 200 characters are wider than the element, which brings up the horizontal bar; the
    // first c.carets lines have a caret each.
    for (int i = 0; i < 200; ++i) text += (i < c.carets ? "^" : "") + std::string(200, 'x') + "\n";
    options o;
    o.keepScrollbars = true;
    paintedEditor t(text, o);
    t.frame();
    EXPECT_EQ(t.fills(t.th.Text.withAlpha(0.5)).size(), c.marks);
    const auto bars = t.of(K::Scrollbar);
    ASSERT_EQ(bars.size(), 3u) << "the vertical track, its thumb, the horizontal bar";
    EXPECT_TRUE(bars[0].scrollbar.thumb.empty());
    EXPECT_FALSE(bars[1].scrollbar.thumb.empty());
    // The thumb is drawn apart from the track so that the overview marks lie between the two.
    EXPECT_FALSE(bars[1].scrollbar.style.track.visible()) << "the thumb alone";
    EXPECT_EQ(bars[2].scrollbar.axis, kit::Axis::Horizontal);
    EXPECT_EQ(bars[2].scrollbar.track.y, 200 - 10);
  }
}

}  // namespace
}  // namespace kestrava::editor
