/*
 * Builds the editor palette from the toolkit's record, completes partial palettes and derives
 * foreground, severity and diff colours from the result. DefaultTheme takes text, gutter and guide
 * colours from the record, then adds the fixed washes and palette hex colours by its dark flag.
 * resolve builds that full default first and copies from it into the unset colours of a given
 * theme.
 */
#include "editor/view/theme.h"

#include "editor/view/theme_palette.h"

namespace kestrava::editor {

namespace {

using kit::Color;

Color pick(const palette::pair& p, bool dark) { return kit::Hex(dark ? p.dark : p.light); }

void fixedColors(Theme& t, bool dark) {
  // translucent washes over the text, by mode
  t.ActiveLine = dark ? Color{255, 255, 255, 11} : Color{0, 0, 0, 9};
  t.MatchingBracket = dark ? Color{255, 255, 255, 89} : Color{0, 0, 0, 77};
  t.Match = dark ? Color{255, 210, 60, 56} : Color{255, 200, 0, 77};
  t.CurrentMatch = dark ? Color{255, 160, 40, 128} : Color{255, 140, 0, 115};
  t.Occurrence = dark ? Color{255, 255, 255, 26} : Color{0, 0, 0, 18};
  Color Theme::*const marks[] = {&Theme::Error, &Theme::Warning, &Theme::Info,    &Theme::Hint,
                                 &Theme::Added, &Theme::Deleted, &Theme::Modified};
  // Pairs by position: the field list above must keep the order of palette::marks, or a mark
  // silently takes another's colour.
  for (size_t i = 0; i < palette::marks.size(); i++) t.*marks[i] = pick(palette::marks[i], dark);
}

}  // namespace

Theme DefaultTheme(const kit::Theme& r) {
  Theme t;
  t.Background = r.background;
  t.Text = r.text;
  t.LineNumber = r.textMuted.withAlpha(0.75);
  t.ActiveLineNumber = r.text;
  t.Selection = r.selection;
  t.InactiveSelection = r.selection.withAlpha(0.55);
  t.Cursor = r.accent;
  t.IndentGuide = r.border.withAlpha(0.55);
  t.ActiveIndentGuide = r.textMuted.withAlpha(0.6);
  t.WrapGuide = r.border.withAlpha(0.6);
  t.Whitespace = r.textMuted.withAlpha(0.45);
  fixedColors(t, r.dark);
  for (int k = 0; k < syntax::TokenKindCount; k++) {
    const palette::pair& p = palette::tokens[size_t(k)];
    // A kind without a hex text keeps the zero colour, which TokenColor later turns into Text.
    // Only the dark text is tested, so both texts of a pair must be empty together.
    if (!p.dark.empty()) t.Tokens[size_t(k)].Color = pick(p, r.dark);
  }
  t.Tokens[syntax::TokenHeading].Bold = true;
  t.Tokens[syntax::TokenStrong].Bold = true;
  t.Tokens[syntax::TokenEmphasis].Italic = true;
  return t;
}

Theme resolve(const Theme* theme, const kit::Theme& record) {
  Theme def = DefaultTheme(record);
  if (!theme) return def;
  Theme t = *theme;
  const Color unset{};
  for (Color Theme::*c : themeColors)
    if (t.*c == unset) t.*c = def.*c;
  // Kinds unset in the default too stay unset, and so follow this theme's own Text.
  for (size_t k = 0; k < t.Tokens.size(); k++)
    if (t.Tokens[k].Color == unset) t.Tokens[k].Color = def.Tokens[k].Color;
  return t;
}

Color Theme::TokenColor(syntax::TokenKind kind) const {
  const Color& c = Tokens[size_t(kind)].Color;
  return c.a != 0 ? c : Text;
}

Color Theme::SeverityColor(Severity s) const {
  switch (s) {
    case SeverityWarning: return Warning;
    case SeverityInfo: return Info;
    case SeverityHint: return Hint;
    default: return Error;
  }
}

diffColors Theme::diff(bool strong) const {
  const float m = strong ? 0.2f : 0.12f;
  const float g = strong ? 0.15f : 0.09f;
  const double w = strong ? 0.2 : 0.15;
  // A transparent background still has a hue (the workbench's dark themes): mix from it
  // made opaque; only the zero colour mixes from white.
  Color base = Background;
  // The zero colour also has alpha 0, so it is tested first; otherwise it would become opaque
  // black.
  if (base == Color{})
    base = {255, 255, 255, 255};
  else if (base.a == 0)
    base.a = 255;
  return {mixLab(base, Added, m),
          mixLab(base, Deleted, m),
          mixLab(base, Added, g),
          mixLab(base, Deleted, g),
          Added.withAlpha(w),
          Deleted.withAlpha(w),
          Added,
          Deleted,
          Modified};
}

}  // namespace kestrava::editor
