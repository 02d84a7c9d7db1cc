/*
 * Builds the dark and light base themes from two colour tables and fills in the scrollbar style
 * that a theme leaves open. Both themes go through fromPalette(), which sets only colours and the
 * dark flag, so their metrics are the defaults of Theme. resolvedScrollbar() works on a copy at
 * each call, so later changes to a theme's colour or width are picked up.
 */
#include "kit/theme.h"

namespace kestrava::kit {

namespace {

// The tables below fill these members by position, so a new role must be inserted at the same
// place here and in both of them.
struct Palette {
  const char *background, *surface, *hovered, *pressed, *border, *text, *muted, *accent, *accentHovered,
      *accentPressed, *accentInactive, *onAccent, *danger, *warning, *success, *scrollbar, *selection,
      *inverse, *onInverse;
};

constexpr Palette darkPalette{"#1B1E24", "#282C34", "#2F343D",   "#3A4049", "#3A4049", "#BBBBBB", "#7F848E",
                              "#61AFEF", "#7ABCFF", "#4E9BD8",   "#4B5263", "#15181D", "#EF596F", "#E5C07B",
                              "#89CA78", "#4B5263", "#61AFEF42", "#E6E6E6", "#1B1E24"};
constexpr Palette lightPalette{"#E7EAEE", "#FFFFFF", "#F3F5F8",   "#E9EDF1", "#DCE1E7", "#24292F", "#656D76",
                               "#0969DA", "#0860CA", "#0550AE",   "#C9D1D9", "#FFFFFF", "#CF222E", "#9A6700",
                               "#1A7F37", "#C9D1D9", "#0969DA29", "#24292F", "#FFFFFF"};

Theme fromPalette(const Palette& p, bool dark) {
  Theme t;
  t.dark = dark;
  t.background = Hex(p.background);
  t.surface = Hex(p.surface);
  t.hoveredSurface = Hex(p.hovered);
  t.pressedSurface = Hex(p.pressed);
  t.border = Hex(p.border);
  t.text = Hex(p.text);
  t.textMuted = Hex(p.muted);
  t.accent = Hex(p.accent);
  t.accentHovered = Hex(p.accentHovered);
  t.accentPressed = Hex(p.accentPressed);
  t.accentInactive = Hex(p.accentInactive);
  t.textOnAccent = Hex(p.onAccent);
  t.danger = Hex(p.danger);
  t.warning = Hex(p.warning);
  t.success = Hex(p.success);
  t.scrollbar = Hex(p.scrollbar);
  t.selection = Hex(p.selection);
  t.inverse = Hex(p.inverse);
  t.textOnInverse = Hex(p.onInverse);
  // The palettes have no focus entry; the ring takes the accent, which must be set by then.
  t.focus = t.accent;
  return t;
}

}  // namespace

Theme DarkTheme() { return fromPalette(darkPalette, true); }
Theme LightTheme() { return fromPalette(lightPalette, false); }

ScrollbarStyle Theme::resolvedScrollbar() const {
  ScrollbarStyle s = scrollbarStyle;
  // A positive width overrides the style's thumb width and radius but only ever widens the track:
  // 8 gives a radius of 4 and keeps a track of 10, while 14 widens that track to 14.
  if (scrollbarWidth > 0) {
    s.thumbWidth = scrollbarWidth;
    if (s.trackWidth < scrollbarWidth) s.trackWidth = scrollbarWidth;
    s.radius = scrollbarWidth / 2;
  }
  // Each thumb state is filled in separately, so a style may set one colour and inherit the
  // others.
  if (!s.thumb.visible()) s.thumb = scrollbar.withAlpha(0.7);
  if (!s.thumbHovered.visible()) s.thumbHovered = scrollbar.withAlpha(0.9);
  if (!s.thumbActive.visible()) s.thumbActive = scrollbar;
  return s;
}

}  // namespace kestrava::kit
