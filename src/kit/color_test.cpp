/*
 * Pins down hex parsing, alpha rounding, the light or dark decision and a few values of the base
 * themes. The expected numbers are exact, so a change in rounding or in the accepted text lengths
 * shows up here.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "kit/color.h"
#include "kit/theme.h"

namespace kestrava::kit {
namespace {

TEST(Color, ParsesHexTexts) {
  struct {
    const char* text;
    std::optional<Color> want;
  } cases[] = {
      {"#fff", Color{255, 255, 255, 255}},
      {"#1B1E24", Color{0x1B, 0x1E, 0x24, 255}},
      {"#61afef42", Color{0x61, 0xAF, 0xEF, 0x42}},
      {"#000000", Color{0, 0, 0, 255}},
      {"fff", std::nullopt},
      {"#ffff", std::nullopt},
      {"#gggggg", std::nullopt},
      {"#12345", std::nullopt},
      {"", std::nullopt},
      {"#", std::nullopt},
  };
  for (auto& c : cases) EXPECT_EQ(ParseHex(c.text), c.want) << c.text;
}

TEST(Color, AlphaRule) {
  // 255 * 0.24 is 61.2, and adding 0.5 gives 61.7, cut to 61; the next case goes from 45.9 to 46.4
  // and so to 46.
  EXPECT_EQ(ScaleAlpha(255, 0.24), 61);
  EXPECT_EQ(ScaleAlpha(255, 0.18), 46);
  EXPECT_EQ(ScaleAlpha(255, 0), 0);
  EXPECT_EQ(ScaleAlpha(255, -1), 0);
  EXPECT_EQ(ScaleAlpha(200, 2), 255);
  EXPECT_EQ(ScaleAlpha(255, 1), 255);
  EXPECT_EQ(ScaleAlpha(128, 0.5), 64);  // 64.5: the integer part of 255 x + 0.5
  EXPECT_EQ(ScaleAlpha(1, 0.5), 1);
  EXPECT_EQ(ScaleAlpha(0, 0.7), 0);
  EXPECT_EQ(ScaleAlpha(255, std::nan("")), 0);  // not above 0
  EXPECT_EQ(ScaleAlpha(10, 1e300), 255);
  Color c = Hex("#61AFEF").withAlpha(0.5);
  // Half of 255 is 127.5, which rounds up to 128.
  EXPECT_EQ(c, (Color{0x61, 0xAF, 0xEF, 128}));
}

TEST(Color, LightOrDark) {
  // The lumas are about 0.92 and 0.12, well to either side of the 0.5 limit.
  EXPECT_TRUE(IsLight(Hex("#E7EAEE")));
  EXPECT_FALSE(IsLight(Hex("#1B1E24")));
  EXPECT_TRUE(LightTheme().light());
  EXPECT_FALSE(DarkTheme().light());
}

TEST(Theme, BaseThemesHoldTheirRoles) {
  Theme d = DarkTheme();
  EXPECT_TRUE(d.dark);
  EXPECT_EQ(d.background, Hex("#1B1E24"));
  EXPECT_EQ(d.focus, d.accent);
  EXPECT_EQ(d.selection.a, 66);
  ScrollbarStyle s = d.resolvedScrollbar();
  EXPECT_EQ(s.thumbWidth, 8);
  EXPECT_TRUE(s.thumb.visible());
}

TEST(ColorDeathTest, AnInvalidBuiltInColourStopsTheProgram) {
  // The length is valid here, so it is the digit x that makes the parse fail.
  EXPECT_DEATH(Hex("#xyz"), "invalid built-in colour");
}

}  // namespace
}  // namespace kestrava::kit
