#pragma once
// The code editor's own palette: text area, gutter, carets, highlights, guides, diagnostics,
// change markers and the colours of the 25 token kinds. It is derived from the toolkit's theme
// record; a palette given only in part is completed by `resolve`. Plain values, UI thread.
#include <array>

#include "editor/syntax/tokens.h"
#include "editor/view/severity.h"
#include "kit/color.h"
#include "kit/theme.h"

namespace kestrava::editor {

struct TokenStyle {
  kit::Color Color;
  bool Italic = false;
  bool Bold = false;
  friend bool operator==(const TokenStyle&, const TokenStyle&) = default;
};

// The diff views' colours, derived from an editor theme.
struct diffColors {
  kit::Color addedLine, deletedLine, addedGutter, deletedGutter, addedWord, deletedWord;
  kit::Color added, deleted, modified;
  friend bool operator==(const diffColors&, const diffColors&) = default;
};

// A colour counts as unset when all four channels are 0.
struct Theme {
  kit::Color Background;
  kit::Color Text;
  kit::Color LineNumber;
  kit::Color ActiveLineNumber;
  kit::Color ActiveLine;
  kit::Color Selection;
  kit::Color InactiveSelection;
  kit::Color Cursor;
  kit::Color MatchingBracket;
  kit::Color Match;
  kit::Color CurrentMatch;
  kit::Color Occurrence;
  kit::Color IndentGuide;
  kit::Color ActiveIndentGuide;
  kit::Color WrapGuide;
  kit::Color Whitespace;
  kit::Color Error;
  kit::Color Warning;
  kit::Color Info;
  kit::Color Hint;
  kit::Color Added;
  kit::Color Deleted;
  kit::Color Modified;
  std::array<TokenStyle, syntax::TokenKindCount> Tokens{};

  // The foreground of a token kind: its colour unless that is fully transparent, else Text.
  kit::Color TokenColor(syntax::TokenKind kind) const;
  kit::Color SeverityColor(Severity s) const;
  // Strong mixes are meant for dark backgrounds.
  diffColors diff(bool strong) const;

  friend bool operator==(const Theme&, const Theme&) = default;
};

// The 23 colours of a Theme in field order.
inline constexpr std::array<kit::Color Theme::*, 23> themeColors = {
    &Theme::Background,
    &Theme::Text,
    &Theme::LineNumber,
    &Theme::ActiveLineNumber,
    &Theme::ActiveLine,
    &Theme::Selection,
    &Theme::InactiveSelection,
    &Theme::Cursor,
    &Theme::MatchingBracket,
    &Theme::Match,
    &Theme::CurrentMatch,
    &Theme::Occurrence,
    &Theme::IndentGuide,
    &Theme::ActiveIndentGuide,
    &Theme::WrapGuide,
    &Theme::Whitespace,
    &Theme::Error,
    &Theme::Warning,
    &Theme::Info,
    &Theme::Hint,
    &Theme::Added,
    &Theme::Deleted,
    &Theme::Modified,
};

// The built-in palette for the toolkit theme record of the frame.
Theme DefaultTheme(const kit::Theme& record);
// The palette an editor uses: `theme` (which may be null) with every unset colour taken from
// DefaultTheme(record). The Italic and Bold flags stay as given.
Theme resolve(const Theme* theme, const kit::Theme& record);
// A mix of two colours in Oklab: t = 0 gives a, t = 1 gives b; alpha is mixed linearly.
kit::Color mixLab(kit::Color a, kit::Color b, float t);

}  // namespace kestrava::editor
