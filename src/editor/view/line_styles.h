#pragma once
// Per-line styles of view (line_styles.cpp: setLineStyles, lineStyle, styledView,
// refreshLineHeights, invalidateStyledLines): a styled line is laid out by a sub-view with
// its own font and line height, one per distinct font and factor, which reads the text,
// highlighter, inlays and replacements of its parent view.
#include "editor/view/view.h"
