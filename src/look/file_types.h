#pragma once
// Which picture each file type shows in the project tree, as constant rows: by whole
// lower-cased file name, or by lower-cased extension with its dot.
// Thread contract: constant data.
#include <span>
#include <string_view>

#include "look/file_glyphs.h"

namespace kestrava::look {

// How a row's picture is made.
enum class FilePicture {
  Glyph,  // the tinted glyph
  Badge,  // one-colour letters, tinted like a glyph
  Mark,   // a full-colour letter badge, untinted
};

struct FileTypeRow {
  std::span<const std::string_view> keys;
  FilePicture picture;
  FileGlyph glyph;               // Glyph rows
  std::string_view letters;      // Badge and Mark rows
  std::string_view dark, light;  // tints; for Mark rows the badge fills per look
  std::string_view ink;          // Mark rows
};

// The 14 file names in 7 rows.
std::span<const FileTypeRow> fileNameRows();
// The 82 extensions in their rows.
std::span<const FileTypeRow> extensionRows();

}  // namespace kestrava::look
