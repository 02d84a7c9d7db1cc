/*
 * Moves both ends of a selection through a change list, working on the ordered range and then
 * restoring its direction.
 */
#include "editor/document/selection.h"

#include <algorithm>

namespace kestrava::editor {

sel mapSel(const sel& s, std::span<const change> changes) {
  offsetMapper m(changes);
  return mapSel(s, m);
}

sel mapSel(const sel& s, offsetMapper& m) {
  sel out = s;
  if (s.empty()) {
    out.anchor = out.head = m.map(s.head, Stick::After);
    return out;
  }
  int64_t start = m.map(s.start(), Stick::After);
  // The end may map before the start when the selected text was replaced; raising it keeps the
  // range from inverting.
  int64_t end = std::max(start, m.map(s.end(), Stick::Before));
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
