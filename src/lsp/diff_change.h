#pragma once
// The one incremental change that turns the text a server last received into the current
// text: the range between the longest common prefix and suffix, stepping by characters and
// comparing their bytes (two different invalid bytes are different characters).
// Thread contract: pure functions, any thread.
#include <cstdint>
#include <string>
#include <string_view>

#include "lsp/positions.h"
#include "rope/rope.h"

namespace kestrava::lsp {

struct textChange {
  Position Start;    // in the old text
  Position End;      // in the old text
  std::string Text;  // the replacement
  bool Changed = false;
  bool operator==(const textChange&) const = default;
};

// Scans both whole texts from their ends. The reference for DiffRopes.
textChange DiffChange(std::string_view old, std::string_view now);

// The same answer as DiffChange on the two texts, found from what is already known: the first
// `prefix` bytes and the last `suffix` bytes of the texts are equal (0 and 0 when nothing is
// known). The scans start at those edges and go on only while the texts still agree, and only
// the replacement is copied.
textChange DiffRopes(const rope::Text& old, const rope::Text& now, int64_t prefix, int64_t suffix);

// The protocol position of a byte offset of the text (clamped into it).
Position PositionAt(const rope::Text& text, int64_t offset);

}  // namespace kestrava::lsp
