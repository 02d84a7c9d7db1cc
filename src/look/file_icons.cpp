/*
 * Picks and draws the icon of a project-tree row. Rows of file types are expanded once into two
 * tables, one keyed by whole file name and one by extension, with their pictures already made.
 * Drawing a row then takes only a lower-casing and at most two lookups, followed by either a
 * full-colour badge or a tinted glyph. The tables are function-local statics that build each other
 * on demand, so the first call pays for the pictures.
 */
#include "look/file_icons.h"

#include "base/unicode.h"
#include "base/utf8.h"
#include "look/file_types.h"
#include "look/svg_image.h"

namespace kestrava::look {
namespace {

constexpr float kIconSize = 14;
constexpr float kDrop = 2;  // the icon sits 2 pixels lower, on the name's baseline

// Only Mark rows fill the mascot pair, which is what isBadge tests. Badge rows, despite their
// name, become a one-colour svg with a tint and are drawn like glyphs.
fileIconSpec specOf(const FileTypeRow& row) {
  fileIconSpec s;
  switch (row.picture) {
    case FilePicture::Glyph:
      s.svg = fileGlyphPictures()[size_t(row.glyph)];
      s.tint = {row.dark, row.light};
      break;
    case FilePicture::Badge:
      s.svg = monoIcon(row.letters);
      s.tint = {row.dark, row.light};
      break;
    case FilePicture::Mark:
      s.mascot[0] = letterMark(row.letters, row.dark, row.ink);
      s.mascot[1] = letterMark(row.letters, row.light, row.ink);
      break;
  }
  return s;
}

NameTable<fileIconSpec> tableOf(std::span<const FileTypeRow> rows) {
  NameTable<fileIconSpec> t;
  for (const auto& row : rows) {
    fileIconSpec s = specOf(row);  // one picture shared by the row's keys
    for (auto key : row.keys) t.emplace(key, s);
  }
  return t;
}

// Lower-cases a name as Go's strings.ToLower does, into a buffer reused by the UI thread.
std::string_view lowerName(std::string_view name) {
  // The returned view points into this buffer, so it is valid only until the next call on the same
  // thread. A caller that needs the name for longer must copy it.
  thread_local std::string buf;
  buf.clear();
  for (size_t i = 0; i < name.size();) {
    // Read as unsigned, so that bytes of a multi-byte character compare as 0x80 or more and reach
    // the decoder below instead of the ASCII branch.
    const unsigned char c = name[i];
    if (c < 0x80) {
      buf += char(c >= 'A' && c <= 'Z' ? c + 32 : c);
      ++i;
      continue;
    }
    const auto d = utf8::DecodeRune(name, i);
    utf8::AppendRune(buf, unicode::ToLower(d.rune));
    i += size_t(d.size);
  }
  return buf;
}

}  // namespace

kit::Color iconTint::color(const kit::Theme* theme) const {
  const std::string_view hex = !Light.empty() && theme && theme->light() ? Light : Dark;
  // A text that does not parse, an empty one included, gives the default colour rather than an
  // error.
  return kit::ParseHex(hex).value_or(kit::Color{});
}

const std::array<kit::Image, kFileGlyphCount>& fileGlyphPictures() {
  static const auto pictures = [] {
    std::array<kit::Image, kFileGlyphCount> p;
    for (int g = 0; g < kFileGlyphCount; ++g) {
      // The index runs over the enum's values, so kFileGlyphCount must match the number of
      // enumerators.
      p[size_t(g)] = FileGlyph(g) == FileGlyph::Gear ? gearIcon() : mustSVG(fileGlyphSVG(FileGlyph(g)));
    }
    return p;
  }();
  return pictures;
}

// Parses the picture again on each call; drawing code should take the gear from fileGlyphPictures.
kit::Image gearIcon() { return mustSVG(gearSVG()); }

const NameTable<fileIconSpec>& fileNameTable() {
  static const auto table = tableOf(fileNameRows());
  return table;
}

const NameTable<fileIconSpec>& extensionTable() {
  static const auto table = tableOf(extensionRows());
  return table;
}

const fileIconSpec* fileIconFor(std::string_view name) {
  const std::string_view lower = lowerName(name);
  const auto& names = fileNameTable();
  // The whole name goes first, so a row for a full file name wins over the row for its extension.
  if (auto it = names.find(lower); it != names.end()) return &it->second;
  // The last dot counts: "archive.tar.gz" is looked up as ".gz". A dot at position 0 counts too,
  // so ".env" is its own extension.
  const size_t dot = lower.rfind('.');
  if (dot == std::string_view::npos) return nullptr;
  const auto& exts = extensionTable();
  if (auto it = exts.find(lower.substr(dot)); it != exts.end()) return &it->second;
  return nullptr;
}

void fileIcon(kit::Frame& f, std::string_view name, bool folder) {
  const kit::Theme& t = f.theme();
  // Decided before any name lookup, so a folder called "src.go" still gets the folder glyph.
  if (folder) {
    drawIcon(f, fileGlyphPictures()[size_t(FileGlyph::Folder)], t.accent);
    return;
  }
  if (const fileIconSpec* spec = fileIconFor(name)) {
    drawSpec(f, t, *spec);
    return;
  }
  drawIcon(f, fileGlyphPictures()[size_t(FileGlyph::Document)], t.textMuted);
}

void drawSpec(kit::Frame& f, const kit::Theme& theme, const fileIconSpec& spec) {
  if (spec.isBadge()) {
    const kit::Image& dark = spec.mascot[0];
    const kit::Image& light = spec.mascot[1];
    // The light badge is used in a light look if there is one; otherwise the dark badge, and the
    // light one again when no dark badge exists. Since isBadge holds, one of the two is not empty.
    const kit::Image& badge = !light.empty() && theme.light() ? light : !dark.empty() ? dark : light;
    f.image(badge).size(kIconSize, kIconSize).translate(0, kDrop);
    return;
  }
  drawIcon(f, spec.svg, spec.tint.color(&theme));
}

void drawIcon(kit::Frame& f, const kit::Image& glyph, kit::Color colour) {
  if (glyph.empty()) {
    // The empty box takes the same 14 by 14 space, so the row's name does not shift when a picture
    // is absent.
    f.box().size(kIconSize, kIconSize);
    return;
  }
  f.icon(glyph).size(kIconSize, kIconSize).textColor(colour).translate(0, kDrop);
}

}  // namespace kestrava::look
