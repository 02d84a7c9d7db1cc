#pragma once
// The go-to-line bar's target: the position a typed text ("12", "12:5", "+3", "-3") names,
// and the jump to it. The command that opens the bar and the cancel that restores its
// saved scroll offsets are commands of the editor (run.h). UI thread only.
#include <optional>

#include "editor/core/editor.h"

namespace kestrava::editor {

// The position the typed text names, or none when it names none. "L" is 1-based line L,
// "L:C" also the start of its C-th code point; a leading "+" or "-" counts from the primary
// caret's line. The line is clamped into the text, the column to the line's end.
std::optional<Pos> target(const goToLine& g, const Editor& e);

// Places a caret at the target and closes the bar; false when the text names no target.
bool jumpGoToLine(Editor& e);

}  // namespace kestrava::editor
