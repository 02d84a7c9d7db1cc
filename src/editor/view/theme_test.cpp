/*
 * Tests the palette built from the toolkit record, its completion by resolve, the severity lookup,
 * the Oklab conversion and mix, and the diff colours. Expected values come from three places:
 * literals copied from the palette, alphas worked out by hand, and distances measured in Oklab.
 * The mix tests come before the diff tests, which use mixLab itself to state some expected
 * results.
 */
#include "editor/view/theme.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "editor/view/oklab.h"
#include "editor/view/theme_palette.h"

namespace kestrava::kit {
// GoogleTest finds this by argument-dependent lookup, so it must stay in Color's own namespace.
// The casts to int make the 8-bit channels print as numbers rather than characters.
void PrintTo(const Color& c, std::ostream* os) {
  *os << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ", " << int(c.a) << ")";
}
}  // namespace kestrava::kit

namespace kestrava::editor {
namespace {

using kit::Color;
using kit::Hex;

// Samples each source a dark colour comes from: the record, the fixed washes and the dark column
// of the palette.
TEST(DefaultTheme, DarkSample) {
  const kit::Theme rec = kit::DarkTheme();
  const Theme t = DefaultTheme(rec);
  EXPECT_EQ(t.Background, rec.background);
  EXPECT_EQ(t.Cursor, rec.accent);
  EXPECT_EQ(t.ActiveLine, (Color{255, 255, 255, 11}));
  EXPECT_EQ(t.Match, (Color{255, 210, 60, 56}));
  EXPECT_EQ(t.Error, Hex("#f85149"));
  EXPECT_EQ(t.Added, Hex("#5ecc71"));
  EXPECT_EQ(t.Modified, Hex("#69b1ff"));
  EXPECT_EQ(t.TokenColor(syntax::TokenKeyword), Hex("#ff7b72"));
  EXPECT_EQ(t.TokenColor(syntax::TokenOperator), Hex("#ff7b72"));
  EXPECT_EQ(t.TokenColor(syntax::TokenHeading), Hex("#79c0ff"));
  EXPECT_EQ(t.TokenColor(syntax::TokenCode), Hex("#a5d6ff"));
  EXPECT_EQ(t.TokenColor(syntax::TokenInvalid), Hex("#f85149"));
}

// The same sources in light mode; the literals must follow any edit to the palette's light column.
TEST(DefaultTheme, LightSample) {
  const kit::Theme rec = kit::LightTheme();
  const Theme t = DefaultTheme(rec);
  EXPECT_EQ(t.Text, rec.text);
  EXPECT_EQ(t.Occurrence, (Color{0, 0, 0, 18}));
  EXPECT_EQ(t.CurrentMatch, (Color{255, 140, 0, 115}));
  EXPECT_EQ(t.Warning, Hex("#9a6700"));
  EXPECT_EQ(t.Deleted, Hex("#ff2e3f"));
  EXPECT_EQ(t.TokenColor(syntax::TokenType), Hex("#953800"));
  EXPECT_EQ(t.TokenColor(syntax::TokenMeta), Hex("#8250df"));
  EXPECT_EQ(t.TokenColor(syntax::TokenInserted), Hex("#116329"));
  EXPECT_EQ(t.TokenColor(syntax::TokenDeleted), Hex("#82071e"));
}

// Replaces record colours so that the alphas can be worked out by hand: 0.75 * 255 = 191.25 gives
// 191, while 0.45 * 255 = 114.75 gives 115, so rounding is to nearest. The selection starts at
// alpha 100, which shows that withAlpha scales the existing alpha instead of setting it.
TEST(DefaultTheme, DerivedAlphasAndFaces) {
  kit::Theme rec = kit::DarkTheme();
  rec.textMuted = {100, 110, 120, 255};
  rec.selection = {10, 20, 200, 100};
  rec.border = {1, 2, 3, 255};
  const Theme t = DefaultTheme(rec);
  EXPECT_EQ(t.LineNumber, (Color{100, 110, 120, 191}));         // 0.75
  EXPECT_EQ(t.InactiveSelection, (Color{10, 20, 200, 55}));     // 100 * 0.55
  EXPECT_EQ(t.IndentGuide, (Color{1, 2, 3, 140}));              // 0.55
  EXPECT_EQ(t.ActiveIndentGuide, (Color{100, 110, 120, 153}));  // 0.6
  EXPECT_EQ(t.Whitespace, (Color{100, 110, 120, 115}));         // 0.45
  for (int k = 0; k < syntax::TokenKindCount; k++) {
    auto kind = syntax::TokenKind(k);
    bool bold = kind == syntax::TokenHeading || kind == syntax::TokenStrong;
    EXPECT_EQ(t.Tokens[size_t(k)].Bold, bold) << k;
    EXPECT_EQ(t.Tokens[size_t(k)].Italic, kind == syntax::TokenEmphasis) << k;
  }
  // These kinds have no palette colour of their own; strong text differs from plain by its bold
  // flag alone.
  for (auto kind : {syntax::TokenPlain, syntax::TokenVariable, syntax::TokenPunctuation, syntax::TokenStrong})
    EXPECT_EQ(t.TokenColor(kind), t.Text) << int(kind);
}

TEST(DefaultTheme, EveryBuiltInHexParses) {
  auto check = [](const palette::pair& p) {
    // DefaultTheme looks only at the dark text before picking either one, so a pair filled on one
    // side only must fail here.
    EXPECT_EQ(p.dark.empty(), p.light.empty()) << p.dark << " " << p.light;
    if (p.dark.empty()) return;
    EXPECT_TRUE(kit::ParseHex(p.dark)) << p.dark;
    EXPECT_TRUE(kit::ParseHex(p.light)) << p.light;
  };
  for (const auto& p : palette::marks) check(p);
  for (const auto& p : palette::tokens) check(p);
}

TEST(Resolve, Cases) {
  const kit::Theme rec = kit::DarkTheme();
  const Theme def = DefaultTheme(rec);
  EXPECT_EQ(resolve(nullptr, rec), def);

  Theme onlyText;
  onlyText.Text = {1, 2, 3, 255};
  Theme want = def;
  // Token colours need no change in the expected theme: kinds without a colour stay zero in both,
  // and draw in the new Text.
  want.Text = onlyText.Text;
  for (auto& s : want.Tokens) s.Bold = s.Italic = false;  // the given flags stay
  EXPECT_EQ(resolve(&onlyText, rec), want);
  EXPECT_EQ(onlyText.Background, Color{}) << "the receiver is not changed";

  // unset means all four channels 0: a transparent red is kept, but draws as Text
  Theme red;
  red.Tokens[syntax::TokenKeyword].Color = {255, 0, 0, 0};
  red.Error = {255, 0, 0, 0};
  const Theme r = resolve(&red, rec);
  EXPECT_EQ(r.Tokens[syntax::TokenKeyword].Color, (Color{255, 0, 0, 0}));
  EXPECT_EQ(r.Error, (Color{255, 0, 0, 0}));
  EXPECT_EQ(r.TokenColor(syntax::TokenKeyword), r.Text);
  // A kind left unset beside the red one still takes its default.
  EXPECT_EQ(r.TokenColor(syntax::TokenType), def.TokenColor(syntax::TokenType));
}

TEST(SeverityColor, Table) {
  const Theme t = DefaultTheme(kit::DarkTheme());
  EXPECT_EQ(t.SeverityColor(SeverityError), t.Error);
  EXPECT_EQ(t.SeverityColor(SeverityWarning), t.Warning);
  EXPECT_EQ(t.SeverityColor(SeverityInfo), t.Info);
  EXPECT_EQ(t.SeverityColor(SeverityHint), t.Hint);
  // Values outside the enum reach the default branch and count as errors.
  EXPECT_EQ(t.SeverityColor(Severity(7)), t.Error);
  EXPECT_EQ(t.SeverityColor(Severity(255)), t.Error);
}

// The reference values have four decimals, so the tolerance is half a unit of the last one.
TEST(Oklab, PublishedValues) {
  struct Case {
    Color c;
    double L, a, b;
  };
  const Case cases[] = {
      {{255, 255, 255, 255}, 1.0000, 0.0000, 0.0000}, {{0, 0, 0, 255}, 0.0000, 0.0000, 0.0000},
      {{255, 0, 0, 255}, 0.6280, 0.2249, 0.1258},     {{0, 255, 0, 255}, 0.8664, -0.2339, 0.1795},
      {{0, 0, 255, 255}, 0.4520, -0.0325, -0.3115},
  };
  for (const Case& c : cases) {
    oklab v = toOklab(c.c);
    EXPECT_NEAR(v.L, c.L, 5e-5) << int(c.c.r) << "," << int(c.c.g) << "," << int(c.c.b);
    EXPECT_NEAR(v.a, c.a, 5e-5) << int(c.c.r) << "," << int(c.c.g) << "," << int(c.c.b);
    EXPECT_NEAR(v.b, c.b, 5e-5) << int(c.c.r) << "," << int(c.c.g) << "," << int(c.c.b);
  }
}

TEST(MixLab, EndsAreExact) {
  // A fixed seed repeats the same 1000 pairs, so a failure can be reproduced.
  std::mt19937 rng(15);
  std::uniform_int_distribution<int> byte(0, 255);
  auto check = [](Color a, Color b) {
    EXPECT_EQ(mixLab(a, b, 0), a);
    EXPECT_EQ(mixLab(a, b, 1), b);
  };
  // Each grey is mixed with the zero colour: the far end must return all four channels as 0,
  // although nothing of it would be visible.
  for (int v = 0; v < 256; v++) check(Color{uint8_t(v), uint8_t(v), uint8_t(v), 255}, Color{0, 0, 0, 0});
  for (int i = 0; i < 1000; i++) {
    Color a{uint8_t(byte(rng)), uint8_t(byte(rng)), uint8_t(byte(rng)), uint8_t(byte(rng))};
    Color b{uint8_t(byte(rng)), uint8_t(byte(rng)), uint8_t(byte(rng)), uint8_t(byte(rng))};
    check(a, b);
  }
}

TEST(MixLab, AlphaAndMidpoint) {
  // Alpha 255 and 0 average to 127.5, which must round to 128 whichever end comes first.
  EXPECT_EQ(mixLab({255, 0, 0, 255}, {0, 0, 255, 0}, 0.5f).a, 128);
  EXPECT_EQ(mixLab({0, 0, 255, 0}, {255, 0, 0, 255}, 0.5f).a, 128);
  // halfway between black and white in Oklab is lightness 0.5, far brighter than sRGB's 50 %
  Color mid = mixLab({0, 0, 0, 255}, {255, 255, 255, 255}, 0.5f);
  EXPECT_NEAR(toOklab(mid).L, 0.5, 0.003);
  // Both ends are neutral, so the mix must stay a pure grey with equal channels.
  EXPECT_EQ(mid.r, mid.g);
  EXPECT_EQ(mid.g, mid.b);
}

// The straight-line distance in Oklab, without alpha. Mixing is linear in that space, so distance
// from one end divided by the whole distance gives the share t.
double labDistance(Color x, Color y) {
  oklab a = toOklab(x), b = toOklab(y);
  return std::hypot(a.L - b.L, a.a - b.a, a.b - b.b);
}

TEST(Diff, Ratios) {
  const Theme t = DefaultTheme(kit::DarkTheme());
  // The ratios are measured from Background itself, and the mixed line has alpha 255 only when
  // both ends are opaque.
  ASSERT_EQ(t.Background.a, 255);
  struct Case {
    bool strong;
    double line, gutter;
    uint8_t word;
  };
  // The word alphas are 0.2 * 255 = 51 and 0.15 * 255 = 38.25, rounded to 38.
  for (const Case& c : {Case{true, 0.2, 0.15, 51}, Case{false, 0.12, 0.09, 38}}) {
    const diffColors d = t.diff(c.strong);
    // the mix lies on the Oklab line from the background toward the marker, at the ratio
    const double added = labDistance(t.Background, t.Added), deleted = labDistance(t.Background, t.Deleted);
    EXPECT_NEAR(labDistance(t.Background, d.addedLine) / added, c.line, 0.01) << c.strong;
    EXPECT_NEAR(labDistance(t.Background, d.deletedLine) / deleted, c.line, 0.01) << c.strong;
    EXPECT_NEAR(labDistance(t.Background, d.addedGutter) / added, c.gutter, 0.01) << c.strong;
    EXPECT_NEAR(labDistance(t.Background, d.deletedGutter) / deleted, c.gutter, 0.01) << c.strong;
    // With the share checked above, this pins the colour between the two ends: 0.2 of the way from
    // one and 0.8 from the other leaves no room for a detour.
    EXPECT_NEAR(labDistance(d.addedLine, t.Added) / added, 1 - c.line, 0.01) << c.strong;
    EXPECT_EQ(d.addedWord, (Color{0x5e, 0xcc, 0x71, c.word})) << c.strong;
    // Comparing doubles for equality works here because both sides come from the same literal 0.2.
    EXPECT_EQ(d.deletedWord, t.Deleted.withAlpha(c.line == 0.2 ? 0.2 : 0.15)) << c.strong;
    EXPECT_EQ(d.added, t.Added);
    EXPECT_EQ(d.deleted, t.Deleted);
    EXPECT_EQ(d.modified, t.Modified);
    EXPECT_EQ(d.addedLine.a, 255);
  }
}

TEST(Diff, TransparentBackgroundMixesFromItsOwnColour) {
  Theme t = DefaultTheme(kit::DarkTheme());
  t.Background = {0x28, 0x2c, 0x34, 0};  // dark, but painted by the host
  const diffColors d = t.diff(true);
  EXPECT_EQ(d.addedLine, mixLab({0x28, 0x2c, 0x34, 255}, t.Added, 0.2f));
  // A weighted brightness below half shows that the line stayed dark; mixing from white would push
  // it well above.
  EXPECT_LT(0.2126 * d.addedLine.r + 0.7152 * d.addedLine.g + 0.0722 * d.addedLine.b, 128);
  EXPECT_LT(0.2126 * d.deletedLine.r + 0.7152 * d.deletedLine.g + 0.0722 * d.deletedLine.b, 128);

  t.Background = {};  // no background at all: white
  EXPECT_EQ(t.diff(true).addedLine, mixLab({255, 255, 255, 255}, t.Added, 0.2f));
  EXPECT_GT(t.diff(true).addedLine.g, 240);
}

}  // namespace
}  // namespace kestrava::editor
