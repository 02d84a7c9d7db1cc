// Scrollbar thumb geometry and the offset for a thumb position.
#include "kit/scroll_thumb.h"

#include <gtest/gtest.h>

namespace kestrava::kit {
namespace {

// The box starts at y 10, so expected thumb starts include the track's origin.
ScrollbarModel vertical(double view, double content, double offset, float boxH = 200) {
  ScrollbarModel m;
  m.box = {0, 10, 100, boxH};
  m.view = view;
  m.content = content;
  m.offset = offset;
  return m;
}

TEST(ScrollThumb, ThumbFollowsTheOffsetAndMapsBack) {
  ScrollbarModel m = vertical(200, 800, 300);
  ThumbSpan t = ThumbOf(m);
  // 200 * 200 / 800 = 50, which leaves 150 px of travel for offsets 0 to 600.
  EXPECT_FLOAT_EQ(t.length, 50);
  EXPECT_FLOAT_EQ(t.start, 10 + 150 * 300 / 600.f);
  EXPECT_DOUBLE_EQ(OffsetForThumb(m, t.start), 300);
  EXPECT_DOUBLE_EQ(OffsetForThumb(m, -1000), 0);  // clamped at both ends
  EXPECT_DOUBLE_EQ(OffsetForThumb(m, 1000), 600);
  EXPECT_EQ(TrackOf(m), (Rect{90, 10, 10, 200}));
}

TEST(ScrollThumb, ShortThumbsTakeTheMinimumAndHorizontalBarsLieAtTheBottom) {
  // The proportional length would be 200 * 100 / 100000 = 0.2 px, so the minimum takes over.
  ScrollbarModel m = vertical(100, 100000, 0);
  EXPECT_FLOAT_EQ(ThumbOf(m).length, m.style.minThumb);
  m.axis = Axis::Horizontal;
  m.box = {20, 0, 300, 50};
  // At the largest offset the thumb's far end meets the track's end, 20 + 300 = 320.
  m.offset = m.content - m.view;
  ScrollbarRecord r = RecordOf(m);
  EXPECT_EQ(r.track, (Rect{20, 40, 300, 10}));
  EXPECT_FLOAT_EQ(r.thumb.right(), 320);
  EXPECT_FLOAT_EQ(r.thumb.h, m.style.thumbWidth);
}

TEST(ScrollThumb, ATrackNoLongerThanItsThumbKeepsTheOffset) {
  for (float boxH : {24.f, 10.f, 0.f}) {  // the minimum thumb fills or overflows the track
    // For boxH 24 the proportional length is only 6, so it is the minimum that uses up the track
    // and leaves no travel.
    ScrollbarModel m = vertical(100, 400, 120, boxH);
    EXPECT_DOUBLE_EQ(OffsetForThumb(m, 15), 120) << boxH;
    EXPECT_LE(ThumbOf(m).length, std::max(0.f, boxH));
  }
  // Content 0 counts as ratio 1: the thumb fills the 200 px track and the offset stays 0.
  ScrollbarModel empty = vertical(0, 0, 0);
  EXPECT_DOUBLE_EQ(OffsetForThumb(empty, 50), 0);
  EXPECT_FLOAT_EQ(ThumbOf(empty).length, 200);
}

}  // namespace
}  // namespace kestrava::kit
