#pragma once
// Autoscroll: while a selection drag holds the pointer outside the text area, each painted
// frame scrolls towards it by a quarter of the distance (up to 75 pixels) and the selection
// follows. UI thread only.

namespace kestrava::editor {

class Editor;

// One frame's step; true when another frame is needed.
bool autoscroll(Editor& e);

}  // namespace kestrava::editor
