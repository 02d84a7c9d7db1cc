// Pointer gestures: clicks by count and modifier, drags, column selection, the gutter,
// autoscroll and hover tracking.
#include "editor/core/pointer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/core/autoscroll.h"
#include "editor/core/folding.h"
#include "editor/core/testing/input_test_util.h"

namespace kestrava::editor {
namespace {

using Fx = testing::inputEditor;

// Each line ends in a break, so the text has n + 1 lines and the last one is empty.
std::string lines(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "line " + std::to_string(i) + "\n";
  return s;
}

// In the marked texts ^ is a caret and [ ] a selection. Each case gets a fresh editor, so nothing
// carries over from the case before. In the shift click case the primary is [f], not the caret at
// 1: its anchor 7 stays, its head goes to 4, and the other caret is dropped.
TEST(PointerClicks, CountAndModifiersChooseTheSelection) {
  struct Case {
    const char* name;
    const char* before;
    int col, line, clicks;
    Mods mods;
    const char* want;
  } cases[] = {
      {"a click places one caret", "^ab cd\nef^", 4, 0, 1, 0, "ab c^d\nef"},
      {"double click selects the word", "^ab cd\nef", 4, 0, 2, 0, "ab [cd]\nef"},
      {"triple click takes the line break", "^ab cd\nef gh\nlast", 1, 1, 3, 0, "ab cd\n[ef gh\n]last"},
      {"triple click on the last line runs to the end", "^ab cd\nlast", 1, 1, 3, 0, "ab cd\n[last]"},
      {"shift click extends the primary from its anchor", "a^b cd e[f]", 4, 0, 1, ModShift, "ab c[d e]f"},
      {"alt click adds a caret", "^ab cd", 3, 0, 1, ModAlt, "^ab ^cd"},
      {"alt click on one of several carets removes it", "^ab ^cd ^ef", 3, 0, 1, ModAlt, "^ab cd ^ef"},
      {"alt click on the only caret leaves it", "ab ^cd", 3, 0, 1, ModAlt, "ab ^cd"},
      {"alt double click adds a word", "^ab cd", 4, 0, 2, ModAlt, "^ab [cd]"},
  };
  for (const Case& c : cases) {
    Fx f(c.before);
    EXPECT_TRUE(f.press(f.cell(c.col, c.line), c.clicks, c.mods)) << c.name;
    // The release ends the gesture the press began; the selection is compared only after both.
    f.release(f.cell(c.col, c.line));
    EXPECT_EQ(f.shown(), c.want) << c.name;
  }
}

// The carets stand at 1 and 6. The press leaves a single selection that still has the primary's
// anchor and id, and the move after it changes only the head, from 4 to 1.
TEST(PointerClicks, ShiftClickKeepsThePrimaryIdAndDragsOn) {
  Fx f("a^bcdef^gh");
  const sel primary = f.e.sels[f.e.primary()];
  f.press(f.cell(4, 0), 1, ModShift);
  ASSERT_EQ(f.e.sels.size(), 1u);
  EXPECT_EQ(f.e.sels[0], (sel{primary.anchor, 4, -1, primary.id}));
  f.move(f.cell(1, 0));
  EXPECT_EQ(f.e.sels[0], (sel{primary.anchor, 1, -1, primary.id}));
}

// The anchor switches between the two ends of the first unit so that this unit stays selected
// whichever way the drag goes. The marked text does not tell anchor from head, so the offsets are
// checked directly: alpha is 0 to 5, beta 6 to 10, gamma 11 to 16.
TEST(PointerDrags, WordAndLineDragsGrowFromTheFirstUnit) {
  Fx f("^alpha beta gamma\nsecond line\nthird");
  f.press(f.cell(8, 0), 2);
  f.move(f.cell(2, 0));  // up: from beta's end back to alpha's start
  EXPECT_EQ(f.e.sels[0].anchor, 10);
  EXPECT_EQ(f.e.sels[0].head, 0);
  f.move(f.cell(13, 0));  // down: from beta's start to gamma's end
  EXPECT_EQ(f.e.sels[0].anchor, 6);
  EXPECT_EQ(f.e.sels[0].head, 16);
  EXPECT_TRUE(f.release(f.cell(13, 0)));
  EXPECT_FALSE(f.release(f.cell(13, 0)));  // nothing left to end

  f.press(f.cell(2, 1), 3);
  f.move(f.cell(1, 2));
  EXPECT_EQ(f.shown(), "alpha beta gamma\n[second line\nthird]");
  f.move(f.cell(1, 0));
  // The first line takes 17 characters with its break and the second 12, which gives 29.
  EXPECT_EQ(f.e.sels[0].anchor, 29);  // the end of the pressed line's break
  EXPECT_EQ(f.e.sels[0].head, 0);
}

// The callback gets the offset under the pointer, 5 here. With Shift held as well the press is an
// ordinary extension: the anchor stays at 5, the head goes to 1, and the callback is not called
// again.
TEST(PointerClicks, DefinitionClickPlacesACaretAndCallsOnce) {
  std::vector<int64_t> calls;
  options o;
  o.onDefinition = [&](int64_t off) { calls.push_back(off); };
  Fx f("^one two", "", o);
  EXPECT_TRUE(f.press(f.cell(5, 0), 1, ModCtrl));
  EXPECT_EQ(calls, (std::vector<int64_t>{5}));
  EXPECT_EQ(f.shown(), "one t^wo");
  f.move(f.cell(1, 0));
  EXPECT_EQ(f.shown(), "one t^wo");  // the gesture ended at the press
  f.press(f.cell(1, 0), 1, ModCtrl | ModShift);
  EXPECT_EQ(calls.size(), 1u);
  EXPECT_EQ(f.shown(), "o[ne t]wo");
}

// A false result means the press passes on, even when it has moved the caret. The selection covers
// 3 to 7, and both a press inside it and one on its end at 7 keep it; a press at 9 collapses it to
// a caret there.
TEST(PointerClicks, RightClickKeepsOrCollapsesAndPassesOn) {
  Fx f("ab [cdef] gh");
  EXPECT_FALSE(f.press(f.cell(5, 0), 1, 0, kit::SecondaryButton));
  EXPECT_EQ(f.shown(), "ab [cdef] gh");
  EXPECT_FALSE(f.press(f.cell(7, 0), 1, 0, kit::SecondaryButton));  // the selection's edge
  EXPECT_EQ(f.shown(), "ab [cdef] gh");
  EXPECT_FALSE(f.press(f.cell(9, 0), 1, 0, kit::SecondaryButton));
  EXPECT_EQ(f.shown(), "ab cdef g^h");
  EXPECT_FALSE(f.press(f.cell(1, 0), 1, 0, 2));  // other buttons are not ours
}

TEST(ColumnSelection, ShortAndFoldedLinesGetNoCaret) {
  Fx f("^abcdefgh\nab\nabcdefgh\n  abcdefgh\nabcdefgh");
  f.e.folds = {{2, 3}};
  f.e.updateHidden();
  f.press(f.cell(4, 0), 1, ModAlt | ModShift);
  f.move({6 * 8, 3 * 20 + 10});  // line 4, shown in the fourth row
  EXPECT_EQ(f.shown(), "abcd[ef]gh\nab\nabcd[ef]gh\n  abcdefgh\nabcd[ef]gh");
  // The goal is the pointer's x in pixels: column 6 times 8 pixels a column.
  for (const sel& s : f.e.sels) EXPECT_EQ(s.goal, 48);
  EXPECT_EQ(f.e.sels[f.e.primary()].head, 38);  // the line under the pointer is the primary

  // Dragging upwards, the pressed line "ab" gets a caret at its end, yet the column pressed is
  // still 5, so the line above selects from 5 to 6.
  Fx up("^abcdefgh\nab\nabcdefgh");
  up.press(up.cell(5, 1), 1, ModAlt | ModShift);  // the first line takes part however short
  up.move(up.cell(6, 0));
  EXPECT_EQ(up.shown(), "abcde[f]gh\nab^\nabcdefgh");
}

TEST(Gutter, ChevronStripTogglesAndTheCallbackTakesThePress) {
  options o;
  o.folding = true;
  Fx f("^func a() {\n\tx := 1\n}\nnext", "a.go", o);
  // The test sets the widths itself, so x below 40 is the gutter and x = 38 falls in the chevron
  // strip beside the text.
  f.e.gutterW = 40;
  f.e.textX = 40;
  ASSERT_TRUE(foldable(f.e, 0));
  EXPECT_TRUE(f.press({38, 10}));
  EXPECT_TRUE(isFolded(f.e, 0));
  f.e.updateHidden();
  f.release({38, 10});
  EXPECT_TRUE(f.press({38, 10}));
  EXPECT_FALSE(isFolded(f.e, 0));
  f.e.updateHidden();
  f.release({38, 10});

  f.press({5, 30});  // elsewhere in the gutter: a line gesture
  f.move({5, 50});
  f.release({5, 50});
  EXPECT_EQ(f.shown(), "func a() {\n[\tx := 1\n}\n]next");

  // The callback gets the zero-based line, 3 for y = 70. No gesture starts and the earlier
  // selection stays as it was.
  std::vector<int> clicked;
  f.e.o.onGutterClick = [&](int line) { clicked.push_back(line); };
  EXPECT_TRUE(f.press({5, 70}));
  EXPECT_EQ(clicked, (std::vector<int>{3}));
  EXPECT_FALSE(f.e.gesture.active);
  EXPECT_EQ(f.shown(), "func a() {\n[\tx := 1\n}\n]next");
}

// The view is 200 pixels high. At y = 1200 the pointer is 1000 below it, and a quarter of that,
// 250, is capped at 75. At y = 240 it is 40 below, so the next frame adds 10 and the scroll
// position becomes 85.
TEST(Autoscroll, AQuarterOfTheDistanceUpTo75PixelsAFrame) {
  Fx f("^" + lines(1000));
  EXPECT_FALSE(autoscroll(f.e));  // no gesture
  f.press(f.cell(1, 2));
  f.move({8, 200 + 1000});
  EXPECT_TRUE(autoscroll(f.e));
  EXPECT_EQ(f.e.scrollY, 75);
  f.move({8, 240});
  EXPECT_TRUE(autoscroll(f.e));
  EXPECT_EQ(f.e.scrollY, 85);
  EXPECT_EQ(f.e.sels[0].head, f.e.offsetAt(8, 240 + 85));  // the selection follows
  f.move({8, 100});
  EXPECT_FALSE(autoscroll(f.e));  // inside the view
  f.release({8, 100});
  // After the release a pointer far below the view no longer scrolls.
  f.move({8, 1200});
  EXPECT_FALSE(autoscroll(f.e));
}

// A default TimePoint in hideAt means that no hiding is scheduled. The fake clock moves only
// through Advance, so the times can be compared exactly.
TEST(Hover, TheCardHides300msAfterThePointerLeavesItsRange) {
  options o;
  o.onHover = [](const HoverRequest&) {};
  Fx f("^hello world", "", o);
  f.move(f.cell(7, 0));
  EXPECT_TRUE(f.e.hover.pending);
  EXPECT_EQ(f.e.hover.restOff, 7);
  // The test marks the card as shown over "world", offsets 6 to 11, itself.
  f.e.hover.shown = true;
  f.e.hover.start = 6;
  f.e.hover.end = 11;
  f.move(f.cell(8, 0));
  EXPECT_EQ(f.e.hover.hideAt, TimePoint{});
  f.clock.Advance(std::chrono::milliseconds(50));
  EXPECT_TRUE(f.move(f.cell(2, 0)));
  EXPECT_EQ(f.e.hover.hideAt, f.clock.Now() + std::chrono::milliseconds(300));
  f.clock.Advance(std::chrono::milliseconds(100));
  f.move(f.cell(3, 0));  // still away: the hide time stays
  // The deadline was set 300 ms ahead and 100 ms have passed, so 200 remain; setting it anew on
  // each move would give 300 again.
  EXPECT_EQ(f.e.hover.hideAt, f.clock.Now() + std::chrono::milliseconds(200));
  f.move(f.cell(9, 0));  // back over the range
  EXPECT_EQ(f.e.hover.hideAt, TimePoint{});
  f.move({8, 150});  // below the last line: no text there
  EXPECT_EQ(f.e.hover.restOff, -1);
  EXPECT_FALSE(f.e.hover.pending);
}

// The link is the word's range, and an empty range means no link. Shift held with the primary
// modifier also gives none.
TEST(Hover, TheDefinitionLinkNeedsThePrimaryModifierOverAWord) {
  options o;
  o.onDefinition = [](int64_t) {};
  Fx f("^foo + bar", "", o);
  f.move(f.cell(1, 0), ModCtrl);
  EXPECT_EQ(f.e.link, (std::pair<int64_t, int64_t>{0, 3}));
  f.move(f.cell(4, 0), ModCtrl);  // over "+"
  EXPECT_EQ(f.e.link, (std::pair<int64_t, int64_t>{0, 0}));
  f.move(f.cell(8, 0), ModCtrl | ModShift);
  EXPECT_EQ(f.e.link, (std::pair<int64_t, int64_t>{0, 0}));
  f.e.o.noDefinitionLink = true;
  // The pointer is over "bar" with just the primary modifier held, so only the option keeps the
  // link away.
  f.move(f.cell(8, 0), ModCtrl);
  EXPECT_EQ(f.e.link, (std::pair<int64_t, int64_t>{0, 0}));
}

}  // namespace
}  // namespace kestrava::editor
