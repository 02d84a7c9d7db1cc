#pragma once
// A widget drawn between lines (the diff view's deleted lines, collapsed regions ...).
#include <cstdint>
#include <memory>
#include <vector>

namespace kestrava::editor {

struct block {
  int line = 0;         // the line it is attached to
  bool below = false;   // false: above the line's text; true: below it
  float height = 0;     // pixels
  bool sticky = false;  // stays when its line is hidden
  // The owner's own fields; the geometry only compares them to see whether a list changed.
  uint8_t kind = 0;
  int from = 0, to = 0;
  int64_t id = 0;
  int hunk = 0;
  friend bool operator==(const block&, const block&) = default;
};

// Block lists are handed over immutable: a list whose blocks change is a new list, so the
// same pointer always means the same blocks.
using blockList = std::shared_ptr<const std::vector<block>>;

}  // namespace kestrava::editor
