/*
 * Carries hunks and a dirty line span through logged edits without running a new diff. mapHunks
 * applies the changes in order, so each one meets the hunks and the span in the coordinates its
 * predecessors left. overlap then intersects a half-open range with an inclusive one.
 */
#include "editor/diffmodel/window.h"

#include <algorithm>

namespace kestrava::editor {

dirtyLines mapHunks(std::vector<diff::Hunk>& hunks, std::vector<bool>& touched,
                    const std::vector<changeList>& steps) {
  dirtyLines w;
  for (const changeList& step : steps) {
    for (const change& c : step) {
      // The change's last old line where the step's earlier changes put it.
      const int64_t end = c.oldEndLine + (c.newLine - c.oldLine);
      const int64_t delta = c.newEndLine - end;
      if (w.any) {
        if (end < w.lo) w.lo += delta;
        if (end < w.hi) {
          w.hi += delta;
        } else if (w.hi >= c.newLine) {
          w.hi = std::max(w.hi + delta, c.newEndLine);
        }
      }
      if (!w.any || c.newLine < w.lo) w.lo = c.newLine;
      if (!w.any || w.hi < c.newEndLine) w.hi = c.newEndLine;
      w.any = true;
      for (size_t k = 0; k < hunks.size(); ++k) {
        diff::Hunk& h = hunks[k];
        if (h.B1 < c.newLine) continue;
        // A hunk directly after the edit still counts as reached: with end 7, a hunk at 8 is
        // stretched while one at 9 only shifts.
        if (end + 1 < h.B0) {
          h.B0 += delta;
          h.B1 += delta;
          continue;
        }
        touched[k] = true;
        h.B0 = std::min(h.B0, c.newLine);
        h.B1 = std::max(h.B1 + delta, h.B0);
      }
    }
  }
  return w;
}

int64_t overlap(int64_t p, int64_t size, int64_t lo, int64_t hi) {
  return std::max<int64_t>(0, std::min(p + size, hi + 1) - std::max(p, lo));
}

}  // namespace kestrava::editor
