// The frame of a code editor: its geometry, the order of its layers, the caret blink, the
// redraws it asks for and the marks shared by all visible lines.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "editor/core/find.h"
#include "editor/element/paint_pass.h"
#include "editor/element/testing/painted_editor.h"
#include "kit/frame.h"
#include "kit/testing/harness.h"

namespace kestrava::editor {
namespace {

using namespace std::chrono_literals;
using testing::paintedEditor;
using K = kit::testing::PaintOp::Kind;

// Joins n copies with line breaks between them and none after the last, so the text has exactly n
// lines; a trailing break would add an empty one.
std::string lines(int n, std::string_view each) {
  std::string s;
  for (int i = 0; i < n; ++i) s.append(each).append(i + 1 < n ? "\n" : "");
  return s;
}

// Checks the horizontal geometry with 8 px characters. The wrap rows cover the three ways the
// width is decided: the room left over, a narrower wrap column, and the minimum of 8 columns.
TEST(Layout, GutterTextXAndWrapWidth) {
  struct tc {
    const char* name;
    bool wrap;
    int column;
    double width;
    bool signs;
    double wantTextX, wantWrap;
  };
  // Gutter of a short text: one digit (8) + 1.5 characters (12) + 4 = 24; text at 28.
  const tc cases[] = {
      {"no wrap", false, 0, 400, false, 28, 0},
      {"wrap to the element", true, 0, 400, false, 28, 400 - 28 - 10 - 4},
      {"a wrap column narrower than the room", true, 40, 1000, false, 28, 40 * 8},
      {"narrower than 8 columns", true, 0, 60, false, 28, 8 * 8},
      {"diff signs", false, 0, 400, true, 28 + 16, 0},
  };
  for (const tc& c : cases) {
    SCOPED_TRACE(c.name);
    options o;
    o.wrap = c.wrap;
    o.wrapColumn = c.column;
    o.signs = c.signs;
    paintedEditor t("a^bc", o);
    // A nonzero offset beforehand shows the difference between wrapping, which resets it to 0, and
    // no wrapping, which leaves it at 30.
    t.e.scrollX = 30;
    layout(t.e, c.width, 200, 1);
    EXPECT_EQ(t.e.gutterW, 24);
    EXPECT_EQ(t.e.textX, c.wantTextX);
    EXPECT_EQ(t.e.laidW, c.width);
    EXPECT_EQ(t.e.viewH, 200);
    EXPECT_EQ(t.e.view.wrap, c.wrap);
    if (c.wrap) {
      EXPECT_EQ(t.e.view.wrapWidth, c.wantWrap);
      EXPECT_EQ(t.e.scrollX, 0);
    } else {
      EXPECT_EQ(t.e.scrollX, 30);
    }
  }
}

TEST(Layout, NoGutterPutsTheTextAt8AndHiddenLinesReachTheGeometry) {
  options o;
  o.lineNumbers = LineNumbersHidden;
  paintedEditor t(lines(10, "x"), o);
  t.e.folds = {{2, 5}};
  layout(t.e, 400, 200, 1);
  EXPECT_EQ(t.e.gutterW, 0);
  EXPECT_EQ(t.e.textX, 8);
  EXPECT_EQ(t.e.view.heights.n, 10);
  ASSERT_EQ(t.e.view.heights.hidden.size(), 1u);
  // The fold's first line, 2, stays visible as its header, so the hidden span begins at 3.
  EXPECT_EQ(t.e.view.heights.hidden[0], (lineSpan{3, 5}));
}

// Paints a block in its own colour, so the test can see where in the frame it came.
struct blockDecor final : decor {
  kit::Color colour{1, 2, 3, 255};
  int ends = 0;
  blockList list = std::make_shared<const std::vector<block>>(std::vector<block>{{.line = 1, .height = 10}});
  blockList blocks() override { return list; }
  void paintBlock(kit::Painter& p, Editor&, const block&, kit::Rect r, double) override {
    p.fillRect(r, colour);
  }
  void endFrame() override { ++ends; }
};

// Finds the first or last drawing operation of each layer and compares their indexes: background,
// block, text clip, text, gutter clip, line number. Index 0 is the background, so each layer must
// come after it.
TEST(Paint, LayersComeInOrder) {
  blockDecor d;
  options o;
  o.decor = &d;
  paintedEditor t("a^b\ncd", o);
  t.e.diags = {{.Start = 0, .End = 1}};
  t.frame();
  const auto& ops = t.p.ops;
  ASSERT_FALSE(ops.empty());
  EXPECT_EQ(ops[0].kind, K::FillRect);
  EXPECT_EQ(ops[0].color, t.th.Background);
  EXPECT_EQ(ops[0].rect, t.box);
  const int block = t.indexOf(K::FillRect, d.colour);
  int textClip = -1, gutterClip = -1, firstText = -1, number = -1, bar = -1;
  for (size_t i = 0; i < ops.size(); ++i) {
    // The two clips are told apart by where they start: the text clip at the gutter's right edge,
    // the gutter clip at 0 with the gutter's width.
    if (ops[i].kind == K::Clip && ops[i].rect.x == float(t.e.gutterW) && textClip < 0) textClip = int(i);
    if (ops[i].kind == K::Clip && ops[i].rect.x == 0 && ops[i].rect.w == float(t.e.gutterW))
      gutterClip = int(i);
    // Text runs are sorted by x: from textX rightwards it is code, left of the gutter edge it is a
    // line number.
    if (ops[i].kind == K::DrawLine && ops[i].rect.x >= float(t.e.textX) && firstText < 0) firstText = int(i);
    if (ops[i].kind == K::DrawLine && ops[i].rect.x < float(t.e.gutterW) && number < 0) number = int(i);
    if (ops[i].kind == K::Scrollbar && bar < 0) bar = int(i);
  }
  EXPECT_EQ(ops[size_t(textClip)].rect, (kit::Rect{float(t.e.gutterW), 0, 400 - float(t.e.gutterW), 200}));
  EXPECT_LT(0, block);
  EXPECT_LT(block, textClip);
  EXPECT_LT(textClip, firstText);
  EXPECT_LT(firstText, gutterClip);
  EXPECT_LT(gutterClip, number);
  EXPECT_EQ(bar, -1) << "nothing to scroll: no scrollbar";
  EXPECT_EQ(d.ends, 1);
  EXPECT_EQ(t.e.shown, (lineSpan{0, 1}));
  EXPECT_EQ(t.e.paintedBuild, t.e.builds);
  EXPECT_EQ(t.e.r, t.box);
}

TEST(Paint, TheVisibleBandAndTheHorizontalBarFollowTheVisibleArea) {
  paintedEditor t(lines(100, "line"));
  t.e.setScroll(100);
  t.p.clear();
  // Shows just the middle of the 200 px box, y 50 to 150. With a scroll offset of 100 that is
  // content y 150 to 250.
  t.p.setContext(&t.log, {0, 50, 400, 100}, 1, t.now);
  paint(t.e, t.p, t.box);
  // content y 150 to 250: lines 7 to 12 at 20 px each.
  EXPECT_EQ(t.e.shown, (lineSpan{7, 12}));
  // The bar sticks to the bottom of the visible part at 150, less its 10 px track, and not to the
  // bottom of the box at 200.
  EXPECT_EQ(t.e.hbarY, 150 - 10);
  // The lower end, 250, is clamped to the box height of 200.
  EXPECT_EQ(t.e.shownY, (std::pair<double, double>{150, 200}));
  // The visible 100 px are less than the minimum padding of 400.
  EXPECT_EQ(t.e.pad, 400);
}

struct blinkCase {
  const char* name;
  bool focused;
  CursorShape shape;
  // Time from the start of the blink to the painted frame.
  Duration since;
  bool dragging;
  bool wantCaret;
  bool wantRepaint;
  // Counted from the frame's own time, and compared only when a repaint is wanted.
  Duration repaintIn;
};

TEST(Paint, CaretBlink) {
  const blinkCase cases[] = {
      {"on at first", true, CursorBar, 0ms, false, true, true, 500ms},
      {"off at 0.7 s", true, CursorBar, 700ms, false, false, true, 300ms},
      {"on again at 1.2 s", true, CursorBar, 1200ms, false, true, true, 300ms},
      {"on while dragging", true, CursorBar, 700ms, true, true, false, 0ms},
      {"unfocused bar", false, CursorBar, 0ms, false, false, false, 0ms},
      {"unfocused underline", false, CursorUnderline, 0ms, false, false, false, 0ms},
      {"unfocused block is an outline", false, CursorBlock, 700ms, false, true, false, 0ms},
  };
  for (const blinkCase& c : cases) {
    SCOPED_TRACE(c.name);
    options o;
    o.cursorShape = c.shape;
    paintedEditor t("ab^c", o);
    t.e.focused = c.focused;
    t.e.gesture.active = c.dragging;
    // Moves the frame time and leaves the blink start alone, so each case picks its phase exactly
    // without waiting.
    t.now = t.e.blinkStart + c.since;
    t.frame();
    const kit::Color cursor = t.th.Cursor;
    // A caret may appear as a solid fill, an outline or a fill at 40% opacity, depending on shape
    // and focus, so finding one of the three counts as drawn.
    const bool drawn = t.indexOf(K::FillRect, cursor) >= 0 || t.indexOf(K::StrokeRect, cursor) >= 0 ||
                       t.indexOf(K::FillRect, cursor.withAlpha(0.4)) >= 0;
    EXPECT_EQ(drawn, c.wantCaret);
    if (c.shape == CursorBlock && !c.focused) {
      EXPECT_GE(t.indexOf(K::StrokeRect, cursor), 0);
    }
    ASSERT_EQ(!t.log.repaints.empty(), c.wantRepaint);
    if (c.wantRepaint) {
      EXPECT_EQ(t.log.repaints.back(), t.now + c.repaintIn);
    }
  }
}

// Runs three frames that change one cause at a time. The first matches what was built, the second
// changes the width class of the find bar, and the third changes the height alone.
TEST(Paint, AsksForANewBuildWhenTheHeightOrTheFindBarsWidthClassChanges) {
  kit::testing::Harness h([](kit::Frame&) {});
  h.frame();
  int wakeups = 0;
  // Set after the harness's first frame, so wakeups from that frame are not counted.
  h.window.setWakeup([&] { ++wakeups; });
  paintedEditor t("find me");
  t.e.services = h.window.services();
  t.e.find.open = true;
  t.e.find.query = "me";
  t.e.find.builtW = 300;
  t.box = {0, 0, 300, 200};
  t.frame();
  h.frame();
  EXPECT_EQ(wakeups, 0) << "class 0 as built";
  t.box = {0, 0, 400, 200};
  t.frame();
  h.frame();
  EXPECT_EQ(wakeups, 1) << "class 1 now";
  // builtW is still 300 because nothing rebuilt the bar, so an open bar would ask again and hide
  // whether the height did.
  t.e.find.open = false;
  t.box = {0, 0, 400, 150};
  t.frame();
  h.frame();
  EXPECT_EQ(wakeups, 2) << "another height";
  // The paint itself records the new height, so a further frame at 150 would not ask for it again.
  EXPECT_EQ(t.e.builtViewH, 150);
}

TEST(Paint, FitRangeCoversTheWholeTextUntilAPaintBelongsToTheLatestBuild) {
  paintedEditor t(lines(100, "x"));
  t.e.o.fitContent = true;
  // No paint belongs to the current build yet, so the range is the full 100 lines of 20 px.
  EXPECT_EQ(fitRange(t.e), (std::pair<double, double>{0, 2000}));
  // Covers everything, so the paint below finds its visible band inside the built one.
  t.e.builtY = {0, 2000};
  t.p.clear();
  t.p.setContext(&t.log, {0, 100, 400, 50}, 1, t.now);
  t.box = {0, 0, 400, 2000};
  paint(t.e, t.p, t.box);
  // The visible band is 100 to 150 with 400 of padding on both sides. The start is negative, as
  // fitRange does not clamp to the text.
  EXPECT_EQ(fitRange(t.e), (std::pair<double, double>{100 - 400, 150 + 400}));
  // A new build makes the painted band stale, and the full range comes back.
  ++t.e.builds;
  EXPECT_EQ(fitRange(t.e), (std::pair<double, double>{0, 2000}));
}

// In the sample texts, square brackets enclose the selection and ^ marks a caret. An empty result
// means that there is nothing to highlight elsewhere.
TEST(Marks, Occurrence) {
  struct tc {
    const char* name;
    std::string text;
    // Null stands for the 200-byte string, which is computed and so cannot be written as a literal
    // in the table.
    const char* want;
  };
  // One byte over the limit of 200, which is itself still accepted; dropping the first byte gives
  // the longest selection that counts.
  const std::string wide(201, 'x');
  const tc cases[] = {
      {"a word", "[ab] cab ab", "ab"},
      {"201 bytes", "[" + wide + "]", ""},
      {"200 bytes", "[" + wide.substr(1) + "]", nullptr},
      {"blanks only", "a[  \t]b", ""},
      {"across a line break", "[ab\n]c", ""},
      {"a caret", "ab^c", ""},
  };
  for (const tc& c : cases) {
    SCOPED_TRACE(c.name);
    paintedEditor t(c.text);
    frameMarks m;
    prepare(t.e, m);
    EXPECT_EQ(m.occurrence, c.want ? std::string(c.want) : wide.substr(1));
  }
}

TEST(Marks, BracketsAndTheActiveGuideNeedExactlyOneCaret) {
  options o;
  o.indentGuides = true;
  paintedEditor one("func f() {\n\t\tx(^)\n}", o, "a.go");
  frameMarks m;
  // prepare reads the line range from the marks, so the caller has to set it beforehand.
  m.last = 2;
  prepare(one.e, m);
  EXPECT_TRUE(m.brackets);
  // The first line and its break take bytes 0 to 10, the two tabs 11 and 12, and x is 13, which
  // puts the innermost bracket at 14.
  EXPECT_EQ(m.open.Start, 14);
  // Two tabs give guides at levels 0 and 1, and the innermost is the active one.
  EXPECT_EQ(m.guide.level, 1);
  EXPECT_EQ(m.caretLines, std::vector<int>{1});

  paintedEditor two("func f() {\n\t\tx(^)\n}^", o, "a.go");
  frameMarks n;
  n.last = 2;
  prepare(two.e, n);
  EXPECT_FALSE(n.brackets);
  // Level -1 is the value of a default guide, left in place because there are two carets. The
  // caret lines are still collected for both.
  EXPECT_EQ(n.guide.level, -1);
  EXPECT_EQ(n.caretLines, (std::vector<int>{1, 2}));
}

TEST(Marks, MatchesAndDiagnosticsOfTheVisibleLines) {
  paintedEditor t(lines(10, "ab ab"));
  t.e.find.open = true;
  t.e.find.query = "ab";
  // Sorted by start, as the binary search in prepare requires. The second ends before the band and
  // the fourth starts after it.
  t.e.diags = {
      {.Start = 0, .End = 40}, {.Start = 7, .End = 8}, {.Start = 20, .End = 21}, {.Start = 40, .End = 41}};
  frameMarks m;
  m.first = 3, m.last = 4;  // bytes 18 to 29
  prepare(t.e, m);
  // Two matches per line, starting at 18, 21, 24 and 27. The last one ends exactly at the end of
  // the band and still counts.
  ASSERT_EQ(m.matches.size(), 4u);
  EXPECT_EQ(m.matches.front(), (diffRange{18, 20}));
  EXPECT_EQ(m.matches.back(), (diffRange{27, 29}));
  ASSERT_EQ(m.diags.size(), 2u);
  EXPECT_EQ(m.diags[0]->End, 40) << "a long one that starts before the lines";
  EXPECT_EQ(m.diags[1]->Start, 20);
}

TEST(Indent, BlankLinesAndGuideLevels) {
  // Tab size 4: lines indented 4, (blank), 8, 8, 0.
  paintedEditor t("a\n    b\n\n        c\n        d\ne");
  EXPECT_EQ(lineIndent(t.e, 1), 4);
  EXPECT_EQ(lineIndent(t.e, 2), 8) << "the larger of its neighbours";
  EXPECT_EQ(lineIndent(t.e, 0), 0);
  frameMarks m;
  EXPECT_EQ(activeGuide(t.e, m, 3), (guideSpan{1, 2, 4}));
  EXPECT_EQ(activeGuide(t.e, m, 1), (guideSpan{0, 1, 4}));
  // An unindented line has no active guide, which is the default value.
  EXPECT_EQ(activeGuide(t.e, m, 0), guideSpan{});
}

}  // namespace
}  // namespace kestrava::editor
