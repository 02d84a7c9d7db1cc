#pragma once
// RGBA colours with 8-bit channels, parsed from hex texts.
#include <cstdint>
#include <optional>
#include <string_view>

namespace kestrava::kit {

struct Color {
  uint8_t r = 0, g = 0, b = 0, a = 0;

  // A colour whose alpha is 0 paints nothing.
  bool visible() const { return a != 0; }
  // This colour at f times its opacity (red, green and blue kept).
  Color withAlpha(double f) const;
  friend bool operator==(const Color&, const Color&) = default;
};

// "#rgb", "#rrggbb" or "#rrggbbaa" (either case); anything else is nullopt.
std::optional<Color> ParseHex(std::string_view text);
// For built-in constant tables: an invalid text is a programming error and stops the program.
Color Hex(std::string_view text);
// The alpha rule: x = a / 255 * f; 0 when x <= 0, 255 when x >= 1, else floor(255 x + 0.5).
uint8_t ScaleAlpha(uint8_t a, double f);
// Light when the luma (0.299 R + 0.587 G + 0.114 B) / 255 is above 0.5.
bool IsLight(Color c);

}  // namespace kestrava::kit
