#pragma once
// The lines a selection covers.
#include "editor/document/selection.h"
#include "editor/view/spans.h"
#include "rope/rope.h"

namespace kestrava::editor {

// The first and last line of a selection; a selection that ends at column 0 of a line
// does not cover that line.
inline lineSpan lineSpanOf(const rope::Text& text, const sel& s) {
  int64_t first = text.LineOf(s.start());
  int64_t last = text.LineOf(s.end());
  if (last > first && text.LineStart(last) == s.end()) --last;
  return {int(first), int(last)};
}

}  // namespace kestrava::editor
