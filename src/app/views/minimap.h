#pragma once
// The minimap beside a document's editor and the line over the editor where its gutter
// ends. Pure functions of their arguments; App::minimap builds the column.
// UI thread (view passes and draw callbacks), except that the buffer may be read from any.
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "editor/document/buffer.h"
#include "kit/painter.h"
#include "kit/theme.h"

namespace kestrava::app {

inline constexpr float kMinimapWidth = 88;

// What one build of the minimap shows: n lines in a column d high, the visible fraction v
// and the scroll fraction s of the document's height, in k cells.
struct minimapPlan {
  int64_t n = 0;
  float d = 0;
  double v = 1, s = 0;
  int k = 0;
};

// The plan for n lines, total pixels of document height and an editor h high scrolled to
// scrollY; none when the document fits, the editor is not laid out, or the column would be
// under 10 pixels.
std::optional<minimapPlan> planMinimap(int64_t n, double total, float h, double scrollY);

// The lines [a, b) of cell i, of n lines in k cells; a == b for an empty cell.
std::pair<int64_t, int64_t> minimapCellLines(int64_t n, int k, int i);

// The trimmed line reads as a comment: "//", "/*", "*", "#" or "--" at its start.
bool isCommentLine(std::string_view trimmed);

// Bars for the lines [first, end) in the rectangle, one line read per painted line.
void drawMinimapCell(kit::Painter& p, const editor::Buffer& b, int64_t first, int64_t end, float x, float y,
                     float w, float h, kit::Color code, kit::Color comment);

// The band over the cells that marks the visible part; nothing when v >= 0.999.
void drawMinimapBand(kit::Painter& p, const kit::Theme& th, const minimapPlan& plan, kit::Rect r);

// The gutter's width as the line count, the numbers, the fold chevrons, the character
// width and the line height make it.
float gutterWidth(int64_t lines, bool numbers, bool folding, float charWidth, float lineHeight);

// The one-pixel line where the editor's gutter ends, over the rectangle the editor fills:
// at gutterW, the editor's own gutter width of its last layout (0 before the first).
void gutterSeparator(kit::Painter& p, kit::Color border, double gutterW, kit::Rect r);

}  // namespace kestrava::app
