/*
 * Checks the generated SVG as text, without decoding it into pictures. allTexts gathers the icons,
 * file glyphs and letter badges, which the first test writes to a temporary directory and hands to
 * xmllint in one command. The tests after it compare single texts byte for byte with expected ones
 * or look at where rectangles land, so a changed attribute order, number format or glyph row shows
 * up here. The last test counts the keys of the file-type tables.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "look/file_glyphs.h"
#include "look/file_types.h"
#include "look/icon_drawings.h"
#include "look/pixel_font.h"

namespace kestrava::look {
namespace {

namespace fs = std::filesystem;

// Every picture text the look generates, named.
std::vector<std::pair<std::string, std::string>> allTexts() {
  // The names become file names in the xmllint test, so each group has its own prefix.
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& d : iconDrawings()) out.emplace_back("icon-" + std::string(d.name), iconSVG(d.body));
  for (int g = 0; g < kFileGlyphCount; ++g) {
    out.emplace_back("glyph-" + std::to_string(g), fileGlyphSVG(FileGlyph(g)));
  }
  // A row gives one text for a Badge, two for a Mark and none for another kind of picture. The
  // -dark and -light endings keep the two texts of a mark from overwriting each other on disk.
  for (const auto& row : extensionRows()) {
    std::string name = "badge-" + std::string(row.letters);
    if (row.picture == FilePicture::Badge) out.emplace_back(name, monoIconSVG(row.letters));
    if (row.picture == FilePicture::Mark) {
      out.emplace_back(name + "-dark", letterMarkSVG(row.letters, row.dark, row.ink));
      out.emplace_back(name + "-light", letterMarkSVG(row.letters, row.light, row.ink));
    }
  }
  return out;
}

TEST(SvgTexts, EveryGeneratedPictureIsWellFormedXml) {
  // The shell returns a non-zero status when it cannot find xmllint, and the test is then skipped
  // rather than failed.
  if (std::system("xmllint --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "xmllint is not installed";
  auto texts = allTexts();
  // The total is 57, added up in the order allTexts appends: icons, glyphs, badges, marks. Marks
  // come in pairs, so the 4 stands for two rows.
  EXPECT_EQ(texts.size(), 28u + 14u + 11u + 4u);
  // The process id keeps test programs running at the same time out of each other's directory.
  fs::path dir = fs::temp_directory_path() / ("look-svg-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::string cmd = "xmllint --noout";
  for (const auto& [name, text] : texts) {
    ASSERT_FALSE(text.empty()) << name;
    fs::path p = dir / (name + ".svg");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before xmllint reads it.
    std::ofstream(p) << text;
    cmd += " '" + p.string() + "'";
  }
  // One call checks all the files, and a single malformed one makes the status non-zero. EXPECT
  // lets the test go on to remove the directory after a failure.
  EXPECT_EQ(std::system((cmd + " 2>&1").c_str()), 0) << "a picture text is not well-formed XML";
  fs::remove_all(dir);
}

TEST(SvgTexts, IconFrameAroundTheBody) {
  // The body must come through unchanged between the frame's opening and closing tags; stroke
  // settings sit on the root, so the path inherits them.
  EXPECT_EQ(iconSVG("<path d=\"M6 9l6 6 6-6\"/>"),
            "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\" fill=\"none\" stroke=\"black\" "
            "stroke-width=\"1.5\" stroke-linecap=\"round\" stroke-linejoin=\"round\">"
            "<path d=\"M6 9l6 6 6-6\"/></svg>");
  EXPECT_EQ(iconDrawings().size(), 28u);
}

// Must match, attribute for attribute, what monoIconSVG passes to svgOpen.
constexpr const char* kMonoRoot =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="14" height="14" viewBox="0 0 14 14" fill="currentColor">)";

TEST(PixelFont, GoldenBadgeTexts) {
  struct Case {
    std::string_view text, body;
  };
  // "GO" starts at floor((14 - 11) / 2) = 1, so its letters stand at 1 and 7; the G's top row
  // ".###." begins one column in, at x = 2. "PHP" uses the narrow glyphs at 0, 5 and 10, and the
  // H's crossbar is one rect of width 4. "V" alone starts at floor(4.5) = 4.
  const Case cases[] = {
      {"GO",
       R"(<rect x="2" y="4" width="3" height="1"/><rect x="1" y="5" width="1" height="1"/><rect x="5" y="5" width="1" height="1"/><rect x="1" y="6" width="1" height="1"/><rect x="1" y="7" width="1" height="1"/><rect x="3" y="7" width="3" height="1"/><rect x="1" y="8" width="1" height="1"/><rect x="5" y="8" width="1" height="1"/><rect x="1" y="9" width="1" height="1"/><rect x="5" y="9" width="1" height="1"/><rect x="2" y="10" width="3" height="1"/>)"
       R"(<rect x="8" y="4" width="3" height="1"/><rect x="7" y="5" width="1" height="1"/><rect x="11" y="5" width="1" height="1"/><rect x="7" y="6" width="1" height="1"/><rect x="11" y="6" width="1" height="1"/><rect x="7" y="7" width="1" height="1"/><rect x="11" y="7" width="1" height="1"/><rect x="7" y="8" width="1" height="1"/><rect x="11" y="8" width="1" height="1"/><rect x="7" y="9" width="1" height="1"/><rect x="11" y="9" width="1" height="1"/><rect x="8" y="10" width="3" height="1"/>)"},
      {"PHP",
       R"(<rect x="0" y="4" width="3" height="1"/><rect x="0" y="5" width="1" height="1"/><rect x="3" y="5" width="1" height="1"/><rect x="0" y="6" width="1" height="1"/><rect x="3" y="6" width="1" height="1"/><rect x="0" y="7" width="3" height="1"/><rect x="0" y="8" width="1" height="1"/><rect x="0" y="9" width="1" height="1"/><rect x="0" y="10" width="1" height="1"/>)"
       R"(<rect x="5" y="4" width="1" height="1"/><rect x="8" y="4" width="1" height="1"/><rect x="5" y="5" width="1" height="1"/><rect x="8" y="5" width="1" height="1"/><rect x="5" y="6" width="1" height="1"/><rect x="8" y="6" width="1" height="1"/><rect x="5" y="7" width="4" height="1"/><rect x="5" y="8" width="1" height="1"/><rect x="8" y="8" width="1" height="1"/><rect x="5" y="9" width="1" height="1"/><rect x="8" y="9" width="1" height="1"/><rect x="5" y="10" width="1" height="1"/><rect x="8" y="10" width="1" height="1"/>)"
       R"(<rect x="10" y="4" width="3" height="1"/><rect x="10" y="5" width="1" height="1"/><rect x="13" y="5" width="1" height="1"/><rect x="10" y="6" width="1" height="1"/><rect x="13" y="6" width="1" height="1"/><rect x="10" y="7" width="3" height="1"/><rect x="10" y="8" width="1" height="1"/><rect x="10" y="9" width="1" height="1"/><rect x="10" y="10" width="1" height="1"/>)"},
      {"V", R"(<rect x="4" y="4" width="1" height="1"/><rect x="8" y="4" width="1" height="1"/><rect x="4" y="5" width="1" height="1"/><rect x="8" y="5" width="1" height="1"/><rect x="4" y="6" width="1" height="1"/><rect x="8" y="6" width="1" height="1"/><rect x="4" y="7" width="1" height="1"/><rect x="8" y="7" width="1" height="1"/><rect x="4" y="8" width="1" height="1"/><rect x="8" y="8" width="1" height="1"/><rect x="5" y="9" width="1" height="1"/><rect x="7" y="9" width="1" height="1"/><rect x="6" y="10" width="1" height="1"/>)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(monoIconSVG(c.text), std::string(kMonoRoot) + std::string(c.body) + "</svg>") << c.text;
  }
  // The tile comes before the group because SVG paints in document order; the letters would
  // otherwise be hidden beneath it. T starts at 1 and S at 7, whose top row ".####" gives x = 8
  // and width 4.
  EXPECT_EQ(
      letterMarkSVG("TS", "#3178C6", "#FFFFFF"),
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="14" height="14" viewBox="0 0 14 14"><rect x=".7" y=".7" width="12.6" height="12.6" rx="2.6" fill="#3178C6"/><g fill="#FFFFFF">)"
      R"(<rect x="1" y="4" width="5" height="1"/><rect x="3" y="5" width="1" height="1"/><rect x="3" y="6" width="1" height="1"/><rect x="3" y="7" width="1" height="1"/><rect x="3" y="8" width="1" height="1"/><rect x="3" y="9" width="1" height="1"/><rect x="3" y="10" width="1" height="1"/>)"
      R"(<rect x="8" y="4" width="4" height="1"/><rect x="7" y="5" width="1" height="1"/><rect x="7" y="6" width="1" height="1"/><rect x="8" y="7" width="3" height="1"/><rect x="11" y="8" width="1" height="1"/><rect x="11" y="9" width="1" height="1"/><rect x="7" y="10" width="4" height="1"/></g></svg>)");
}

// The x of the first rect of a picture text, or "" when it has none.
std::string firstX(const std::string& svg) {
  // Searching for the whole "<rect x=" start passes over the root's own attributes; 9 is the
  // length of that text, so at then points to the first digit or sign.
  auto at = svg.find("<rect x=\"");
  if (at == std::string::npos) return "";
  at += 9;
  return svg.substr(at, svg.find('"', at) - at);
}

TEST(PixelFont, CentringAndMissingLetters) {
  struct Case {
    std::string_view text;
    std::string x;  // the first rect's x
  };
  // "G1" shows that the offset counts bytes, not drawn letters: x0 is 1 as for any two letters,
  // and the G's first lit column makes it 2. Counted as one letter it would give 5.
  const Case cases[] = {
      {"C", "5"},      // x0 = 4, "C" starts at column 1
      {"V", "4"},      // x0 = 4
      {"PXP", "0"},    // narrow: the X cell stays empty
      {"XXX", ""},     // no narrow glyph at all
      {"go", ""},      // lower case has no glyph
      {"G1", "2"},     // a digit keeps its place
      {"HHHH", "-3"},  // x0 = floor((14 - 19) / 2): "H" lit from its first column
  };
  for (const auto& c : cases) EXPECT_EQ(firstX(monoIconSVG(c.text)), c.x) << c.text;
  // The X of "PXP" leaves columns 5 to 8 empty: the last P starts at 10.
  EXPECT_NE(monoIconSVG("PXP").find("<rect x=\"10\" y=\"4\" width=\"3\""), std::string::npos);
  EXPECT_EQ(monoIconSVG("PXP").find("x=\"5\""), std::string::npos);
  // An empty text gives no SVG at all here, while the mark below keeps its tile and an empty
  // group.
  EXPECT_EQ(monoIconSVG(""), "");
  EXPECT_EQ(
      letterMarkSVG("", "#000000", "#FFFFFF"),
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="14" height="14" viewBox="0 0 14 14"><rect x=".7" y=".7" width="12.6" height="12.6" rx="2.6" fill="#000000"/><g fill="#FFFFFF"></g></svg>)");
}

TEST(PixelRuns, ScaledCells) {
  std::string out;
  // The first run covers columns 0 and 1: x = 0.5, width 2 x 0.5 = 1. The second is column 3: x =
  // 0.5 + 3 x 0.5 = 2. Empty rows and rows without a lit pixel add nothing, so rows may differ in
  // length.
  pixelRuns(out, 0.5, 2, 0.5, 2, {"##.#", "", "", "", "", "", "...."});
  EXPECT_EQ(out, R"(<rect x="0.5" y="2" width="1" height="2"/><rect x="2" y="2" width="0.5" height="2"/>)");
}

TEST(FileGlyphs, GoldenGear) {
  // Sixteen corners alternate between radius 7 and radius 5 around (8, 8), followed by a circle of
  // radius 2.3 that the evenodd rule cuts out as a hole. Digits such as 7.999999999999999 are
  // unrounded results, so even reordering the arithmetic can break the comparison.
  EXPECT_EQ(
      gearSVG(),
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 16 16" fill="currentColor" fill-rule="evenodd"><path d=")"
      "M15 8L12.619397662556434 9.91341716182545L12.949747468305834 12.949747468305832L9.91341716182545 "
      "12.619397662556434L8 15L6.086582838174552 12.619397662556434L3.050252531694168 "
      "12.949747468305834L3.380602337443566 9.91341716182545L1 8L3.380602337443566 "
      "6.086582838174552L3.0502525316941664 3.050252531694168L6.086582838174548 "
      "3.380602337443568L7.999999999999999 1L9.91341716182545 3.380602337443567L12.949747468305832 "
      "3.0502525316941664L12.619397662556432 6.086582838174548z"
      "M5.7 8a2.3 2.3 0 1 0 4.6 0a2.3 2.3 0 1 0 -4.6 0z\"/></svg>");
  EXPECT_EQ(fileGlyphSVG(FileGlyph::Gear), gearSVG());
}

TEST(FileTypes, TableSizes) {
  // Keys are counted, not rows, since one row can serve several names or extensions; adding a key
  // means raising the total here.
  size_t names = 0, exts = 0;
  for (const auto& r : fileNameRows()) names += r.keys.size();
  for (const auto& r : extensionRows()) exts += r.keys.size();
  EXPECT_EQ(names, 14u);
  EXPECT_EQ(exts, 82u);
}

}  // namespace
}  // namespace kestrava::look
