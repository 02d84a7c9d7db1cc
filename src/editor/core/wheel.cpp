/*
 * Turns an editor's scroll state into scrollbar models, and pointer positions on a bar back into
 * scroll offsets. A press stores in the editor which bar is dragged and how far into the thumb it
 * was taken; each later drag step reads both, so a press has to come first. The resulting offsets
 * go through the shared setters, which reach the other editors of a scroll group when there is
 * one.
 */
#include "editor/core/wheel.h"

#include <algorithm>

#include "editor/core/editor.h"
#include "kit/events.h"

namespace kestrava::editor {

bool softWrap(const Editor& e) { return e.o.wrap != e.toggledWrap; }

namespace {

void dragTo(Editor& e, kit::Point pos) {
  if (e.scrollbar.horizontal) {
    setScrollXShared(e, kit::OffsetForThumb(bar(e, true), pos.x - e.scrollbar.grab));
  } else {
    setScrollShared(e, kit::OffsetForThumb(bar(e, false), pos.y - e.scrollbar.grab));
  }
}

}  // namespace

double trackWidth(const Editor& e) {
  return e.o.fitContent || e.o.hideScrollbars ? 0 : e.barStyle.trackWidth;
}

double maxScrollX(Editor& e) {
  // The text may scroll four character widths past its longest line. With 400 of text width, a
  // longest line of 600 and characters 8 wide, the limit is 232.
  return std::max(0.0, e.view.maxLine + 4.0 * e.view.charWidth - (e.r.w - e.textX));
}

shownBars scrollbars(Editor& e) {
  if (e.o.hideScrollbars) return {};
  shownBars s;
  s.vertical = !e.o.noScrollbar && !e.o.fitContent && e.scrollMax() > 0;
  s.horizontal = !softWrap(e) && e.view.maxLine > e.r.w - e.textX - trackWidth(e);
  return s;
}

kit::ScrollbarModel bar(Editor& e, bool horizontal) {
  kit::ScrollbarModel m;
  m.style = e.barStyle;
  if (horizontal) {
    const double tw = trackWidth(e);
    m.axis = kit::Axis::Horizontal;
    m.box = {float(e.textX), 0, float(e.r.w - e.textX - tw), float(e.hbarY + e.barStyle.trackWidth)};
    m.view = e.r.w - e.textX;
    m.content = e.view.maxLine + 4.0 * e.view.charWidth;
    m.offset = e.scrollX;
  } else {
    m.axis = kit::Axis::Vertical;
    m.box = {0, 0, e.r.w, float(e.viewH)};
    m.view = e.viewH;
    // Content less view is then exactly scrollMax, the range the thumb covers.
    m.content = e.viewH + e.scrollMax();
    m.offset = e.scrollY;
  }
  return m;
}

bool scrollbarPress(Editor& e, bool horizontal, const kit::PointerDown& d) {
  const kit::ThumbSpan t = kit::ThumbOf(bar(e, horizontal));
  const float p = horizontal ? d.pos.x : d.pos.y;
  e.scrollbar = {true, horizontal, 0};
  if (p >= t.start && p <= t.start + t.length) {
    e.scrollbar.grab = p - t.start;
  } else {
    e.scrollbar.grab = t.length * 0.5f;
    dragTo(e, d.pos);
  }
  return true;
}

void dragScrollbar(Editor& e, kit::Point pos) { dragTo(e, pos); }

void setScrollShared(Editor& e, double y) {
  if (e.o.sharedScroll) {
    e.o.sharedScroll->set(y);
  } else {
    e.setScroll(y);
  }
}

void setScrollXShared(Editor& e, double x) {
  e.scrollX = x;
  if (!e.o.sharedScroll) return;
  for (Editor* m : e.o.sharedScroll->eds) {
    // Members differ in width and longest line, so each clamps to its own limit.
    if (m != &e) m->scrollX = std::clamp(x, 0.0, maxScrollX(*m));
  }
}

}  // namespace kestrava::editor
