#pragma once
// Readable colour failures for the look's tests.
#include <cstdio>
#include <ostream>

#include "kit/color.h"
#include "kit/geometry.h"

namespace kestrava::kit {

inline void PrintTo(const Color& c, std::ostream* os) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X%02X", c.r, c.g, c.b, c.a);
  *os << buf;
}

inline void PrintTo(const Rect& r, std::ostream* os) {
  *os << "{" << r.x << ", " << r.y << ", " << r.w << ", " << r.h << "}";
}

}  // namespace kestrava::kit

namespace kestrava::look {

// The colour of a hex text at an alpha byte.
inline kit::Color At(std::string_view hex, uint8_t a) {
  kit::Color c = kit::Hex(hex);
  c.a = a;
  return c;
}

}  // namespace kestrava::look
