#pragma once
// Conversions between 8-bit sRGB colours and the Oklab perceptual space.
#include <cstdint>

#include "kit/color.h"

namespace kestrava::editor {

struct oklab {
  double L = 0, a = 0, b = 0;
};

oklab toOklab(kit::Color c);
// Out-of-gamut values are clamped channel by channel; the alpha is given.
kit::Color fromOklab(oklab lab, uint8_t alpha);

}  // namespace kestrava::editor
