/*
 * Answers geometric questions about shaped text: where a caret stands, which position a point hits
 * and which rectangles cover a range. The constructor ensures at least one line, which the lookups
 * need when they fall back to the last one. The horizontal queries add up glyph advances from the
 * left edge, as no x positions are stored.
 */
#include "kit/paragraph.h"

#include <algorithm>

namespace kestrava::kit {

ParagraphLayout::ParagraphLayout(std::vector<ParagraphLine> lines, float ascent, float descent, int length,
                                 std::shared_ptr<const void> native)
    : lines_(std::move(lines)),
      ascent_(ascent),
      descent_(descent),
      length_(length),
      native_(std::move(native)) {
  if (lines_.empty()) lines_.push_back({});
  for (auto& l : lines_) width_ = std::max(width_, l.width);
}

int ParagraphLayout::lineOf(int pos) const {
  for (int i = 0; i < lineCount(); i++)
    if (pos < lines_[size_t(i)].end) return i;
  return lineCount() - 1;
}

float ParagraphLayout::caretX(int pos) const {
  const ParagraphLine& l = lines_[size_t(lineOf(pos))];
  float x = 0;
  for (const Glyph& g : l.glyphs) {
    if (g.pos >= pos) break;
    x += g.advance;
  }
  return x;
}

int ParagraphLayout::positionAt(Point p) const {
  int li = std::clamp(int(p.y / std::max(lineHeight(), 1e-3f)), 0, lineCount() - 1);
  const ParagraphLine& l = lines_[size_t(li)];
  float x = 0;
  for (const Glyph& g : l.glyphs) {
    // The middle of a glyph decides: in a first glyph 10 wide, x 4 gives its own position and x 6
    // moves on to the next.
    if (p.x < x + g.advance / 2) return g.pos;
    x += g.advance;
  }
  // Past the last glyph: the end of the text, or before the break of a wrapped line.
  if (li == lineCount() - 1 || l.end <= l.start) return l.end;
  return l.end - 1;
}

std::vector<Rect> ParagraphLayout::selectionRects(int from, int to) const {
  std::vector<Rect> out;
  if (from >= to) return out;
  float h = lineHeight();
  for (int i = 0; i < lineCount(); i++) {
    const ParagraphLine& l = lines_[size_t(i)];
    if (l.end <= from || l.start >= to) continue;
    float x = 0, left = -1, right = 0;
    for (const Glyph& g : l.glyphs) {
      if (g.pos >= from && g.pos < to) {
        if (left < 0) left = x;
        right = x + g.advance;
      }
      x += g.advance;
    }
    if (left >= 0) out.push_back({left, h * float(i), right - left, h});
  }
  return out;
}

}  // namespace kestrava::kit
