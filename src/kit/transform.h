#pragma once
// 2D affine transformations: a point (x, y) maps to (a x + c y + tx, b x + d y + ty).
#include <cmath>
#include <numbers>

#include "kit/geometry.h"

namespace kestrava::kit {

struct Transform {
  float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

  bool identity() const { return a == 1 && b == 0 && c == 0 && d == 1 && tx == 0 && ty == 0; }
  Point map(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
  // The transformation that undoes this one; a degenerate one (scale 0) maps everything
  // far away, so nothing is hit through it.
  Transform inverted() const {
    float det = a * d - b * c;
    if (det == 0) return {0, 0, 0, 0, 1e30f, 1e30f};
    return {d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det};
  }
  // This one after o: (*this * o).map(p) == map(o.map(p)).
  Transform operator*(const Transform& o) const {
    return {a * o.a + c * o.b, b * o.a + d * o.b,        a * o.c + c * o.d,
            b * o.c + d * o.d, a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty};
  }
  // The smallest rectangle holding the mapped corners of r.
  Rect bounds(const Rect& r) const {
    Point q[4] = {map({r.x, r.y}), map({r.right(), r.y}), map({r.x, r.bottom()}),
                  map({r.right(), r.bottom()})};
    float l = q[0].x, t = q[0].y, rr = q[0].x, bb = q[0].y;
    for (const Point& p : q)
      l = std::fmin(l, p.x), t = std::fmin(t, p.y), rr = std::fmax(rr, p.x), bb = std::fmax(bb, p.y);
    return {l, t, rr - l, bb - t};
  }

  static Transform translation(float dx, float dy) { return {1, 0, 0, 1, dx, dy}; }
  static Transform scaling(float sx, float sy) { return {sx, 0, 0, sy, 0, 0}; }
  // Clockwise on the screen (y grows downwards) for positive degrees.
  static Transform rotation(float degrees) {
    float r = degrees * std::numbers::pi_v<float> / 180, s = std::sin(r), co = std::cos(r);
    return {co, s, -s, co, 0, 0};
  }
};

// An element's transformation: scaled, then rotated, about the centre of its box, then
// moved. Layout ignores it; painting and hit testing follow it.
struct ElementTransform {
  float rotate = 0;  // degrees, clockwise
  float dx = 0, dy = 0;
  float sx = 1, sy = 1;

  Transform about(const Rect& box) const {
    float cx = box.x + box.w / 2, cy = box.y + box.h / 2;
    return Transform::translation(cx + dx, cy + dy) * Transform::rotation(rotate) *
           Transform::scaling(sx, sy) * Transform::translation(-cx, -cy);
  }
};

}  // namespace kestrava::kit
