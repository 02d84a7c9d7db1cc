#pragma once
// Inserting what completion and the inline suggestion offer, through the editor's edit
// pipeline (one undo step each). UI thread only.
#include "editor/core/editor.h"

namespace kestrava::editor {

// Inserts the selected item at every caret (replacing the word typed before each that has
// the same word) and closes the list; false when no list with rows is shown.
bool acceptCompletion(Editor& e);
// Inserts the whole suggestion at the one caret it stands at; false otherwise.
bool acceptSuggestion(Editor& e);

}  // namespace kestrava::editor
