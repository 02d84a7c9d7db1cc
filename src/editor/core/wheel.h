#pragma once
// The editor's own scrollbars and the wheel: which bars are shown, their records for the
// painter, presses and drags on them, wheel turns, and scrolling that moves every editor of
// a scroll group together. UI thread only.
#include "kit/geometry.h"
#include "kit/scroll_thumb.h"

namespace kestrava::kit {
struct PointerDown;
struct Wheel;
}  // namespace kestrava::kit

namespace kestrava::editor {

class Editor;

struct shownBars {
  bool vertical = false, horizontal = false;
};

shownBars scrollbars(Editor& e);
// Whether lines wrap at the element's width: the option, flipped by the toggle.
bool softWrap(const Editor& e);
// The record of the vertical or horizontal bar, with the editor's scrollbar style.
kit::ScrollbarModel bar(Editor& e, bool horizontal);
// The track width the bars take: 0 for fit-content editors and when scrollbars are off.
double trackWidth(const Editor& e);
// The largest horizontal scroll of the editor.
double maxScrollX(Editor& e);
// Starts a drag of a bar; a press beside the thumb puts the thumb's centre under the pointer.
bool scrollbarPress(Editor& e, bool horizontal, const kit::PointerDown& d);
// One step of the drag, at an element point.
void dragScrollbar(Editor& e, kit::Point pos);
// The vertical scroll of the editor, or of its whole group.
void setScrollShared(Editor& e, double y);
// The horizontal scroll; every member of the group takes it as far as it can scroll.
void setScrollXShared(Editor& e, double x);

}  // namespace kestrava::editor
