#pragma once
// The colour runs of a line and the merging of range rectangles, beside the row painting
// and hit testing of view (rows.cpp: xOf, dispAt, colorsOf, paintRow, rangeRects).
#include <cstdint>
#include <utility>
#include <vector>

#include "editor/view/view.h"
#include "kit/color.h"

namespace kestrava::editor {

// The colours of a line by display offset: run i covers [ends[i - 1], ends[i]) (the first
// from 0). A colour of alpha 0 is none of its own. The painter reuses one from line to line.
struct runColors {
  std::vector<int64_t> ends;
  std::vector<kit::Color> colors;

  void clear() {
    ends.clear();
    colors.clear();
  }
  // Gives [from, to) the colour, keeping the colours outside it.
  void overlay(int64_t from, int64_t to, kit::Color c);
  // The colour of the run that holds the offset, or `def` when it has none.
  kit::Color at(int64_t d, kit::Color def) const;

 private:
  std::vector<int64_t> endScratch_;
  std::vector<kit::Color> colorScratch_;
};

// The display range of the row's pieces that paintRow draws with the row's left edge at x:
// those within 64 px of the visible area. Empty when none is.
std::pair<int64_t, int64_t> shownRange(const lineLayout& l, int row, double x, kit::Rect vis);

// Merges rectangles of one row that touch or lie within half a pixel of each other; the
// list's storage becomes the result.
std::vector<rowRect> mergeRects(std::vector<rowRect> rects);

}  // namespace kestrava::editor
