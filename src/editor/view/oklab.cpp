/*
 * Converts colours to Oklab and back so that they can be mixed there. Each 8-bit channel is
 * decoded to linear light, and two matrices with cube roots between them give the lab values; the
 * way back cubes instead and encodes. mixLab goes both ways around a linear blend.
 */
#include "editor/view/oklab.h"

#include <algorithm>
#include <cmath>

#include "editor/view/theme.h"

namespace kestrava::editor {

namespace {

double decode(uint8_t v) {
  double c = v / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// Without the clamp, a channel below 0 or above 1 would wrap when cut to a byte. Adding 0.5 rounds
// to the nearest: 1.0 gives 255.5, cut to 255.
uint8_t encode(double linear) {
  double c = std::clamp(linear, 0.0, 1.0);
  double v = c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
  return uint8_t(int(v * 255 + 0.5));
}

double cube(double x) { return x * x * x; }

}  // namespace

oklab toOklab(kit::Color c) {
  const double r = decode(c.r), g = decode(c.g), b = decode(c.b);
  const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
  const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
  const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
  return {0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
          1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
          0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
}

kit::Color fromOklab(oklab lab, uint8_t alpha) {
  const double l = cube(lab.L + 0.3963377774 * lab.a + 0.2158037573 * lab.b);
  const double m = cube(lab.L - 0.1055613458 * lab.a - 0.0638541728 * lab.b);
  const double s = cube(lab.L - 0.0894841775 * lab.a - 1.2914855480 * lab.b);
  return {encode(4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s),
          encode(-1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s),
          encode(-0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s), alpha};
}

kit::Color mixLab(kit::Color a, kit::Color b, float t) {
  const oklab x = toOklab(a), y = toOklab(b);
  const double f = t;
  const oklab v{x.L + (y.L - x.L) * f, x.a + (y.a - x.a) * f, x.b + (y.b - x.b) * f};
  // Alpha is blended directly, outside Oklab, and rounded: 0 and 255 at t = 0.5 give 128. The
  // clamp below covers a t outside 0 to 1.
  const float alpha = (1 - t) * float(a.a) + t * float(b.a) + 0.5f;
  return fromOklab(v, uint8_t(std::clamp(int(alpha), 0, 255)));
}

}  // namespace kestrava::editor
