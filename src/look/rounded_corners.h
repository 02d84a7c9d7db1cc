#pragma once
// The arithmetic of rounded corners: the rounded-rectangle test, the corner radius of a
// square picture, a supersampled coverage mask and masking a bitmap through it.
// Thread contract: pure functions.
#include <cstdint>
#include <span>
#include <vector>

namespace kestrava::look {

// Whether (x, y) lies inside the rounded rectangle from (0, 0) to (w, h) with corner
// radius r: the point's distance to the nearest point of the inner rectangle is at most r.
bool inRoundedRect(double x, double y, double w, double h, double r);

// round(0.22 x side), halves away from zero: the corner radius of the logo at a size.
double logoRadius(double side);

// An 8-bit mask of w by h, row by row: each pixel counts which of its 4 by 4 sample
// points lie inside the rounded rectangle; c of 16 gives c x 255 / 16 (integer division).
std::vector<uint8_t> coverageMask(int w, int h, double r);

// Draws non-premultiplied RGBA pixels (4 bytes each, w x h) through the mask onto a fully
// transparent image with "over", in place: the alpha is scaled by the mask, the colour
// kept; a pixel left without alpha becomes all zero.
void maskOntoTransparent(std::span<uint8_t> rgba, std::span<const uint8_t> mask);

}  // namespace kestrava::look
