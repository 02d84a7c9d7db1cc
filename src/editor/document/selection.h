#pragma once

#include <cstdint>
#include <span>

#include "editor/document/change.h"

namespace kestrava::editor {

// One selection. A caret when anchor == head.
struct sel {
  int64_t anchor = 0;  // where the selection started (the fixed end)
  int64_t head = 0;    // the caret (the moving end)
  float goal = -1;     // remembered x for vertical motion; -1 when none
  int64_t id = 0;      // creation number; the highest id is the primary

  int64_t start() const { return anchor < head ? anchor : head; }
  int64_t end() const { return anchor < head ? head : anchor; }
  bool empty() const { return anchor == head; }

  bool operator==(const sel&) const = default;
};

// Moves a selection through a change list: a caret and a range's start with
// the forward bias, a range's end with the backward bias, so that text
// inserted at either edge stays outside. Orientation, id and goal are kept.
sel mapSel(const sel& s, std::span<const change> changes);
// The same through a mapper, for a list of selections in order.
sel mapSel(const sel& s, offsetMapper& m);

}  // namespace kestrava::editor
