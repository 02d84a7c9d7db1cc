#pragma once
// The buffer's record of one applied replacement and the mapping of offsets through it.
// `change` is this internal form, with line numbers; `Change` (snapshot.h) is the public
// form handed to highlighters, offsets only.

#include <cstdint>
#include <span>
#include <vector>

namespace kestrava::editor {

// One applied replacement with byte and line positions before and after.
// A change list is sorted by oldStart, does not overlap, and its new
// positions already include the shifts of the changes before it.
struct change {
  int64_t oldStart = 0;
  int64_t oldEnd = 0;
  int64_t newStart = 0;
  int64_t newEnd = 0;
  int64_t oldLine = 0;
  int64_t oldEndLine = 0;
  int64_t newLine = 0;
  int64_t newEndLine = 0;

  bool operator==(const change&) const = default;
};

using changeList = std::vector<change>;

// Which side of text inserted exactly at an offset the offset sticks to.
enum class Stick : bool {
  Before,  // the offset stays before the inserted text
  After,   // the offset moves past it
};

// Maps an offset through a change list. An offset at an insertion point, or
// inside a replaced range, goes to the side of the new text that `stick` says.
int64_t mapOffset(int64_t offset, std::span<const change> changes, Stick stick);

// mapOffset for many offsets through one change list: offsets asked in ascending order
// cost a step along the list each instead of a search (any order gives the same answers).
class offsetMapper {
 public:
  explicit offsetMapper(std::span<const change> changes) : changes_(changes) {}
  int64_t map(int64_t offset, Stick stick);

 private:
  std::span<const change> changes_;
  size_t i_ = 0;       // changes starting at or before last_
  int64_t last_ = -1;  // the offset asked last
};

}  // namespace kestrava::editor
