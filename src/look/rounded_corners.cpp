#include "look/rounded_corners.h"

#include <algorithm>
#include <cmath>

namespace kestrava::look {

bool inRoundedRect(double x, double y, double w, double h, double r) {
  // max with r first, then min with the far limit: with r past half the size the inner
  // rectangle collapses onto the far edge, as the drawing code expects.
  const double cx = std::min(std::max(x, r), w - r);
  const double cy = std::min(std::max(y, r), h - r);
  const double dx = x - cx, dy = y - cy;
  return dx * dx + dy * dy <= r * r;
}

double logoRadius(double side) { return std::round(0.22 * side); }

std::vector<uint8_t> coverageMask(int w, int h, double r) {
  std::vector<uint8_t> mask(size_t(std::max(w, 0)) * size_t(std::max(h, 0)));
  // A pixel wholly beside the inner rectangle (within its columns or its rows) has every
  // sample inside: only the four corner squares need sampling.
  const bool plain = 2 * r <= w && 2 * r <= h;
  for (int i = 0; i < h; ++i) {
    const bool rowInside = plain && i >= r && i + 1 <= h - r;
    for (int j = 0; j < w; ++j) {
      if (rowInside || (plain && j >= r && j + 1 <= w - r)) {
        mask[size_t(i) * size_t(w) + size_t(j)] = 255;
        continue;
      }
      int c = 0;
      for (int k = 0; k < 4; ++k) {
        for (int l = 0; l < 4; ++l) {
          if (inRoundedRect(j + (l + 0.5) * 0.25, i + (k + 0.5) * 0.25, w, h, r)) ++c;
        }
      }
      mask[size_t(i) * size_t(w) + size_t(j)] = uint8_t(c * 255 / 16);
    }
  }
  return mask;
}

void maskOntoTransparent(std::span<uint8_t> rgba, std::span<const uint8_t> mask) {
  const size_t n = std::min(rgba.size() / 4, mask.size());
  for (size_t p = 0; p < n; ++p) {
    uint8_t* px = &rgba[p * 4];
    const unsigned a = (unsigned(px[3]) * mask[p] + 127) / 255;
    if (a == 0) {
      px[0] = px[1] = px[2] = 0;
    }
    px[3] = uint8_t(a);
  }
}

}  // namespace kestrava::look
