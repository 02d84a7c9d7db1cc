/*
 * Turns hex texts into 8-bit RGBA colours and computes opacity and lightness. ParseHex answers
 * nullopt for bad text, and Hex builds on it but aborts instead.
 */
#include "kit/color.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace kestrava::kit {

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<Color> ParseHex(std::string_view t) {
  if (t.empty() || t[0] != '#') return std::nullopt;
  t.remove_prefix(1);
  if (t.size() != 3 && t.size() != 6 && t.size() != 8) return std::nullopt;
  int d[8];
  for (size_t i = 0; i < t.size(); i++)
    if ((d[i] = hexDigit(t[i])) < 0) return std::nullopt;
  // Times 17 doubles a hex digit: 8 becomes 136, which is 0x88, and f becomes 255.
  if (t.size() == 3) return Color{uint8_t(d[0] * 17), uint8_t(d[1] * 17), uint8_t(d[2] * 17), 255};
  auto byte = [&](int i) { return uint8_t(d[2 * i] * 16 + d[2 * i + 1]); };
  return Color{byte(0), byte(1), byte(2), t.size() == 8 ? byte(3) : uint8_t(255)};
}

Color Hex(std::string_view text) {
  auto c = ParseHex(text);
  if (!c) {
    // The copy supplies the terminator %s needs, which a string_view doesn't promise.
    std::fprintf(stderr, "kit: invalid built-in colour %s\n", std::string(text).c_str());
    std::abort();
  }
  return *c;
}

uint8_t ScaleAlpha(uint8_t a, double f) {
  double x = a / 255.0 * f;
  // Written as a negation so that NaN, which fails every ordered comparison, also gives 0.
  if (!(x > 0)) return 0;
  if (x >= 1) return 255;
  return uint8_t(255 * x + 0.5);
}

Color Color::withAlpha(double f) const { return {r, g, b, ScaleAlpha(a, f)}; }

bool IsLight(Color c) { return (0.299 * c.r + 0.587 * c.g + 0.114 * c.b) / 255 > 0.5; }

}  // namespace kestrava::kit
