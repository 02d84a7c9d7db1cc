#pragma once
// The icon at the start of every project-tree row: folders in the accent colour, files by
// their whole name or extension as a tinted glyph or a full-colour letter badge, anything
// else a plain page in the muted text colour.
// Thread contract: the tables are made once on first use (at start, on the main thread)
// and read-only afterwards; the drawing functions run on the UI thread.
#include <array>
#include <string_view>

#include "kit/frame.h"
#include "kit/image.h"
#include "look/file_glyphs.h"
#include "look/name_table.h"

namespace kestrava::look {

// A type's tint per look, as hex colour texts; Light may be empty.
struct iconTint {
  std::string_view Dark, Light;

  // Light when it is set and the theme record, given, is light; else Dark (unset when empty).
  kit::Color color(const kit::Theme* theme) const;
};

struct fileIconSpec {
  kit::Image svg;  // the one-colour glyph; empty when it failed to parse
  iconTint tint;
  std::array<kit::Image, 2> mascot;  // full-colour badges for dark (0) and light (1) looks

  bool isBadge() const { return !mascot[0].empty() || !mascot[1].empty(); }
};

// The 14 glyph pictures, indexed by FileGlyph.
const std::array<kit::Image, kFileGlyphCount>& fileGlyphPictures();
// The generated gear picture (made once by the glyph table).
kit::Image gearIcon();

// Whole lower-cased file names, and lower-cased extensions with their dot.
const NameTable<fileIconSpec>& fileNameTable();
const NameTable<fileIconSpec>& extensionTable();

// The spec of a file's base name, or nullptr for the plain page.
const fileIconSpec* fileIconFor(std::string_view name);

// Adds the row icon of a folder or a file.
void fileIcon(kit::Frame& f, std::string_view name, bool folder);
// Adds a spec's badge (for the look of the theme) or its tinted glyph.
void drawSpec(kit::Frame& f, const kit::Theme& theme, const fileIconSpec& spec);
// Adds a 14 by 14 glyph in the colour, moved down 2 pixels; an empty box without one.
void drawIcon(kit::Frame& f, const kit::Image& glyph, kit::Color colour);

}  // namespace kestrava::look
