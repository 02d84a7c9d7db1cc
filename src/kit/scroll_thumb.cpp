/*
 * Converts between a scroll offset and the thumb's place on its track. The track is cut from the
 * box, the thumb's length follows from view / content, and its start from the offset's share of
 * content - view. The inverse takes its length from the same calculation, so both directions agree
 * on how far the thumb can travel.
 */
#include "kit/scroll_thumb.h"

#include <algorithm>

namespace kestrava::kit {

namespace {

bool vertical(const ScrollbarModel& m) { return m.axis == Axis::Vertical; }

double maxOffset(const ScrollbarModel& m) { return std::max(0.0, m.content - m.view); }

}  // namespace

Rect TrackOf(const ScrollbarModel& m) {
  float tw = m.style.trackWidth;
  const Rect& b = m.box;
  return vertical(m) ? Rect{b.right() - tw, b.y, tw, b.h} : Rect{b.x, b.bottom() - tw, b.w, tw};
}

ThumbSpan ThumbOf(const ScrollbarModel& m) {
  Rect track = TrackOf(m);
  float trackLen = std::max(0.f, vertical(m) ? track.h : track.w);
  float trackStart = vertical(m) ? track.y : track.x;
  double ratio = m.content > 0 ? std::min(1.0, m.view / m.content) : 1.0;
  // The outer min wins over minThumb: a track shorter than the minimum is filled by its thumb.
  float len = std::min(trackLen, std::max(m.style.minThumb, float(trackLen * ratio)));
  double mx = maxOffset(m);
  // Track 200, view 200, content 800 and offset 300 give length 50 and start 150 * 300 / 600 = 75
  // along the track. The test on mx avoids a division by zero.
  double at = mx > 0 ? (trackLen - len) * std::clamp(m.offset, 0.0, mx) / mx : 0;
  return {trackStart + float(at), len};
}

double OffsetForThumb(const ScrollbarModel& m, float start) {
  Rect track = TrackOf(m);
  float trackLen = vertical(m) ? track.h : track.w;
  float room = trackLen - ThumbOf(m).length;
  // Negated, so a NaN room also leaves before the division.
  if (!(room > 0)) return m.offset;
  double along = start - (vertical(m) ? track.y : track.x);
  return std::clamp(along / room, 0.0, 1.0) * maxOffset(m);
}

ScrollbarRecord RecordOf(const ScrollbarModel& m) {
  ScrollbarRecord r;
  r.axis = m.axis;
  r.style = m.style;
  r.track = TrackOf(m);
  ThumbSpan t = ThumbOf(m);
  // Centres the thumb across the track's width.
  float inset = (m.style.trackWidth - m.style.thumbWidth) / 2;
  r.thumb = vertical(m) ? Rect{r.track.x + inset, t.start, m.style.thumbWidth, t.length}
                        : Rect{t.start, r.track.y + inset, t.length, m.style.thumbWidth};
  return r;
}

}  // namespace kestrava::kit
