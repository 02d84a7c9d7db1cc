#pragma once
// The gutter (line numbers, gutter marks, change markers, the decorator's colours and change
// bars, fold chevrons) and the scrollbars with their overview marks (changes, find matches,
// diagnostics, carets). UI thread only, inside the paint pass.
#include "base/fn_ref.h"
#include "editor/element/frame_marks.h"
#include "editor/view/decor.h"
#include "kit/geometry.h"
#include "kit/painter.h"

namespace kestrava::editor {

void paintGutter(Editor& e, kit::Painter& p, const frameMarks& m, kit::Rect r);
// The change bar of a line look, striped when the look says so; r is the element rectangle.
void paintBar(Editor& e, kit::Painter& p, kit::Rect bar, const lineLook& look, kit::Rect r);
// Stripes 2 px high every 4 px, fixed to content y so that they scroll with the text:
// calls fill(y, height) for each stripe of [top, top + height); contentY is the content y
// of top.
void barStripes(FnRef<void(float y, float h)> fill, float top, float height, double contentY);
void paintScrollbars(Editor& e, kit::Painter& p, const frameMarks& m, kit::Rect r);

}  // namespace kestrava::editor
