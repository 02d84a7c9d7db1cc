#pragma once
// What screen readers learn of a code editor: the editor's own node (text, selection in
// code points, placeholder, states, the boxes of its visible lines) and, on a side of a
// diff view, one child node per visible line and per visible deleted line. Everything is
// read from the last paint and the vertical geometry; nothing changes.
#include <cstdint>
#include <vector>

#include "kit/accessibility.h"

namespace kestrava::editor {

class Editor;
struct block;

// Above this many bytes the value is a window of lines around the scroll anchor.
inline constexpr int64_t accessWholeLimit = int64_t(4) << 20;
inline constexpr int accessWindowLines = 200;  // lines after the anchor line

void accessibility(Editor& e, kit::AccessibleNode& n);
// The on-screen boxes of the visible lines in [a, b], numbered from a.
std::vector<kit::AccessibleLineBox> lineBoxes(Editor& e, int a, int b);
// A diff side's child nodes: its visible lines and deleted lines.
void accessLines(Editor& e, const kit::AccessibleNode& n, const kit::AccessibleEmit& emit);
void accessDeleted(Editor& e, const block& b, uint64_t parent, const kit::AccessibleEmit& emit,
                   double blockTop, double visTop, double visBottom);

// The identity of a line's child node: stable while the parent's identity is.
uint64_t lineNodeId(uint64_t parent, int line, bool deleted);

}  // namespace kestrava::editor
