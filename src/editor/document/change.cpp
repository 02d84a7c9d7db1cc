#include "editor/document/change.h"

#include <algorithm>
#include <limits>

namespace kestrava::editor {

namespace {

// The mapping once i, the number of changes starting at or before the offset, is known.
int64_t mapWith(int64_t offset, std::span<const change> changes, size_t i, Stick stick) {
  const bool after = stick == Stick::After;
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

size_t startingAtOrBefore(int64_t offset, std::span<const change> changes) {
  auto it = std::upper_bound(changes.begin(), changes.end(), offset,
                             [](int64_t o, const change& c) { return o < c.oldStart; });
  return static_cast<size_t>(it - changes.begin());
}

}  // namespace

int64_t mapOffset(int64_t offset, std::span<const change> changes, Stick stick) {
  return mapWith(offset, changes, startingAtOrBefore(offset, changes), stick);
}

int64_t offsetMapper::map(int64_t offset, Stick stick) {
  if (offset < last_) {
    i_ = startingAtOrBefore(offset, changes_);
  } else {
    while (i_ < changes_.size() && changes_[i_].oldStart <= offset) ++i_;
  }
  last_ = offset;
  return mapWith(offset, changes_, i_, stick);
}

}  // namespace kestrava::editor
