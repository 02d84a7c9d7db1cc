#pragma once
// Pointer input of the editor: presses that start, extend and end selection gestures (by
// character, word, line or column), Alt+click carets, Shift+click extension, the definition
// click, fold placeholders and the gutter; hover tracking and the definition link. Positions
// of events are element pixels; content points add the scroll offsets and drop the gutter.
// UI thread only.
#include <cstdint>
#include <optional>
#include <utility>

#include "editor/core/keys.h"
#include "editor/view/block.h"
#include "kit/geometry.h"

namespace kestrava::kit {
struct InputEvent;
struct Wheel;
}  // namespace kestrava::kit

namespace kestrava::editor {

class Editor;

// Gesture modes.
inline constexpr int gestureChars = 0, gestureWords = 1, gestureLines = 2, gestureColumn = 3;

// The part of the element at an element point (a region value).
uint8_t regionAt(Editor& e, double x, double y);

bool pointerDown(Editor& e, const kit::InputEvent& ev);
// True when it consumed the move or something changed that needs a redraw.
bool pointerMove(Editor& e, const kit::InputEvent& ev);
// A wheel turn; true when a scroll position changed.
bool wheel(Editor& e, const kit::Wheel& w);
// A point in content coordinates: double, since a long document or line reaches past
// where floats step by whole pixels.
struct contentPos {
  double x = 0, y = 0;
};
// The content point of an element point.
contentPos contentPoint(const Editor& e, kit::Point p);
// The offset under the pointer over text, or -1 (gutter, bars, past a line's end or the last line).
int64_t textAt(Editor& e, double x, double y);
// The word shown as a go-to-definition link with these modifiers held; start == end: none.
std::pair<int64_t, int64_t> linkAt(Editor& e, Mods mods);
// Rewrites the selections for the gesture reaching offset a.
void extendGesture(Editor& e, int64_t a);
// One selection per line from the column's start to the content point (x, y).
void columnSelect(Editor& e, double x, double y);
// The gesture follows the pointer's content point (autoscroll, wheel turns).
void followPointer(Editor& e);
bool gutterPress(Editor& e, const kit::InputEvent& ev);

// A block between lines and its element rectangle.
struct blockHit {
  editor::block block;
  kit::Rect rect;
};
std::optional<blockHit> blockAt(Editor& e, double cy);
// The line whose fold placeholder lies at the content point.
std::optional<int> foldPlaceholderAt(Editor& e, double cx, double cy);

}  // namespace kestrava::editor
