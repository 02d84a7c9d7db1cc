#pragma once
// A line's display text: tabs expanded to their stops, inlay hints and the inline suggestion
// inserted, replacement ranges shown as their text, and bidirectional controls shown as a
// visible mark. The segments of the layout map byte offsets of the line to display offsets
// and back (view::display, lineLayout::toDisp, fromDisp); face runs lay bold, italic and
// object widths over the display text (view::facesOf).
#include <cstdint>
#include <span>
#include <vector>

#include "editor/view/face_runs.h"

namespace kestrava::editor {

// The columns a tab at a column takes: to the next tab stop, and one from column 256 on.
// Below 256 the column fits an int, whose division is the quicker.
inline int tabWidth(int64_t col, int tabSize) { return col < 256 ? tabSize - int(col) % tabSize : 1; }

// Embedding, override and isolate controls: U+202A to U+202E and U+2066 to U+2069.
bool isBidiControl(char32_t r);
// What the display shows for one of them: one column wide.
inline constexpr char32_t bidiMark = U'\u25C6';

// The runs with [from, to) in the face and object width given and the rest unchanged; no
// two neighbours of the result have the same face and object.
std::vector<faceRun> setRun(std::span<const faceRun> runs, int64_t from, int64_t to, uint8_t face, float obj);

}  // namespace kestrava::editor
