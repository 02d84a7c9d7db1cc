#pragma once
// The hunk commands: going to the next or previous changed region and reverting the ones
// under the selections, in an editor with a diff base or on a side of a diff view. UI thread
// only.
#include "editor/core/editor.h"

namespace kestrava::editor {

// The model the editor shows: its own against the diff base, else a diff view's with the
// side; no model for neither.
modelSide shownModel(const Editor& e);
// Puts one caret at the start of the next (+1) or previous (-1) hunk, wrapping around.
// False without hunks.
bool gotoHunk(Editor& e, int direction);
// Gives the hunks under the selections their old text, as one undo step. False when there
// is nothing to revert, on the old side of a diff view, when read-only, or when the hunks
// no longer describe the buffer.
bool revertHunks(Editor& e);

}  // namespace kestrava::editor
