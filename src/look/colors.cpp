/*
 * Turns constant hex colour tables into theme records. A record is built in layers: the kit's
 * light or dark base theme first, then the 15 palette roles, then the selection and inverse
 * colours of the look, then a named accent if one is found, and last the metrics. Later layers
 * overwrite earlier ones, so their order decides the result. The swatch lookup goes through the
 * same accent search as the theme, which keeps a swatch and the theme it leads to in agreement.
 */
#include "look/colors.h"

#include "look/ui_scale.h"

namespace kestrava::look {
namespace {

// Entries are matched to PaletteEntry by position alone. Swapping two texts still compiles and
// silently swaps two roles, so a new entry has to go in at the same place in the enum and in both
// tables.
constexpr Palette kDark = {"#1B1E24", "#282C34", "#2F343D", "#3A4049", "#3A4049",
                           "#BBBBBB", "#7F848E", "#61AFEF", "#7ABCFF", "#4E9BD8",
                           "#15181D", "#EF596F", "#E5C07B", "#89CA78", "#4B5263"};
constexpr Palette kLight = {"#E7EAEE", "#FFFFFF", "#F3F5F8", "#E9EDF1", "#DCE1E7",
                            "#24292F", "#656D76", "#0969DA", "#0860CA", "#0550AE",
                            "#FFFFFF", "#CF222E", "#9A6700", "#1A7F37", "#C9D1D9"};

// The unnamed first row has empty sets. It gives the settings dialog a swatch for the look's own
// accent.
constexpr AccentChoice kAccents[] = {
    {"", {}, {}},
    {"violet", {"#B083F0", "#C4A0FF", "#9770D8", "#15181D"}, {"#8250DF", "#6E40C9", "#5A32A8", "#FFFFFF"}},
    {"green", {"#89CA78", "#9ED890", "#78B668", "#15181D"}, {"#1A7F37", "#166B2E", "#0F5224", "#FFFFFF"}},
    {"amber", {"#E5C07B", "#F0CF90", "#D0A85F", "#15181D"}, {"#BC4C00", "#A33F00", "#8A3600", "#FFFFFF"}},
};

// The set of the named accent for this look, or nullptr when it keeps the palette's accent.
const std::array<std::string_view, 4>* accentSet(std::string_view name, bool light) {
  for (const auto& a : kAccents) {
    if (a.name != name) continue;
    const auto& set = light ? a.light : a.dark;
    // An empty first colour marks the whole set as absent, so "" ends in the same nullptr as a
    // name that matches no row.
    return set[0].empty() ? nullptr : &set;
  }
  return nullptr;
}

void setPaletteRoles(kit::Theme& t, const Palette& p) {
  t.background = kit::Hex(p[kBackground]);
  t.surface = kit::Hex(p[kSurface]);
  t.hoveredSurface = kit::Hex(p[kHoveredSurface]);
  t.pressedSurface = kit::Hex(p[kPressedSurface]);
  t.border = kit::Hex(p[kBorder]);
  t.text = kit::Hex(p[kText]);
  t.textMuted = kit::Hex(p[kMutedText]);
  t.accent = kit::Hex(p[kAccent]);
  t.focus = t.accent;
  t.accentHovered = kit::Hex(p[kHoveredAccent]);
  t.accentPressed = kit::Hex(p[kPressedAccent]);
  t.textOnAccent = kit::Hex(p[kTextOnAccent]);
  t.danger = kit::Hex(p[kDanger]);
  t.warning = kit::Hex(p[kWarning]);
  t.success = kit::Hex(p[kSuccess]);
  t.scrollbar = kit::Hex(p[kScrollbar]);
}

kit::Color withAlphaByte(std::string_view hex, uint8_t a) {
  kit::Color c = kit::Hex(hex);
  // The alpha is a byte from 0 to 255: 41 is about 16 percent and 66 about 26 percent.
  c.a = a;
  return c;
}

}  // namespace

const Palette& palette(bool light) { return light ? kLight : kDark; }

std::span<const AccentChoice> accentTable() { return kAccents; }

kit::Theme theme(bool light, std::string_view accent) {
  // The base theme supplies the roles not set here: dark flag, inactive accent, focus ring,
  // scrollbar style, font family and tooltip delay.
  kit::Theme t = light ? kit::LightTheme() : kit::DarkTheme();
  // This has to run before the accent block below, because it also writes the accent roles and
  // would undo a named accent.
  setPaletteRoles(t, palette(light));
  if (light) {
    t.selection = withAlphaByte("#0969DA", 41);
    t.inverse = kit::Hex("#24292F");
    t.textOnInverse = kit::Hex("#FFFFFF");
  } else {
    t.selection = withAlphaByte("#61AFEF", 66);
    t.inverse = kit::Hex("#E6E6E6");
    t.textOnInverse = kit::Hex(kDark[kBackground]);
  }
  if (const auto* set = accentSet(accent, light)) {
    t.accent = kit::Hex((*set)[0]);
    t.accentHovered = kit::Hex((*set)[1]);
    t.accentPressed = kit::Hex((*set)[2]);
    t.textOnAccent = kit::Hex((*set)[3]);
    t.focus = t.accent;
    // An accent replaces the fixed selection colour too. One alpha serves both looks here: 0.24 of
    // 255 is about 61, between the 41 and 66 used above.
    t.selection = t.accent.withAlpha(0.24);
  }
  t.scrollbarWidth = 8;
  t.cornerRadius = 8;
  t.spacing = 4;
  // The UI scale is read once, here. A record made earlier keeps its old text size, so a scale
  // change needs a new record.
  t.fontSize = uiText(13);
  return t;
}

kit::Color accentColor(std::string_view name, bool light) {
  if (const auto* set = accentSet(name, light)) return kit::Hex((*set)[0]);
  return kit::Hex(palette(light)[kAccent]);
}

}  // namespace kestrava::look
