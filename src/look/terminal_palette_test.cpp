/*
 * Holds the palette to a minimum WCAG contrast against each theme's own background, in the dark
 * set and the light one.
 */
#include "look/terminal_palette.h"

#include <gtest/gtest.h>

#include <cmath>

#include "kit/theme.h"

namespace kestrava::look {
namespace {

// WCAG 2 contrast of two colours.
double luminance(kit::Color c) {
  auto lin = [](int v) {
    const double s = v / 255.0;
    return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * lin(c.r) + 0.7152 * lin(c.g) + 0.0722 * lin(c.b);
}

double contrast(kit::Color a, kit::Color b) {
  const double la = luminance(a), lb = luminance(b);
  // The lighter colour goes on top, so the argument order does not matter; black on white gives
  // 1.05 / 0.05 = 21.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(TerminalPalette, EveryColourReadsOnTheTerminalBackground) {
  struct Case {
    const char* theme;
    kit::Theme th;
  } cases[] = {{"dark", kit::DarkTheme()}, {"light", kit::LightTheme()}};
  for (const Case& c : cases) {
    const auto& p = TerminalPalette(c.th.dark);
    for (int i = 1; i < 16; ++i) {
      if (i == 7) continue;  // white, like black, is the theme's
      // Colour 8, the bright black, need only reach 3.0.
      const double least = i == 8 ? 3.0 : 4.5;
      EXPECT_GE(contrast(p[size_t(i)], c.th.background), least) << c.theme << " colour " << i;
    }
  }
}

}  // namespace
}  // namespace kestrava::look
