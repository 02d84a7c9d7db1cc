#pragma once
// The line layout cache of view (lines.cpp: line, endFrame, layoutRows, shapeRow, piece,
// ellipsizeTrailing): a line's display text, tokens, face runs and rows, each row cut into
// pieces of at most 2048 bytes that are summed or shaped.
#include <cstdint>

#include "editor/view/view.h"

namespace kestrava::editor {

inline constexpr int64_t pieceBytes = 2048;       // a longer row is cut into pieces
inline constexpr int64_t exactLineBytes = 16384;  // longer display texts wrap by estimate
inline constexpr size_t cachedLines = 512;        // layouts kept without aging

}  // namespace kestrava::editor
