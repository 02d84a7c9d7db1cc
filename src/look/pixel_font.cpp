/*
 * Turns short texts into 14 by 14 SVG pictures by looking each byte up in constant glyph tables
 * and writing the lit pixels as rectangles. monoIconSVG and letterMarkSVG both take their left
 * edge from leftOffset, step along one cell per byte and hand each glyph found to pixelRuns, which
 * appends to their string. A byte without a glyph draws nothing but keeps its cell, so the letters
 * after it do not move. The rectangles carry no colour of their own; they inherit the fill of the
 * element around them.
 */
#include "look/pixel_font.h"

#include <cmath>

#include "base/format.h"
#include "look/svg_text.h"

namespace kestrava::look {
namespace {

// The order must stay A to Z, because glyph5x7 indexes the table with c - 'A'.
constexpr Glyph kGlyphs[26] = {
    {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"},  // A
    {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."},  // B
    {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."},  // C
    {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."},  // D
    {"#####", "#....", "#....", "####.", "#....", "#....", "#####"},  // E
    {"#####", "#....", "#....", "####.", "#....", "#....", "#...."},  // F
    {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".###."},  // G
    {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"},  // H
    {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "#####"},  // I
    {"..###", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##.."},  // J
    {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"},  // K
    {"#....", "#....", "#....", "#....", "#....", "#....", "#####"},  // L
    {"#...#", "##.##", "#.#.#", "#...#", "#...#", "#...#", "#...#"},  // M
    {"#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#"},  // N
    {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."},  // O
    {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."},  // P
    {".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"},  // Q
    {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"},  // R
    {".####", "#....", "#....", ".###.", "....#", "....#", "####."},  // S
    {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."},  // T
    {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."},  // U
    {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."},  // V
    {"#...#", "#...#", "#...#", "#...#", "#.#.#", "##.##", "#...#"},  // W
    {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"},  // X
    {"#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."},  // Y
    {"#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"},  // Z
};

// Four columns let three letters fit exactly: 3 x 4 columns plus 2 gaps fill the 14 units, where
// 5-column glyphs would need 17.
constexpr Glyph kNarrowP = {"###.", "#..#", "#..#", "###.", "#...", "#...", "#..."};
constexpr Glyph kNarrowH = {"#..#", "#..#", "#..#", "####", "#..#", "#..#", "#..#"};

constexpr double kGlyphTop = 4;  // rows 4 to 10 of the 14-unit square

// Centres n letters of width w with one unlit column between them; an odd unit goes right.
double leftOffset(size_t n, int w) {
  // In double, n = 0 gives (14 + 1) / 2, floored to 7, where size_t would wrap at n - 1. A text
  // too wide gets a negative offset: four narrow letters give floor(-2.5) = -3.
  double n_ = double(n);
  return std::floor((14 - (n_ * w + (n_ - 1))) / 2);
}

}  // namespace

const Glyph* glyph5x7(unsigned char c) { return c >= 'A' && c <= 'Z' ? &kGlyphs[c - 'A'] : nullptr; }

const Glyph* narrowGlyph(unsigned char c) {
  if (c == 'P') return &kNarrowP;
  if (c == 'H') return &kNarrowH;
  return nullptr;
}

void pixelRuns(std::string& out, double left, double top, double cellW, double cellH, const Glyph& rows) {
  for (size_t r = 0; r < rows.size(); ++r) {
    std::string_view row = rows[r];
    size_t j = 0;
    while (j < row.size()) {
      if (row[j] != '#') {
        ++j;
        continue;
      }
      // k stops at the first unlit column after j, so neighbouring lit pixels share one rect:
      // "#.###" gives widths 1 and 3.
      size_t k = j;
      while (k < row.size() && row[k] == '#') ++k;
      out += "<rect x=\"" + FormatFloatG(left + double(j) * cellW) + "\" y=\"" +
             FormatFloatG(top + double(r) * cellH) + "\" width=\"" + FormatFloatG(double(k - j) * cellW) +
             "\" height=\"" + FormatFloatG(cellH) + "\"/>";
      j = k;
    }
  }
}

std::string monoIconSVG(std::string_view text) {
  if (text.empty()) return "";
  // The byte count alone decides, whichever letters have narrow glyphs: the X of "PXP" stays blank
  // although the 5-column table has one.
  const bool narrow = text.size() >= 3;
  const int w = narrow ? 4 : 5;
  const double x0 = leftOffset(text.size(), w);
  std::string out = svgOpen("width=\"14\" height=\"14\" viewBox=\"0 0 14 14\" fill=\"currentColor\"");
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = text[i];
    const Glyph* g = narrow ? narrowGlyph(c) : glyph5x7(c);
    if (g) pixelRuns(out, x0 + double(i) * (w + 1), kGlyphTop, 1, 1, *g);
  }
  return out + "</svg>";
}

std::string letterMarkSVG(std::string_view text, std::string_view fill, std::string_view ink) {
  // Letters keep 5 columns at any length; two of them take 11 of the 14 units. An empty text still
  // gives the coloured tile, with an empty group.
  const double x0 = leftOffset(text.size(), 5);
  std::string out = svgOpen("width=\"14\" height=\"14\" viewBox=\"0 0 14 14\"");
  out += "<rect x=\".7\" y=\".7\" width=\"12.6\" height=\"12.6\" rx=\"2.6\" fill=\"" + xmlAttr(fill) + "\"/>";
  out += "<g fill=\"" + xmlAttr(ink) + "\">";
  for (size_t i = 0; i < text.size(); ++i) {
    if (const Glyph* g = glyph5x7(text[i])) pixelRuns(out, x0 + double(i) * 6, kGlyphTop, 1, 1, *g);
  }
  return out + "</g></svg>";
}

}  // namespace kestrava::look
