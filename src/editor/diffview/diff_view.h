#pragma once
// The diff view as an element: the two side editors with the movable divider between them,
// or the one unified editor, with the separators of the collapsed runs and the find and
// go-to-line bars over them. UI thread only, inside a view pass.
#include "editor/diffview/diff_state.h"
#include "kit/element.h"
#include "kit/frame.h"

namespace kestrava::editor {

// Builds the diff view of one pass; the caller lays the element out. s.SplitMoved() tells
// afterwards whether the divider moved in this pass.
kit::Element DiffView(kit::Frame& f, DiffState& s);

}  // namespace kestrava::editor
