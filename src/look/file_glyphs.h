#pragma once
// The one-colour glyphs of file types as SVG text: 16 by 16 pictures in the current
// colour, shown at 14 by 14 and tinted by the tree.
// Thread contract: pure functions.
#include <string>

namespace kestrava::look {

enum class FileGlyph {
  Folder,
  Document,
  Code,
  Image,
  Archive,
  Gear,
  Database,
  Terminal,
  Hash,
  Braces,
  TextPage,
  Branch,
  Padlock,
  Cube,
};
inline constexpr int kFileGlyphCount = 14;

// The picture text of a glyph (the gear is generated).
std::string fileGlyphSVG(FileGlyph g);

// A gear wheel of eight teeth around a hole cut out by the even-odd rule.
std::string gearSVG();

}  // namespace kestrava::look
