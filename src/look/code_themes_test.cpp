/*
 * Checks the two editor themes by value and as the editor uses them. Tables give the expected
 * colour of sampled roles and token kinds for each look, and loops over all roles and kinds find
 * any left at its default. Later tests pass the themes through resolve and diff, to show that the
 * defaults change nothing and that diff colours come out opaque although the background is clear.
 */
#include "look/code_themes.h"

#include <gtest/gtest.h>

#include <string>

#include "look/colors.h"
#include "look/test_util.h"

namespace kestrava::look {
namespace {

using editor::Theme;
using kit::Color;
using kit::Hex;

// Names a look for failure messages next to the flag that the theme functions take.
struct Look {
  const char* name;
  bool light;
};
const Look kLooks[] = {{"dark", false}, {"light", true}};

// Makes each theme once for the tests that only read it, straight from the makers, so codeTheme's
// own kept copies are tested separately.
const Theme& made(bool light) {
  static const Theme dark = oneDarkVivid(), lightTheme = oneLight();
  return light ? lightTheme : dark;
}

// Each row holds a pointer to a Theme member, so one loop can read a different role from both
// themes; the name is there for the failure message.
TEST(CodeThemes, ColoursSampledAcrossTheRoles) {
  struct Case {
    const char* field;
    Color Theme::*role;
    Color dark, light;
  };
  const Case cases[] = {
      {"Text", &Theme::Text, Hex("#BBBBBB"), Hex("#383A42")},
      {"LineNumber", &Theme::LineNumber, Hex("#4B5263"), Hex("#9D9D9F")},
      {"ActiveLineNumber", &Theme::ActiveLineNumber, Hex("#ABB2BF"), Hex("#383A42")},
      {"ActiveLine", &Theme::ActiveLine, At("#FFFFFF", 11), At("#000000", 10)},
      {"Selection", &Theme::Selection, At("#61AFEF", 66), At("#0969DA", 41)},
      {"InactiveSelection", &Theme::InactiveSelection, At("#61AFEF", 38), At("#0969DA", 23)},
      {"Cursor", &Theme::Cursor, Hex("#528BFF"), Hex("#526FFF")},
      {"MatchingBracket", &Theme::MatchingBracket, At("#61AFEF", 140), At("#0969DA", 115)},
      {"CurrentMatch", &Theme::CurrentMatch, At("#E5C07B", 140), At("#C18401", 115)},
      {"Occurrence", &Theme::Occurrence, At("#61AFEF", 33), At("#0969DA", 26)},
      {"ActiveIndentGuide", &Theme::ActiveIndentGuide, At("#FFFFFF", 51), At("#000000", 46)},
      {"Whitespace", &Theme::Whitespace, At("#FFFFFF", 36), At("#000000", 31)},
      {"Error", &Theme::Error, Hex("#EF596F"), Hex("#E45649")},
      {"Hint", &Theme::Hint, Hex("#7F848E"), Hex("#A0A1A7")},
      {"Added", &Theme::Added, Hex("#89CA78"), Hex("#50A14F")},
      {"Modified", &Theme::Modified, Hex("#61AFEF"), Hex("#4078F2")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(made(false).*c.role, c.dark) << c.field;
    EXPECT_EQ(made(true).*c.role, c.light) << c.field;
  }
  // Every colour is given, so the editor's defaults never show through.
  for (const auto& look : kLooks)
    for (auto role : editor::themeColors) EXPECT_NE(made(look.light).*role, Color{}) << look.name;
}

// Only the alpha is 0: the surface's red, green and blue are kept, because the diff colours are
// mixed from them.
TEST(CodeThemes, BackgroundsAreTheClearSurface) {
  EXPECT_EQ(made(false).Background, At("#282C34", 0));
  EXPECT_EQ(made(true).Background, At("#FFFFFF", 0));
  for (const auto& look : kLooks)
    EXPECT_EQ(made(look.light).Background, At(palette(look.light)[kSurface], 0));
  // The dark theme takes its text colour from the workbench palette, so the two must agree.
  EXPECT_EQ(made(false).Text, Hex(palette(false)[kText]));
}

// One or more kinds from each group of like colours; kinds are indexed straight into Tokens, so a
// table row out of order shows up here.
TEST(CodeThemes, TokenColoursByKindFamily) {
  struct Case {
    syntax::TokenKind kind;
    const char *dark, *light;
  };
  const Case cases[] = {
      {syntax::TokenKeyword, "#D55FDE", "#A626A4"},   {syntax::TokenType, "#E5C07B", "#C18401"},
      {syntax::TokenFunction, "#61AFEF", "#4078F2"},  {syntax::TokenVariable, "#EF596F", "#E45649"},
      {syntax::TokenNumber, "#D19A66", "#986801"},    {syntax::TokenString, "#89CA78", "#50A14F"},
      {syntax::TokenEscape, "#2BBAC5", "#0184BC"},    {syntax::TokenComment, "#7F848E", "#A0A1A7"},
      {syntax::TokenOperator, "#2BBAC5", "#0184BC"},  {syntax::TokenPunctuation, "#ABB2BF", "#383A42"},
      {syntax::TokenAttribute, "#D19A66", "#986801"}, {syntax::TokenMeta, "#D55FDE", "#A626A4"},
      {syntax::TokenHeading, "#EF596F", "#E45649"},   {syntax::TokenLink, "#61AFEF", "#4078F2"},
      {syntax::TokenInserted, "#89CA78", "#50A14F"},  {syntax::TokenInvalid, "#EF596F", "#E45649"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(made(false).Tokens[c.kind].Color, Hex(c.dark)) << int(c.kind);
    EXPECT_EQ(made(true).Tokens[c.kind].Color, Hex(c.light)) << int(c.kind);
  }
}

TEST(CodeThemes, OnlyThreeKindsLackColourAndCarryFaces) {
  for (const auto& look : kLooks) {
    for (int k = 0; k < syntax::TokenKindCount; ++k) {
      SCOPED_TRACE(std::string(look.name) + " kind " + std::to_string(k));
      const auto& s = made(look.light).Tokens[k];
      // 0 is plain, 18 emphasis and 19 strong: the kinds whose table entries are empty. Kind 17,
      // the heading, is coloured and bold, so it appears only in the face check below.
      bool textColoured = k == 0 || k == 18 || k == 19;
      EXPECT_EQ(s.Color == Color{}, textColoured);
      if (!textColoured) {
        // Token colours are parsed without an alpha and have to come out opaque.
        EXPECT_EQ(s.Color.a, 255);
      }
      EXPECT_EQ(s.Bold, k == 17 || k == 19);
      EXPECT_EQ(s.Italic, k == 18);
    }
  }
}

// resolve completes a copy of the theme from the workbench's record, so a theme that gives every
// role must come back equal.
TEST(CodeThemes, ResolvedForTheWorkbenchRecord) {
  for (const auto& look : kLooks) {
    SCOPED_TRACE(look.name);
    const Theme& t = made(look.light);
    Theme r = editor::resolve(&t, theme(look.light, ""));
    EXPECT_EQ(r, t);  // nothing is left for the defaults to fill
    EXPECT_EQ(r.Background.a, 0);
    // The empty token colours survive resolve, as r equals t; it is TokenColor that puts Text in
    // their place when asked.
    for (auto kind : {syntax::TokenPlain, syntax::TokenEmphasis, syntax::TokenStrong})
      EXPECT_EQ(r.TokenColor(kind), t.Text) << int(kind);
    EXPECT_EQ(r.TokenColor(syntax::TokenComment), t.Tokens[syntax::TokenComment].Color);
  }
  // The same fallback with the actual colours, one kind per look: emphasis gets the dark text
  // colour and stays italic, strong gets the light one and stays bold.
  Theme dark = editor::resolve(&made(false), theme(false, ""));
  EXPECT_EQ(dark.TokenColor(syntax::TokenEmphasis), Hex("#BBBBBB"));
  EXPECT_TRUE(dark.Tokens[syntax::TokenEmphasis].Italic);
  EXPECT_FALSE(dark.Tokens[syntax::TokenEmphasis].Bold);
  Theme light = editor::resolve(&made(true), theme(true, ""));
  EXPECT_EQ(light.TokenColor(syntax::TokenStrong), Hex("#383A42"));
  EXPECT_TRUE(light.Tokens[syntax::TokenStrong].Bold);
  EXPECT_FALSE(light.Tokens[syntax::TokenStrong].Italic);
  // Comments are told apart by colour only, in both looks.
  for (const Theme* t : {&dark, &light}) {
    EXPECT_FALSE(t->Tokens[syntax::TokenComment].Italic);
    EXPECT_FALSE(t->Tokens[syntax::TokenComment].Bold);
  }
}

// Line and gutter colours are mixed in from the opaque surface. Mixing from a background whose
// alpha stayed 0 would give see-through lines, hence the check for 255.
TEST(CodeThemes, DiffMixesFromTheOpaqueSurface) {
  struct Case {
    bool light;
    const char* base;
    float line, gutter, word;
  };
  // The diff sides ask for strong mixes on a dark background.
  const Case cases[] = {{false, "#282C34", 0.2f, 0.15f, 0.2f}, {true, "#FFFFFF", 0.12f, 0.09f, 0.15f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.base);
    const Theme& t = made(c.light);
    // diff takes whether the look is dark, the reverse of the light flag used elsewhere here.
    auto d = t.diff(!c.light);
    Color base = Hex(c.base);
    EXPECT_EQ(d.addedLine, editor::mixLab(base, t.Added, c.line));
    EXPECT_EQ(d.deletedLine, editor::mixLab(base, t.Deleted, c.line));
    EXPECT_EQ(d.addedGutter, editor::mixLab(base, t.Added, c.gutter));
    EXPECT_EQ(d.deletedGutter, editor::mixLab(base, t.Deleted, c.gutter));
    // A changed word is not mixed but laid over its line, so it keeps the full colour and carries
    // the share as its alpha.
    EXPECT_EQ(d.addedWord, t.Added.withAlpha(c.word));
    EXPECT_EQ(d.added, t.Added);
    EXPECT_EQ(d.modified, t.Modified);
    EXPECT_EQ(d.addedLine.a, 255);
    EXPECT_EQ(kit::IsLight(d.addedLine), c.light);  // dark lines stay dark under "#BBBBBB" text
  }
}

// Equal addresses show that no new theme is made per call; the comparisons with fresh themes show
// that the kept values are those of the right look.
TEST(CodeThemes, KeptThemesAreSharedPerLook) {
  EXPECT_EQ(&codeTheme(true), &codeTheme(true));
  EXPECT_EQ(&codeTheme(false), &codeTheme(false));
  EXPECT_EQ(codeTheme(true), oneLight());
  EXPECT_EQ(codeTheme(false), oneDarkVivid());
}

}  // namespace
}  // namespace kestrava::look
