#pragma once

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

// Maps an offset through a change list. With after set, an offset at an
// insertion point (or inside a replaced range) goes after the new text;
// with it clear, before it.
int64_t mapOffset(int64_t offset, std::span<const change> changes, bool after);

}  // namespace kestrava::editor
