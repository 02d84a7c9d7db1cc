/*
 * Checks the theme records, the accent lookup and the text scaling against literal values. The
 * theme tests build a record per look and compare its roles with hex texts written out again here,
 * so a colour changed in the tables must be changed here as well. The scaling tests change a
 * setting that outlives the test, and put it back to 0 at the end because other tests expect the
 * unscaled text size of 13.
 */
#include "look/colors.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "look/test_util.h"
#include "look/ui_scale.h"

namespace kestrava::look {
namespace {

using kit::Color;
using kit::Hex;

// Every colour role and metric of a record, named, so two records compare role by role.
std::vector<std::pair<std::string, std::string>> roles(const kit::Theme& t) {
  std::vector<std::pair<std::string, std::string>> out;
  // Colours are stored as printed text, which lets one vector hold colours and metrics alike and
  // makes a failed comparison show the role's name beside its value.
  auto add = [&](const char* name, Color c) { out.push_back({name, ::testing::PrintToString(c)}); };
  add("background", t.background), add("surface", t.surface), add("hoveredSurface", t.hoveredSurface);
  add("pressedSurface", t.pressedSurface), add("border", t.border), add("text", t.text);
  add("textMuted", t.textMuted), add("accent", t.accent), add("accentHovered", t.accentHovered);
  add("accentPressed", t.accentPressed), add("accentInactive", t.accentInactive);
  add("textOnAccent", t.textOnAccent), add("danger", t.danger), add("warning", t.warning);
  add("success", t.success), add("selection", t.selection), add("inverse", t.inverse);
  add("textOnInverse", t.textOnInverse), add("focus", t.focus), add("scrollbar", t.scrollbar);
  // The four metrics share one entry, so a difference in any of them shows up as a changed
  // "metrics" text.
  out.push_back({"metrics", std::to_string(t.scrollbarWidth) + " " + std::to_string(t.cornerRadius) + " " +
                                std::to_string(t.spacing) + " " + std::to_string(t.fontSize)});
  return out;
}

TEST(Colors, DarkThemeWithItsOwnAccent) {
  kit::Theme t = theme(false, "");
  EXPECT_TRUE(t.dark);
  EXPECT_EQ(t.background, Hex("#1B1E24"));
  EXPECT_EQ(t.surface, Hex("#282C34"));
  EXPECT_EQ(t.text, Hex("#BBBBBB"));
  EXPECT_EQ(t.textOnAccent, Hex("#15181D"));
  EXPECT_EQ(t.scrollbar, Hex("#4B5263"));
  EXPECT_EQ(t.accent, Hex("#61AFEF"));
  EXPECT_EQ(t.focus, Hex("#61AFEF"));
  EXPECT_EQ(t.selection, At("#61AFEF", 66));
  EXPECT_EQ(t.inverse, Hex("#E6E6E6"));
  EXPECT_EQ(t.textOnInverse, Hex("#1B1E24"));
  EXPECT_EQ(t.cornerRadius, 8);
  EXPECT_EQ(t.spacing, 4);
  EXPECT_EQ(t.scrollbarWidth, 8);
  // Holds only while no UI font scale is set, since the size passes through uiText.
  EXPECT_EQ(t.fontSize, 13);
}

TEST(Colors, LightThemeWithItsOwnAccent) {
  kit::Theme t = theme(true, "");
  EXPECT_FALSE(t.dark);
  EXPECT_EQ(t.background, Hex("#E7EAEE"));
  EXPECT_EQ(t.border, Hex("#DCE1E7"));
  EXPECT_EQ(t.textMuted, Hex("#656D76"));
  EXPECT_EQ(t.accentPressed, Hex("#0550AE"));
  EXPECT_EQ(t.warning, Hex("#9A6700"));
  EXPECT_EQ(t.focus, Hex("#0969DA"));
  EXPECT_EQ(t.selection, At("#0969DA", 41));
  EXPECT_EQ(t.inverse, Hex("#24292F"));
  EXPECT_EQ(t.textOnInverse, Hex("#FFFFFF"));
}

// Uses a named accent on purpose: the accent layer must leave the base theme's roles alone,
// including accentInactive, which neither the palette nor an accent set supplies.
TEST(Colors, UnnamedRolesComeFromTheBaseTheme) {
  for (bool light : {false, true}) {
    kit::Theme base = light ? kit::LightTheme() : kit::DarkTheme();
    kit::Theme t = theme(light, "green");
    EXPECT_EQ(t.dark, base.dark);
    EXPECT_EQ(t.accentInactive, base.accentInactive);
    EXPECT_EQ(t.focusRingWidth, base.focusRingWidth);
    EXPECT_EQ(t.focusRingOffset, base.focusRingOffset);
    EXPECT_EQ(t.scrollbarStyle, base.scrollbarStyle);
    EXPECT_EQ(t.fontFamily, base.fontFamily);
    EXPECT_EQ(t.tooltipDelay, base.tooltipDelay);
  }
}

// Each accent is checked in both looks, since its dark and light sets are separate columns of the
// table and could be swapped without a compile error.
TEST(Colors, AccentOverrides) {
  struct Case {
    bool light;
    const char* name;
    const char *accent, *hovered, *pressed, *onAccent;
  };
  const Case cases[] = {
      {true, "violet", "#8250DF", "#6E40C9", "#5A32A8", "#FFFFFF"},
      {false, "violet", "#B083F0", "#C4A0FF", "#9770D8", "#15181D"},
      {true, "green", "#1A7F37", "#166B2E", "#0F5224", "#FFFFFF"},
      {false, "green", "#89CA78", "#9ED890", "#78B668", "#15181D"},
      {true, "amber", "#BC4C00", "#A33F00", "#8A3600", "#FFFFFF"},
      {false, "amber", "#E5C07B", "#F0CF90", "#D0A85F", "#15181D"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.light ? " light" : " dark"));
    kit::Theme t = theme(c.light, c.name);
    EXPECT_EQ(t.accent, Hex(c.accent));
    EXPECT_EQ(t.accentHovered, Hex(c.hovered));
    EXPECT_EQ(t.accentPressed, Hex(c.pressed));
    EXPECT_EQ(t.textOnAccent, Hex(c.onAccent));
    EXPECT_EQ(t.focus, Hex(c.accent));
    EXPECT_EQ(t.selection, At(c.accent, 61));  // opaque accent at 0.24
    // The background must still be the palette's, which shows that an accent replaces only its own
    // roles.
    EXPECT_EQ(t.background, Hex(c.light ? "#E7EAEE" : "#1B1E24"));
    // The swatch must equal the accent of the full theme for the same name and look.
    EXPECT_EQ(accentColor(c.name, c.light), Hex(c.accent));
  }
}

TEST(Colors, UnknownAccentNamesChangeNothing) {
  for (bool light : {false, true}) {
    auto own = roles(theme(light, ""));
    // Near misses of real names, in case or by a leading space, stand beside names that are simply
    // absent. Each must give the same record as "", because names are compared exactly.
    for (const char* name : {"Violet", "blue", "teal", "GREEN", " amber"}) {
      EXPECT_EQ(roles(theme(light, name)), own) << name;
      EXPECT_EQ(accentColor(name, light), Hex(light ? "#0969DA" : "#61AFEF")) << name;
    }
    EXPECT_EQ(accentColor("", light), Hex(light ? "#0969DA" : "#61AFEF"));
  }
}

TEST(Colors, AccentTableOrderAndPalettesParse) {
  std::vector<std::string_view> names;
  for (const auto& a : accentTable()) names.push_back(a.name);
  // The order is part of the contract, as the settings dialog shows its swatches in it. The empty
  // name comes first.
  EXPECT_EQ(names, (std::vector<std::string_view>{"", "violet", "green", "amber"}));
  for (bool light : {false, true})
    for (auto hex : palette(light)) EXPECT_TRUE(kit::ParseHex(hex)) << hex;
}

// The setting is the size that a 13 pixel text should get, and other sizes scale in proportion:
// with 26, a text of 10 becomes 10 * 26 / 13 = 20. A setting of 0 or below leaves sizes as they
// are, so -4 keeps 11 at 11.
TEST(UiScale, ScalesTextSizes) {
  struct Case {
    float setting, in, want;
  };
  const Case cases[] = {
      {15, 13, 15}, {15, 11, 11 * 15.0f / 13}, {13, 11, 11}, {26, 10, 20}, {0, 13, 13},
      {-4, 11, 11}, {0, 7.5f, 7.5f},
  };
  for (const auto& c : cases) {
    setUIFontScale(c.setting);
    EXPECT_FLOAT_EQ(uiText(c.in), c.want) << c.setting << " " << c.in;
  }
  setUIFontScale(15);
  // 11 * 15 / 13 is about 12.692; the literal checks the formula independently of the expression
  // in the table above.
  EXPECT_NEAR(uiText(11), 12.69f, 0.01f);
  setUIFontScale(0);
}

TEST(UiScale, ThemeKeepsTheSizeItWasMadeWith) {
  // Made before the setting changes and compared after it, to show that a finished record does not
  // follow the scale.
  kit::Theme before = theme(false, "");
  setUIFontScale(15);
  kit::Theme after = theme(false, "");
  setUIFontScale(0);
  EXPECT_EQ(before.fontSize, 13);
  EXPECT_FLOAT_EQ(after.fontSize, 15);
}

}  // namespace
}  // namespace kestrava::look
