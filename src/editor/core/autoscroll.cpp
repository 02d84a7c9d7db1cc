/*
 * Turns the pointer's distance past an edge of the text area into one scroll step per axis,
 * sideways only while the two wrap flags are equal, then lets the selection follow.
 */
#include "editor/core/autoscroll.h"

#include <algorithm>
#include <cmath>

#include "editor/core/editor.h"
#include "editor/core/pointer.h"
#include "editor/core/wheel.h"

namespace kestrava::editor {

namespace {

// A quarter of the distance, counted up to 300 pixels, with its sign.
double stepFor(double d) { return std::copysign(std::min(std::abs(d), 300.0) * 0.25, d); }

}  // namespace

bool autoscroll(Editor& e) {
  if (!e.gesture.active) return false;
  const double px = e.pointer.x, py = e.pointer.y;
  const double dy = py < 0 ? py : py > e.viewH ? py - e.viewH : 0;
  bool movedX = false;
  if (e.o.wrap == e.toggledWrap) {
    const double right = e.r.w - trackWidth(e);
    const double dx = px < e.textX ? px - e.textX : px > right ? px - right : 0;
    if (dx != 0) {
      const double before = e.scrollX;
      setScrollXShared(e, std::clamp(e.scrollX + stepFor(dx), 0.0, maxScrollX(e)));
      // Compared after the clamp: at either end of the range scrollX stays put, so a sideways pull
      // alone asks for no further frame.
      movedX = e.scrollX != before;
    }
  }
  if (dy == 0 && !movedX) return false;
  if (dy != 0) setScrollShared(e, e.scrollY + stepFor(dy));
  followPointer(e);
  return true;
}

}  // namespace kestrava::editor
