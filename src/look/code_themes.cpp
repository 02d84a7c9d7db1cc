/*
 * Fills the editor's theme record for the dark and the light look. Each maker starts from a
 * default Theme, sets the surface and role colours, then lets setTokens copy one column of the
 * token table and add the bold and italic faces. Roles laid over the text, such as selections and
 * matches, get a low alpha so that what is below stays visible. codeTheme keeps one finished theme
 * per look for all callers.
 */
#include "look/code_themes.h"

#include <cstdint>
#include <string_view>

#include "look/colors.h"

namespace kestrava::look {
namespace {

using editor::Theme;
using kit::Color;
using kit::Hex;

// Parses the colour, then replaces its alpha, given as 0 to 255: 66 is about 26 % and 140 about 55
// %.
Color at(std::string_view hex, uint8_t a) {
  Color c = Hex(hex);
  c.a = a;
  return c;
}
constexpr Color white(uint8_t a) { return {255, 255, 255, a}; }
constexpr Color black(uint8_t a) { return {0, 0, 0, a}; }

// The editor paints no background of its own: the workbench's surface shows through.
Color clearSurface(bool light) { return Hex(palette(light)[kSurface]).withAlpha(0); }

// Token colours by kind as {dark, light}; empty for the kinds drawn in Text.
constexpr std::string_view kTokens[syntax::TokenKindCount][2] = {
    {"", ""},                // plain
    {"#D55FDE", "#A626A4"},  // keyword
    {"#E5C07B", "#C18401"},  // type
    {"#61AFEF", "#4078F2"},  // function
    {"#EF596F", "#E45649"},  // variable
    {"#EF596F", "#E45649"},  // property
    {"#D19A66", "#986801"},  // constant
    {"#D19A66", "#986801"},  // number
    {"#89CA78", "#50A14F"},  // string
    {"#2BBAC5", "#0184BC"},  // escape
    {"#89CA78", "#50A14F"},  // regexp
    {"#7F848E", "#A0A1A7"},  // comment
    {"#2BBAC5", "#0184BC"},  // operator
    {"#ABB2BF", "#383A42"},  // punctuation
    {"#EF596F", "#E45649"},  // tag
    {"#D19A66", "#986801"},  // attribute
    {"#D55FDE", "#A626A4"},  // meta
    {"#EF596F", "#E45649"},  // heading
    {"", ""},                // emphasis
    {"", ""},                // strong
    {"#61AFEF", "#4078F2"},  // link
    {"#89CA78", "#50A14F"},  // code
    {"#89CA78", "#50A14F"},  // inserted
    {"#EF596F", "#E45649"},  // deleted
    {"#EF596F", "#E45649"},  // invalid
};

// light picks the column, false being 0 (dark) and true 1 (light). Kinds with an empty entry keep
// the default colour, which is how the editor knows to draw them in Text.
void setTokens(Theme& t, bool light) {
  for (int k = 0; k < syntax::TokenKindCount; ++k)
    if (std::string_view hex = kTokens[k][light]; !hex.empty()) t.Tokens[k].Color = Hex(hex);
  // A heading has both a colour and a face; emphasis and strong differ from plain text by their
  // face alone.
  t.Tokens[syntax::TokenHeading].Bold = true;
  t.Tokens[syntax::TokenEmphasis].Italic = true;
  t.Tokens[syntax::TokenStrong].Bold = true;
}

}  // namespace

// Lines and guides are faint white here, which lightens the dark surface whatever its exact shade.
Theme oneDarkVivid() {
  Theme t;
  t.Background = clearSurface(false);
  t.Text = Hex(palette(false)[kText]);
  t.LineNumber = Hex("#4B5263");
  t.ActiveLineNumber = Hex("#ABB2BF");
  t.ActiveLine = white(11);
  t.Selection = at("#61AFEF", 66);
  t.InactiveSelection = at("#61AFEF", 38);
  t.Cursor = Hex("#528BFF");
  t.MatchingBracket = at("#61AFEF", 140);
  t.Match = at("#E5C07B", 66);
  t.CurrentMatch = at("#E5C07B", 140);
  t.Occurrence = at("#61AFEF", 33);
  t.IndentGuide = white(20);
  t.ActiveIndentGuide = white(51);
  t.WrapGuide = white(18);
  t.Whitespace = white(36);
  t.Error = Hex("#EF596F");
  t.Warning = Hex("#E5C07B");
  t.Info = Hex("#61AFEF");
  t.Hint = Hex("#7F848E");
  t.Added = Hex("#89CA78");
  t.Deleted = Hex("#EF596F");
  t.Modified = Hex("#61AFEF");
  setTokens(t, false);
  return t;
}

// The same roles as in the dark theme, with black in place of white, because on a light surface
// the faint lines must darken.
Theme oneLight() {
  Theme t;
  t.Background = clearSurface(true);
  t.Text = Hex("#383A42");
  t.LineNumber = Hex("#9D9D9F");
  t.ActiveLineNumber = Hex("#383A42");
  t.ActiveLine = black(10);
  t.Selection = at("#0969DA", 41);
  t.InactiveSelection = at("#0969DA", 23);
  t.Cursor = Hex("#526FFF");
  t.MatchingBracket = at("#0969DA", 115);
  t.Match = at("#C18401", 56);
  t.CurrentMatch = at("#C18401", 115);
  t.Occurrence = at("#0969DA", 26);
  t.IndentGuide = black(20);
  t.ActiveIndentGuide = black(46);
  t.WrapGuide = black(15);
  t.Whitespace = black(31);
  t.Error = Hex("#E45649");
  t.Warning = Hex("#C18401");
  t.Info = Hex("#4078F2");
  t.Hint = Hex("#A0A1A7");
  t.Added = Hex("#50A14F");
  t.Deleted = Hex("#E45649");
  t.Modified = Hex("#4078F2");
  setTokens(t, true);
  return t;
}

// The first call makes both themes, whichever look it asks for; C++ runs that initialisation once
// even when threads race. The references stay valid until the program ends.
const Theme& codeTheme(bool light) {
  static const Theme dark = oneDarkVivid();
  static const Theme lightTheme = oneLight();
  return light ? lightTheme : dark;
}

}  // namespace kestrava::look
