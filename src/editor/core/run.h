#pragma once
// The command executor: every command a key, a menu item or an edit action can trigger,
// carried out on one editor. Motions, selection commands, the selection history,
// cancelling, scrolling and the view toggles live here; edits go to the typing and line
// operations. The caller has synced the editor (State::Run and the key handler run
// commands inside retry). UI thread only.
#include <cstdint>

#include "editor/core/commands.h"
#include "editor/core/editor.h"
#include "editor/core/steps.h"

namespace kestrava::editor {

// Runs a command; true when it was handled. Numbers that name no command answer false.
bool run(Editor& e, Command c);

// Moves every head to the motion's target (carried out of folds), the anchor too unless
// extending; always true.
bool move(Editor& e, bool extend, const motion& target);
// Ends the buffer's undo merge group, so the next typing starts a step, and closes the
// completion list.
void endGroup(Editor& e);
// The first non-blank character of the line, or the line start when already there; on a
// wrapped row other than the first, the row's start.
int64_t smartHome(Editor& e, int64_t a);
// The end of a's display row: the line end on the last row, else before the wrapping space.
int64_t rowEnd(Editor& e, int64_t a);
// The start of the first blank line after a non-blank one in the direction; 0 or the text
// end when there is none.
int64_t paragraph(const Editor& e, int64_t a, int dir);

}  // namespace kestrava::editor
