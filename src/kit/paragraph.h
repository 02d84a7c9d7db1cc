#pragma once
// A shaped paragraph: immutable once built, shared between threads and caches.
// Character positions are code points of the shaped text.
#include <memory>
#include <span>
#include <vector>

#include "kit/geometry.h"

namespace kestrava::kit {

struct Glyph {
  float advance = 0;
  int pos = 0;  // code point index of the character this glyph shows
};

struct ParagraphLine {
  int start = 0, end = 0;  // code point range [start, end) of the line
  float width = 0;
  std::vector<Glyph> glyphs;  // in visual order
};

class ParagraphLayout {
 public:
  ParagraphLayout(std::vector<ParagraphLine> lines, float ascent, float descent, int length,
                  std::shared_ptr<const void> native = nullptr);

  int lineCount() const { return int(lines_.size()); }
  const ParagraphLine& line(int i) const { return lines_[size_t(i)]; }
  std::span<const Glyph> glyphs(int i) const { return lines_[size_t(i)].glyphs; }
  float width() const { return width_; }  // the widest line
  float ascent() const { return ascent_; }
  float descent() const { return descent_; }
  float lineHeight() const { return ascent_ + descent_; }
  float height() const { return lineHeight() * float(lineCount()); }
  int length() const { return length_; }  // code points in the text

  // The line holding position pos (the last line for the end of the text).
  int lineOf(int pos) const;
  // Caret x of position pos on its line, from the line's left edge.
  float caretX(int pos) const;
  // The character position nearest to a point (caret boundary semantics).
  int positionAt(Point p) const;
  // Rectangles covering the characters [from, to), one or more per line.
  std::vector<Rect> selectionRects(int from, int to) const;

  // Backend data (a shaper's native layout); the kit never looks inside.
  const std::shared_ptr<const void>& native() const { return native_; }

 private:
  std::vector<ParagraphLine> lines_;
  float ascent_, descent_, width_ = 0;
  int length_;
  std::shared_ptr<const void> native_;
};

using LayoutPtr = std::shared_ptr<const ParagraphLayout>;

}  // namespace kestrava::kit
