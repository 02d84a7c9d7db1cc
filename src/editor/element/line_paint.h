#pragma once
// The text area of one editor for one frame: every visible line, row by row, in a fixed order
// of layers (backgrounds, highlights, selections, bracket boxes, guides, text, white space,
// composition underline, squiggles, fold placeholder, carets). UI thread only.
#include <optional>
#include <vector>

#include "editor/element/frame_marks.h"
#include "kit/geometry.h"
#include "kit/painter.h"

namespace kestrava::editor {

// Paints the visible lines of `m` inside the element rectangle r (the caller clips).
void paintLines(Editor& e, kit::Painter& p, frameMarks& m, kit::Rect r);

// Paints a shaped one-line text as a row of the view: top left at (x, top), text centred
// vertically in the line height.
void paintShaped(Editor& e, kit::Painter& p, const kit::ParagraphLayout& l, float x, float top, kit::Color c);

// The arrow that marks a tab from x0 to x1 on the row's middle line; none when the tab is
// too narrow for one.
std::optional<kit::Path> tabArrow(float x0, float x1, float mid, float cw);

// The wavy underline of a diagnostic: the points of a polyline `width` long from (x, y).
std::vector<kit::Point> squigglePoints(float x, float y, float width);
void squiggle(kit::Painter& p, float x, float y, float width, kit::Color c);

}  // namespace kestrava::editor
