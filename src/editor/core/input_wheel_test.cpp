// The editor's scrollbars and the wheel, alone and in a scroll group.
#include "editor/core/wheel.h"

#include <gtest/gtest.h>

#include <string>

#include "editor/core/testing/input_test_util.h"

namespace kestrava::editor {
namespace {

using Fx = testing::inputEditor;

// Line i repeats one letter, chosen by i modulo 26, so all lines have the same width. The final
// break leaves an empty line after them.
std::string lines(int n, int width = 6) {
  std::string s;
  for (int i = 0; i < n; ++i) s += std::string(size_t(width), 'a' + char(i % 26)) + "\n";
  return s;
}

// Asks the view for every line once. The tests that rely on the horizontal scroll range call this
// first.
void layAll(Editor& e) {
  for (int i = 0; i < e.view.text.LineCount(); ++i) e.view.line(i);
}

// Computes the vertical thumb afresh from the editor's present state, so calls before and after a
// drag can be compared.
kit::ThumbSpan thumb(Editor& e) { return kit::ThumbOf(bar(e, false)); }

TEST(Scrollbars, WhichBarsAreShown) {
  Fx shortText("^ab\ncd");
  EXPECT_FALSE(scrollbars(shortText.e).vertical);  // nothing to scroll
  Fx tall("^" + lines(100));
  EXPECT_TRUE(scrollbars(tall.e).vertical);
  tall.e.o.hideScrollbars = true;
  EXPECT_FALSE(scrollbars(tall.e).vertical);

  // An editor fitted to its content shows no vertical bar even with 100 lines, and the wheel event
  // passes on.
  options fit;
  fit.fitContent = true;
  Fx fitted("^" + lines(100), "", fit);
  EXPECT_FALSE(scrollbars(fitted.e).vertical);
  EXPECT_FALSE(fitted.send(kit::Wheel{{10, 10}, 0, 60}));
  EXPECT_EQ(fitted.e.scrollY, 0);

  Fx wide("^" + lines(3, 80));
  layAll(wide.e);
  EXPECT_TRUE(scrollbars(wide.e).horizontal);
  // The same laid-out text loses its horizontal bar once wrapping is on.
  wide.e.o.wrap = true;
  EXPECT_FALSE(scrollbars(wide.e).horizontal);
  EXPECT_FALSE(wide.send(kit::Wheel{{10, 10}, 50, 0}));  // no horizontal scrolling under soft wrap
  EXPECT_EQ(wide.e.scrollX, 0);
}

// The result tells whether the position moved. A huge step is cut to scrollMax and still counts as
// used, while the next step at the edge passes on.
TEST(Wheel, ScrollsUntilTheEdgeThenPassesOn) {
  Fx f("^" + lines(100));
  EXPECT_FALSE(f.send(kit::Wheel{{10, 10}, 0, -30}));  // at the top already
  EXPECT_TRUE(f.send(kit::Wheel{{10, 10}, 0, 30}));
  EXPECT_EQ(f.e.scrollY, 30);
  EXPECT_TRUE(f.send(kit::Wheel{{10, 10}, 0, 1e6}));
  EXPECT_EQ(f.e.scrollY, f.e.scrollMax());
  EXPECT_FALSE(f.send(kit::Wheel{{10, 10}, 0, 10}));
}

TEST(Wheel, AColumnDragStretchesToTheLineNowUnderThePointer) {
  Fx f("^" + lines(30));
  f.press(f.cell(2, 0), 1, ModAlt | ModShift);
  f.move(f.cell(4, 2));
  EXPECT_EQ(f.e.sels.size(), 3u);
  EXPECT_TRUE(f.send(kit::Wheel{f.cell(4, 2), 0, 40}));
  EXPECT_EQ(f.e.sels.size(), 5u);
  for (const sel& s : f.e.sels) EXPECT_EQ(s.head - s.anchor, 2);
}

// A press on the track away from the thumb jumps, putting the thumb's middle at the pointer; a
// press on the thumb moves nothing until the drag. In the second part the pointer goes 30 pixels
// down, and so does the thumb.
TEST(ScrollbarDrag, ATrackPressCentresTheThumbAndTheDragKeepsIt) {
  Fx f("^" + lines(100));
  const kit::ThumbSpan t0 = thumb(f.e);
  ASSERT_EQ(t0.start, 0);
  EXPECT_TRUE(f.press({395, 150}));
  EXPECT_TRUE(f.e.scrollbar.active);
  EXPECT_NEAR(thumb(f.e).start + thumb(f.e).length / 2, 150, 0.01);
  EXPECT_TRUE(f.move({395, 100}));
  EXPECT_NEAR(thumb(f.e).start + thumb(f.e).length / 2, 100, 0.01);
  EXPECT_TRUE(f.release({395, 100}));
  EXPECT_FALSE(f.e.scrollbar.active);

  const kit::ThumbSpan t1 = thumb(f.e);
  f.press({395, t1.start + 5});  // on the thumb: the grab point stays under the pointer
  f.move({395, t1.start + 35});
  EXPECT_NEAR(thumb(f.e).start, t1.start + 30, 0.01);
  f.release({395, 0});
  EXPECT_EQ(f.e.sels.size(), 1u);
  EXPECT_EQ(f.e.sels[0].head, 0);  // the bar selected nothing
}

TEST(ScrollbarDrag, TheHorizontalBarScrollsSideways) {
  Fx f("^" + lines(3, 100));
  layAll(f.e);
  // The test places the bar itself, and the press at y = 195 has to land on it.
  f.e.hbarY = 190;
  const kit::ScrollbarModel m = bar(f.e, true);
  EXPECT_EQ(kit::TrackOf(m).y, 190);
  // The thumb cannot be centred this near the end, so the position stops at the maximum.
  f.press({395 - 10, 195});  // the right end of the track
  EXPECT_NEAR(f.e.scrollX, maxScrollX(f.e), 0.01);
  f.move({0, 195});
  EXPECT_EQ(f.e.scrollX, 0);
}

TEST(SharedScroll, SidesOfDifferentWidthsMoveTogetherAsFarAsEachCan) {
  // Both editors hold a pointer to the group, so it is declared before them and destroyed after
  // them.
  sharedScroll group;
  options o;
  o.sharedScroll = &group;
  Fx wide("^" + lines(100, 100), "", o), narrow("^" + lines(100, 50), "", o);
  layAll(wide.e);
  layAll(narrow.e);
  EXPECT_TRUE(wide.send(kit::Wheel{{10, 10}, 200, 0}));
  EXPECT_EQ(wide.e.scrollX, 200);
  // The narrow side stops at its own maximum, below 200, without holding back the wide one.
  EXPECT_EQ(narrow.e.scrollX, maxScrollX(narrow.e));
  EXPECT_LT(maxScrollX(narrow.e), 200);
  EXPECT_TRUE(narrow.send(kit::Wheel{{10, 10}, 0, 80}));
  EXPECT_EQ(wide.e.scrollY, 80);
  EXPECT_EQ(narrow.e.scrollY, 80);
}

}  // namespace
}  // namespace kestrava::editor
