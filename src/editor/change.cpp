#include "editor/change.h"

#include <algorithm>
#include <limits>

namespace kestrava::editor {

int64_t mapOffset(int64_t offset, std::span<const change> changes, Stick stick) {
  const bool after = stick == Stick::After;
  // i = number of changes starting at or before the offset.
  auto it = std::upper_bound(changes.begin(), changes.end(), offset,
                             [](int64_t o, const change& c) { return o < c.oldStart; });
  size_t i = static_cast<size_t>(it - changes.begin());
  if (i == 0) return offset;
  if (!after) {
    while (i > 1 && changes[i - 2].oldStart == offset) --i;
  }
  const change& c = changes[i - 1];
  if (offset > c.oldEnd || (offset == c.oldEnd && c.oldEnd > c.oldStart)) {
    int64_t delta = c.newEnd - c.oldEnd;
    // An offset far past the text (a caller's "end") must not overflow.
    if (delta > 0 && offset > std::numeric_limits<int64_t>::max() - delta) {
      return std::numeric_limits<int64_t>::max();
    }
    return offset + delta;
  }
  return after ? c.newEnd : c.newStart;
}

}  // namespace kestrava::editor
