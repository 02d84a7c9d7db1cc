#pragma once
// One frame of a code editor: its geometry (`layout`) and its draw callback (`paint`), which
// paints the background, the decorator's blocks, the text lines, the gutter and the
// scrollbars in that order, with the marks that all visible lines share worked out once.
// UI thread only, inside the toolkit's paint step.
#include <cstdint>
#include <utility>

#include "base/fn_ref.h"
#include "editor/core/editor.h"
#include "editor/element/frame_marks.h"
#include "editor/view/block.h"
#include "kit/geometry.h"
#include "kit/painter.h"

namespace kestrava::editor {

// This frame's geometry: gutter, text x, wrap width, line count, hidden lines and blocks.
void layout(Editor& e, double width, double height, float scale);
// The draw callback of the editor element.
void paint(Editor& e, kit::Painter& p, kit::Rect r);

// The band of content y that a fit-content build covers.
std::pair<double, double> fitRange(Editor& e);
// Visits the blocks of the lines in view with the content y at which each begins.
void blocksInView(Editor& e, FnRef<void(const block&, double)> f);
// Visits the blocks of lines [from, to]: above each line from its top down, below it from
// the bottom of its text rows down.
void eachBlock(Editor& e, int from, int to, FnRef<void(const block&, double)> f);

// Fills the marks of the visible lines [m.first, m.last].
void prepare(Editor& e, frameMarks& m);
// Whether carets are drawn now; asks for the repaint of the next blink.
bool caretBlink(Editor& e, kit::Painter* p);

}  // namespace kestrava::editor
