#pragma once
// The workbench's colour tables and the theme record made from them.
// Thread contract: the tables are constant and may be read from any thread;
// `theme` runs on the UI thread (it reads the UI scale).
#include <array>
#include <span>
#include <string_view>

#include "kit/color.h"
#include "kit/theme.h"

namespace kestrava::look {

// The 15 palette entries, each filling one role of the theme record.
enum PaletteEntry {
  kBackground,
  kSurface,
  kHoveredSurface,
  kPressedSurface,
  kBorder,
  kText,
  kMutedText,
  kAccent,  // also the focus colour
  kHoveredAccent,
  kPressedAccent,
  kTextOnAccent,
  kDanger,
  kWarning,
  kSuccess,
  kScrollbar,
  kPaletteSize,
};

using Palette = std::array<std::string_view, kPaletteSize>;

// The light or the dark palette, as hex colour texts.
const Palette& palette(bool light);

// One accent choice: accent, hovered accent, pressed accent and text on accent per look.
// An empty set leaves the palette's accent in place.
struct AccentChoice {
  std::string_view name;
  std::array<std::string_view, 4> dark;
  std::array<std::string_view, 4> light;
};

// The accent choices in the order the settings dialog shows their swatches.
std::span<const AccentChoice> accentTable();

// A fresh theme record for the light or dark look with the named accent ("" or an
// unknown name keeps the look's own accent; names are case-sensitive).
kit::Theme theme(bool light, std::string_view accent);

// The swatch colour of the named accent; the look's own accent for "" or an unknown name.
kit::Color accentColor(std::string_view name, bool light);

}  // namespace kestrava::look
