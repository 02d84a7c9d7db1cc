#include "kit/qt/shadow.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <tuple>
#include <vector>

#include <QImage>
#include <QPaintDevice>
#include <QPainterPath>

namespace kestrava::kit::qt {
namespace {

size_t made = 0;

// Widths of three box blurs whose sequence approximates a Gaussian of sigma.
std::array<int, 3> boxesFor(double sigma) {
  const int n = 3;
  double ideal = std::sqrt(12 * sigma * sigma / n + 1);
  int wl = int(std::floor(ideal));
  if (wl % 2 == 0) wl--;
  int wu = wl + 2;
  double mIdeal = (12 * sigma * sigma - n * wl * wl - 4 * n * wl - 3 * n) / (-4.0 * wl - 4);
  int m = int(std::lround(mIdeal));
  return {0 < m ? wl : wu, 1 < m ? wl : wu, 2 < m ? wl : wu};
}

// One box blur of radius r along rows (step 1) or columns (step w) of an alpha mask.
void boxBlur(std::vector<float>& a, std::vector<float>& tmp, int w, int h, int r, bool rows) {
  if (r <= 0) return;
  const int len = rows ? w : h, lines = rows ? h : w;
  const float scale = 1.f / float(2 * r + 1);
  for (int l = 0; l < lines; l++) {
    auto at = [&](int k) -> float& { return rows ? a[size_t(l * w + k)] : a[size_t(k * w + l)]; };
    float sum = 0;
    for (int k = -r; k <= r; k++)
      if (k >= 0 && k < len) sum += at(k);
    for (int k = 0; k < len; k++) {
      tmp[size_t(k)] = sum * scale;
      int out = k - r, in = k + r + 1;
      if (out >= 0) sum -= at(out);
      if (in < len) sum += at(in);
    }
    for (int k = 0; k < len; k++) at(k) = tmp[size_t(k)];
  }
}

// A w x h device-pixel image of the rounded rectangle inset by `inset` device pixels,
// blurred by sigma and filled with the colour.
QImage blurred(int w, int h, qreal inset, qreal radius, double sigma, Color c, qreal dpr) {
  QImage mask(w, h, QImage::Format_Alpha8);
  mask.fill(0);
  {
    QPainter p(&mask);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    QRectF box(inset, inset, w - 2 * inset, h - 2 * inset);
    qreal rad = std::clamp(radius, 0.0, std::min(box.width(), box.height()) / 2);
    path.addRoundedRect(box, rad, rad);
    p.fillPath(path, Qt::black);
  }
  std::vector<float> a(size_t(w) * size_t(h)), tmp(size_t(std::max(w, h)));
  for (int y = 0; y < h; y++) {
    const uchar* line = mask.constScanLine(y);
    for (int x = 0; x < w; x++) a[size_t(y * w + x)] = line[x] / 255.f;
  }
  for (int b : boxesFor(sigma)) boxBlur(a, tmp, w, h, (b - 1) / 2, true);
  for (int b : boxesFor(sigma)) boxBlur(a, tmp, w, h, (b - 1) / 2, false);
  QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < h; y++) {
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < w; x++) {
      float alpha = std::clamp(a[size_t(y * w + x)], 0.f, 1.f) * float(c.a) / 255.f;
      line[x] = qPremultiply(qRgba(c.r, c.g, c.b, int(std::lround(alpha * 255))));
    }
  }
  out.setDevicePixelRatio(dpr);
  made++;
  return out;
}

struct PatchKey {
  float radius, blur;
  uint32_t rgba;
  qreal dpr;
  auto tie() const { return std::tie(radius, blur, rgba, dpr); }
  bool operator<(const PatchKey& o) const { return tie() < o.tie(); }
};

// The nine-patch of a shadow: corners of `corner` logical pixels around a one-pixel middle.
struct Patch {
  QImage image;
  int corner = 0;
};

const Patch& patchFor(float radius, float blur, Color c, qreal dpr) {
  static std::map<PatchKey, Patch> cache;
  PatchKey key{radius, blur, uint32_t(c.r) << 24 | uint32_t(c.g) << 16 | uint32_t(c.b) << 8 | c.a, dpr};
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  if (cache.size() >= 64) cache.clear();
  const int extent = int(std::ceil(1.5f * blur));
  Patch patch;
  patch.corner = int(std::ceil(radius)) + 2 * extent;
  const int side = int(std::ceil((2 * patch.corner + 1) * dpr));
  patch.image = blurred(side, side, extent * dpr, radius * dpr, blur / 2.0 * dpr, c, dpr);
  return cache.emplace(key, std::move(patch)).first->second;
}

}  // namespace

size_t ShadowImagesMade() { return made; }

void DrawShadow(QPainter& p, const Rect& r, float radius, const Shadow& s) {
  const float blur = std::max(0.f, s.blur), rad = std::max(0.f, radius + s.spread);
  const int extent = int(std::ceil(1.5f * blur));
  // The shadow's whole area, on whole logical pixels.
  const QRectF shape =
      QRectF(r.x + s.dx - s.spread, r.y + s.dy - s.spread, r.w + 2 * s.spread, r.h + 2 * s.spread);
  if (shape.isEmpty()) return;
  const QRect outer = shape.adjusted(-extent, -extent, extent, extent).toAlignedRect();
  const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
  if (blur <= 0) {
    QPainterPath path;
    path.addRoundedRect(shape, rad, rad);
    p.fillPath(path, QColor(s.color.r, s.color.g, s.color.b, s.color.a));
    return;
  }
  const Patch& patch = patchFor(rad, blur, s.color, dpr);
  const int k = patch.corner;
  p.save();
  p.setRenderHint(QPainter::SmoothPixmapTransform, true);
  if (outer.width() < 2 * k + 1 || outer.height() < 2 * k + 1) {
    // Too small for the patch's corners: blur this one as it is.
    const QImage one = blurred(int(std::ceil(outer.width() * dpr)), int(std::ceil(outer.height() * dpr)),
                               (shape.x() - outer.x()) * dpr, rad * dpr, blur / 2.0 * dpr, s.color, dpr);
    p.drawImage(QRectF(outer), one);
    p.restore();
    return;
  }
  // Source and target cuts: corner, middle, corner along each axis.
  const qreal ks = k * dpr, ms = patch.image.width() - 2 * ks;
  const qreal sx[] = {0, ks, ks + ms}, sw[] = {ks, ms, ks};
  const qreal tx[] = {qreal(outer.x()), qreal(outer.x() + k), qreal(outer.right() + 1 - k)};
  const qreal tw[] = {qreal(k), qreal(outer.width() - 2 * k), qreal(k)};
  const qreal ty[] = {qreal(outer.y()), qreal(outer.y() + k), qreal(outer.bottom() + 1 - k)};
  const qreal th[] = {qreal(k), qreal(outer.height() - 2 * k), qreal(k)};
  // The edges and the middle stretch one pixel of the patch, which needs no smoothing (the
  // smooth path costs milliseconds over a dialog's edges); only the corners are sampled.
  for (int row = 0; row < 3; row++)
    for (int col = 0; col < 3; col++) {
      p.setRenderHint(QPainter::SmoothPixmapTransform, row != 1 && col != 1);
      p.drawImage(QRectF(tx[col], ty[row], tw[col], th[row]), patch.image,
                  QRectF(sx[col], sx[row], sw[col], sw[row]));
    }
  p.restore();
}

}  // namespace kestrava::kit::qt
