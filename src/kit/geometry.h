/*
 * Small value types for points, sizes, rectangles and side insets, with the arithmetic that layout
 * and painting need. A rectangle is kept as a corner plus an extent, so its far edges are computed
 * on demand, and moving or intersecting one returns a new value. Equality compares the floats
 * exactly, with no tolerance.
 */
#pragma once
// Plain geometry in device-independent pixels; y grows downwards.
#include <algorithm>

namespace kestrava::kit {

struct Point {
  float x = 0, y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
  float w = 0, h = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
  float x = 0, y = 0, w = 0, h = 0;

  float right() const { return x + w; }
  float bottom() const { return y + h; }
  bool empty() const { return w <= 0 || h <= 0; }
  // Half-open: the right and bottom edges are outside.
  bool contains(Point p) const { return p.x >= x && p.y >= y && p.x < x + w && p.y < y + h; }
  Rect translated(float dx, float dy) const { return {x + dx, y + dy, w, h}; }
  // Runs from the larger near edge to the smaller far edge: x 0, w 10 against x 6, w 10 gives x 6,
  // w 4. Rectangles that lie apart get a zero extent, not a negative one, so empty() holds.
  Rect intersected(const Rect& o) const {
    float l = std::max(x, o.x), t = std::max(y, o.y);
    float r = std::min(right(), o.right()), b = std::min(bottom(), o.bottom());
    return {l, t, std::max(0.f, r - l), std::max(0.f, b - t)};
  }
  friend bool operator==(const Rect&, const Rect&) = default;
};

// Four sides in CSS shorthand order: top, right, bottom, left.
struct Insets {
  float top = 0, right = 0, bottom = 0, left = 0;

  Insets() = default;
  Insets(float all) : top(all), right(all), bottom(all), left(all) {}
  Insets(float v, float h) : top(v), right(h), bottom(v), left(h) {}
  Insets(float t, float h, float b) : top(t), right(h), bottom(b), left(h) {}
  Insets(float t, float r, float b, float l) : top(t), right(r), bottom(b), left(l) {}

  float horizontal() const { return left + right; }
  float vertical() const { return top + bottom; }
  friend bool operator==(const Insets&, const Insets&) = default;
};

enum class Axis : unsigned char { Horizontal, Vertical };

}  // namespace kestrava::kit
