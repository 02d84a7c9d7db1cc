#pragma once
// Readable colour failures and the generated pictures for the look's tests.
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "kit/color.h"
#include "kit/geometry.h"
#include "look/file_glyphs.h"
#include "look/file_types.h"
#include "look/icon_drawings.h"
#include "look/pixel_font.h"

namespace kestrava::kit {

inline void PrintTo(const Color& c, std::ostream* os) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X%02X", c.r, c.g, c.b, c.a);
  *os << buf;
}

inline void PrintTo(const Rect& r, std::ostream* os) {
  *os << "{" << r.x << ", " << r.y << ", " << r.w << ", " << r.h << "}";
}

}  // namespace kestrava::kit

namespace kestrava::look {

// The colour of a hex text at an alpha byte.
inline kit::Color At(std::string_view hex, uint8_t a) {
  kit::Color c = kit::Hex(hex);
  c.a = a;
  return c;
}

struct Picture {
  std::string name, svg;
  bool tinted;  // one colour: painted in the tint
};

// Every generated picture: the icons, the file-type glyphs, the badges and the letter marks.
inline std::vector<Picture> allPictures() {
  std::vector<Picture> out;
  for (const auto& d : iconDrawings()) out.push_back({"icon " + std::string(d.name), iconSVG(d.body), true});
  for (int g = 0; g < kFileGlyphCount; ++g) {
    out.push_back({"glyph " + std::to_string(g), fileGlyphSVG(FileGlyph(g)), true});
  }
  for (const auto& row : extensionRows()) {
    if (row.picture == FilePicture::Badge)
      out.push_back({"badge " + std::string(row.letters), monoIconSVG(row.letters), true});
    if (row.picture == FilePicture::Mark) {
      out.push_back(
          {"mark " + std::string(row.letters), letterMarkSVG(row.letters, row.dark, row.ink), false});
      out.push_back(
          {"mark " + std::string(row.letters), letterMarkSVG(row.letters, row.light, row.ink), false});
    }
  }
  return out;
}

}  // namespace kestrava::look
