#pragma once
// Blurred shadows of rounded rectangles. The blur (a Gaussian of half the blur radius, as
// CSS draws box shadows) is rendered once per corner radius, blur, colour and device scale
// into a nine-patch image; shadows of any size are drawn from its corners and stretched
// edges. UI thread only.
#include <cstddef>

#include <QPainter>

#include "kit/geometry.h"
#include "kit/painter.h"

namespace kestrava::kit::qt {

// Paints the shadow of the rounded rectangle r (radius) with QPainter p.
void DrawShadow(QPainter& p, const Rect& r, float radius, const Shadow& s);

// Blurred images rendered so far (nine-patches and one-off shadows too small for one).
size_t ShadowImagesMade();

}  // namespace kestrava::kit::qt
