/*
 * Carries a selection through a change list and keeps its anchor and head on the same sides.
 */
#include "editor/selection.h"

#include <algorithm>

namespace kestrava::editor {

sel mapSel(const sel& s, std::span<const change> changes) {
  sel out = s;
  if (s.empty()) {
    out.anchor = out.head = mapOffset(s.head, changes, Stick::After);
    return out;
  }
  int64_t start = mapOffset(s.start(), changes, Stick::After);
  // The two ends map separately, so max keeps the end from landing before the start.
  int64_t end = std::max(start, mapOffset(s.end(), changes, Stick::Before));
  if (s.anchor <= s.head) {
    out.anchor = start;
    out.head = end;
  } else {
    out.anchor = end;
    out.head = start;
  }
  return out;
}

}  // namespace kestrava::editor
