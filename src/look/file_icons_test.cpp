/*
 * Checks the icon tables and what a tree row really paints. Rows are drawn through a test harness
 * with a recording painter, and the tests then compare the painted picture, tint, rectangle and
 * shift. Pictures are compared by the address of their data, which tells two glyphs apart and also
 * proves that rows reuse the table's picture instead of making their own. The image decoder is a
 * fake, so these tests say nothing about how the shapes look.
 */
#include "look/file_icons.h"

#include <gtest/gtest.h>

#include "base/log.h"
#include "kit/testing/fake_images.h"
#include "kit/testing/harness.h"
#include "look/colors.h"
#include "look/icons.h"
#include "look/startup_tables.h"
#include "look/test_util.h"

namespace kestrava::look {
namespace {

using kit::Hex;
using kit::testing::Harness;
using kit::testing::PaintOp;

// Installed before the tables are made on first use.
kit::testing::FakeImageDecoder decoder;

TEST(StartupTables, EveryPictureMadeWithoutALogLine) {
  LogCapture log;
  MakeStartupTables();
  EXPECT_EQ(log.Text(), "");
  // These totals change with the type tables: adding a key or an icon means updating the number
  // here.
  EXPECT_EQ(fileNameTable().size(), 14u);
  EXPECT_EQ(extensionTable().size(), 82u);
  EXPECT_EQ(parsedIcons().size(), 28u);
  for (const auto& g : fileGlyphPictures()) EXPECT_FALSE(g.empty());
  for (const auto& [ext, spec] : extensionTable()) {
    // An extension may have a badge or a glyph, but one with neither would show as an empty box in
    // the tree.
    EXPECT_TRUE(spec.isBadge() || !spec.svg.empty()) << ext;
  }
  EXPECT_EQ(gearIcon().size(), (kit::Size{16, 16}));
}

TEST(LightTheme, PalettesOnEitherSide) {
  EXPECT_FALSE(theme(false, "").light());
  EXPECT_TRUE(theme(true, "").light());
  iconTint t{"#61AFEF", "#0969DA"};
  const kit::Theme dark = theme(false, ""), light = theme(true, "");
  EXPECT_EQ(t.color(&dark), Hex("#61AFEF"));
  EXPECT_EQ(t.color(&light), Hex("#0969DA"));
  // Without a theme the dark tint is used, even though a light one is set.
  EXPECT_EQ(t.color(nullptr), Hex("#61AFEF"));
  EXPECT_EQ((iconTint{"#9AA7B4", ""}).color(&light), Hex("#9AA7B4"));  // no light tint: the dark one
  // With both texts empty the result is the default colour, the same as for a text that does not
  // parse.
  EXPECT_EQ((iconTint{"", ""}).color(&dark), kit::Color{});
}

// What one row icon painted: the picture, its tint (alpha 0 for a full-colour image), its
// rectangle and how far it was moved down; no picture when the row shows an empty box.
struct Painted {
  const kit::ImageData* image = nullptr;
  kit::Color tint;
  kit::Rect rect;
  float drop = 0;
};

// Draws a single row in a harness of its own and runs one frame, so no state carries over between
// calls. The accent reaches the row only through the theme.
Painted paintRow(std::string_view name, bool folder, bool light, std::string_view accent = "") {
  const kit::Theme t = theme(light, accent);
  Harness h([&](kit::Frame& f) {
    f.setTheme(t);
    f.row([&] { fileIcon(f, name, folder); });
  });
  h.frame();
  auto images = h.painter.of(PaintOp::Kind::Image);
  if (images.empty()) return {};
  // A row icon must be exactly one picture; the return below reads only the first.
  EXPECT_EQ(images.size(), 1u);
  auto moves = h.painter.of(PaintOp::Kind::Transform);
  return {images[0].image, images[0].color, images[0].rect, moves.empty() ? 0 : moves[0].transform.ty};
}

const kit::ImageData* glyph(FileGlyph g) { return fileGlyphPictures()[size_t(g)].data(); }

// Each case names the expected picture and tint. Together they cover upper and lower case, a whole
// name, the last of two extensions, a dot at either end, unknown types and a folder whose name
// looks like a file. Plain pages and folders take their tint from the theme, while known types use
// the tint of their own row.
TEST(FileIcon, ByNameThenExtensionElseAPlainPage) {
  const kit::Theme dark = theme(false, ""), light = theme(true, "");
  struct Case {
    std::string_view name;
    bool folder;
    bool light;
    const kit::ImageData* image;
    kit::Color tint;
  };
  const auto* gear = glyph(FileGlyph::Gear);
  const auto* code = glyph(FileGlyph::Code);
  const Case cases[] = {
      {"Makefile", false, false, gear, Hex("#9AA7B4")},
      {"MAKEFILE", false, false, gear, Hex("#9AA7B4")},
      {"makefile", false, false, gear, Hex("#9AA7B4")},
      {"go.mod", false, false, code, Hex("#61AFEF")},
      {"go.mod", false, true, code, Hex("#0969DA")},
      {"tools.mod", false, false, code, Hex("#61AFEF")},
      {"tools.mod", false, true, code, Hex("#0969DA")},
      {".env", false, false, gear, Hex("#B3B9C4")},  // by its extension: the dot at 0
      {"archive.tar.gz", false, false, glyph(FileGlyph::Archive), Hex("#C9A86A")},
      {"README", false, false, glyph(FileGlyph::Document), dark.textMuted},
      {"notes.xyz", false, true, glyph(FileGlyph::Document), light.textMuted},
      {"trailing.", false, false, glyph(FileGlyph::Document), dark.textMuted},
      {"src.go", true, false, glyph(FileGlyph::Folder), dark.accent},
      {"src.go", true, true, glyph(FileGlyph::Folder), light.accent},
      {"LICENSE", false, true, glyph(FileGlyph::Padlock), Hex("#7A5F00")},
      {"Main.GO", false, false, extensionTable().find(".go")->second.svg.data(), Hex("#3FC5DE")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.light ? " light" : " dark"));
    const Painted p = paintRow(c.name, c.folder, c.light);
    EXPECT_EQ(p.image, c.image);
    EXPECT_EQ(p.tint, c.tint);
    EXPECT_EQ(p.rect, (kit::Rect{0, 0, 14, 14}));
    // The shift is recorded as a transform, separate from the rectangle, which is why the
    // rectangle above still starts at 0.
    EXPECT_EQ(p.drop, 2);
  }
}

// Letter marks carry their own colours, so changing the theme's accent must change neither the
// picture nor the tint. Only the look selects between the two mascot pictures.
TEST(FileIcon, LetterMarksPerLookWhateverTheAccent) {
  const fileIconSpec& ts = extensionTable().find(".ts")->second;
  ASSERT_TRUE(ts.isBadge());
  for (std::string_view accent : {"", "violet", "amber"}) {
    const Painted d = paintRow("app.ts", false, false, accent);
    EXPECT_EQ(d.image, ts.mascot[0].data());
    EXPECT_EQ(d.tint, kit::Color{});  // full colour
    EXPECT_EQ(d.rect, (kit::Rect{0, 0, 14, 14}));
    EXPECT_EQ(d.drop, 2);
    EXPECT_EQ(paintRow("app.ts", false, true, accent).image, ts.mascot[1].data());
  }
  // Both extensions show the very same picture, not merely an equal one, because the pointers
  // match.
  EXPECT_EQ(paintRow("x.tsx", false, false).image, ts.mascot[0].data());
  // Without this check the light and dark comparisons above could pass with one picture used for
  // both looks.
  EXPECT_NE(ts.mascot[0].data(), ts.mascot[1].data());
}

// The specs are put together by hand from the two halves of a real badge, to reach combinations in
// which one look has no picture.
TEST(DrawSpec, ABadgeMissingInOneLookUsesTheOther) {
  const fileIconSpec& js = extensionTable().find(".js")->second;
  fileIconSpec onlyDark, onlyLight, none;
  onlyDark.mascot[0] = js.mascot[0];
  onlyLight.mascot[1] = js.mascot[1];
  // A tint alone does not make a picture: this spec is no badge and has no glyph, so drawing it
  // falls through to the empty box.
  none.tint = {"#FF0000", ""};
  auto paint = [](const fileIconSpec& s, bool light) {
    const kit::Theme t = theme(light, "");
    Harness h([&](kit::Frame& f) {
      f.setTheme(t);
      f.row([&] {
        // The key gives the drawn element a name by which the harness finds its rectangle below.
        f.key("icon");
        drawSpec(f, t, s);
      });
    });
    h.frame();
    auto images = h.painter.of(PaintOp::Kind::Image);
    EXPECT_EQ(h.rect("icon")->w, 14);  // the row keeps its layout
    return images.empty() ? nullptr : images[0].image;
  };
  EXPECT_EQ(paint(onlyDark, true), js.mascot[0].data());
  EXPECT_EQ(paint(onlyLight, false), js.mascot[1].data());
  EXPECT_EQ(paint(none, false), nullptr);  // no glyph: an empty box
}

}  // namespace
}  // namespace kestrava::look
