#pragma once
// Scrollbar geometry shared by scroll containers and by elements that draw their own bars
// (the code editor): where the thumb lies for an offset, and the offset for a thumb position.
#include "kit/geometry.h"
#include "kit/painter.h"
#include "kit/theme.h"

namespace kestrava::kit {

// A scrollbar described by what it scrolls. The track is the strip of the style's track
// width along the box's right edge (vertical) or bottom edge (horizontal).
struct ScrollbarModel {
  Axis axis = Axis::Vertical;
  Rect box;
  double view = 0;     // visible length
  double content = 0;  // whole length; the largest offset is content - view
  double offset = 0;
  ScrollbarStyle style;
};

// The thumb along the axis, in the box's coordinates (start is a y for a vertical bar).
struct ThumbSpan {
  float start = 0, length = 0;
};

Rect TrackOf(const ScrollbarModel& m);
// The thumb: proportional to view / content, at least minThumb, at most the track.
ThumbSpan ThumbOf(const ScrollbarModel& m);
// The offset that puts the thumb's start at `start`, clamped to [0, content - view]. A track
// no longer than its thumb has no travel: the offset stays.
double OffsetForThumb(const ScrollbarModel& m, float start);
// The painter's record of the bar (not hovered, not active).
ScrollbarRecord RecordOf(const ScrollbarModel& m);

}  // namespace kestrava::kit
