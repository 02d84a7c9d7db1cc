#pragma once
// Capital letters from a built-in 5 by 7 pixel font, written as SVG rectangles: the
// letter badges of file types ("GO", "PHP", "TS") are made from them.
// Thread contract: the glyph tables are constant; the writers are pure functions.
#include <array>
#include <string>
#include <string_view>

namespace kestrava::look {

// Seven rows, top first; "#" is a lit pixel, "." an unlit one.
using Glyph = std::array<std::string_view, 7>;

// The 5-column glyph of a capital letter, or nullptr (looked up by byte value).
const Glyph* glyph5x7(unsigned char c);
// The 4-column glyph, for "P" and "H" only, or nullptr.
const Glyph* narrowGlyph(unsigned char c);

// Appends one rect element per run of lit pixels of each row: x = left + column x cell
// width, y = top + row x cell height, the run's width in cells, one cell high.
void pixelRuns(std::string& out, double left, double top, double cellW, double cellH, const Glyph& rows);

// The text of a one-colour letter picture, 14 by 14 in the current colour; "" for an
// empty text. Three or more letters are set in the narrow glyphs.
std::string monoIconSVG(std::string_view text);
// The text of a full-colour badge: a rounded square in the fill colour with the letters
// in the ink colour (hex colour texts).
std::string letterMarkSVG(std::string_view text, std::string_view fill, std::string_view ink);

}  // namespace kestrava::look
