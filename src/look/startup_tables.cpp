#include "look/startup_tables.h"

#include "look/code_themes.h"
#include "look/file_icons.h"
#include "look/icons.h"
#include "look/logo.h"

namespace kestrava::look {

void MakeStartupTables() {
  // The glyph pictures come before the tables that share them; the icon drawings and the
  // pixel-font glyphs are constant data.
  (void)fileGlyphPictures();
  (void)fileNameTable();
  (void)logos();
  (void)extensionTable();
  (void)codeTheme(false);
  (void)codeTheme(true);
  (void)parsedIcons();
}

}  // namespace kestrava::look
