/*
 * Converts between byte offsets and line positions, pulling values outside the text to its nearest
 * valid place.
 */
#include "editor/document/snapshot.h"

#include <algorithm>

namespace kestrava::editor {

Pos posOf(const rope::Text& t, int64_t offset) {
  offset = std::clamp<int64_t>(offset, 0, t.Len());
  int64_t line = t.LineOf(offset);
  return {line, offset - t.LineStart(line)};
}

int64_t offsetOf(const rope::Text& t, Pos p) {
  if (p.Line < 0) return 0;
  if (p.Line >= t.LineCount()) return t.Len();
  int64_t start = t.LineStart(p.Line);
  // A column past the line's end stops there instead of running into the next line.
  return start + std::clamp<int64_t>(p.Col, 0, t.LineEnd(p.Line) - start);
}

}  // namespace kestrava::editor
