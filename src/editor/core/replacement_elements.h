#pragma once
// The child elements that replacement ranges with content show: where each goes in the
// visible band, and building them while the editor element builds its children. UI thread only.
#include <functional>
#include <vector>

#include "editor/view/replacements.h"
#include "kit/events.h"

namespace kestrava::kit {
class Frame;
}  // namespace kestrava::kit

namespace kestrava::editor {

class Editor;

// Appends a placement for every replacement with Content whose line shows in [top, bottom].
void placeReplacements(Editor& e, std::vector<placement>& out, double top, double bottom);
// Called while the editor element's children are built: places a child element for every
// replacement with Content in the visible band, under the key "code replacements". An
// interactive child hands wheel turns to `wheel`, the editor's own wheel handling.
void buildReplacements(Editor& e, kit::Frame& f, std::function<bool(const kit::Wheel&)> wheel);
// Whether the child elements would now be placed otherwise than the last build placed them
// (scrolling, layout); the painter then asks for another frame.
bool replacementsMoved(Editor& e);

}  // namespace kestrava::editor
