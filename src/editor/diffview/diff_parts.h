#pragma once
// The built-in looks of the small elements over a diff view: a separator's expand buttons
// and count, the active hunk's revert and keep buttons and the hovered line's gutter
// button. UI thread, inside a view pass.
#include "editor/diffview/diff_state.h"
#include "kit/element.h"
#include "kit/frame.h"

namespace kestrava::editor {

kit::Element DefaultSeparator(kit::Frame& f, kit::Element el, DiffSeparator& sep);
void DefaultHunkActions(kit::Frame& f, kit::Element el, DiffHunkActions& actions);
void DefaultGutterButton(kit::Frame& f, kit::Element el, DiffSide side, int start, int end);

}  // namespace kestrava::editor
