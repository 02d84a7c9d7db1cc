/*
 * Draws without a visible screen and moves the pixels to and from PNG files. A canvas wraps an
 * image that drawing callbacks paint into and that is then copied out as a raster; the one-call
 * helpers build on it. A whole view is instead rendered through a real window, which needs the
 * application object to exist first.
 */
#include "kit/qt/offscreen.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "kit/qt/images.h"
#include "kit/qt/qt_painter.h"
#include "kit/qt/qt_shaper.h"
#include "kit/qt/qt_window.h"

namespace kestrava::kit::qt {

// QApplication holds references to argc and argv for its whole life, so they live beside it; app
// is declared last and so destroyed before them.
struct OffscreenApp::Impl {
  int argc = 1;
  char name[16] = "kestrava";
  char* argv[2] = {name, nullptr};
  std::unique_ptr<QApplication> app;
};

OffscreenApp::OffscreenApp() {
  InstallQtImageDecoder();
  // An application that already exists is used as it is, and impl_ stays empty.
  if (QCoreApplication::instance()) return;
  // Must come before the QApplication, which picks its platform plugin when constructed.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);  // an explicit choice stays
  impl_ = std::make_unique<Impl>();
  impl_->app = std::make_unique<QApplication>(impl_->argc, impl_->argv);
}

OffscreenApp::~OffscreenApp() = default;

// Zero entries asks for the default size, not for no cache.
std::unique_ptr<Shaper> MakeQtShaper(size_t cacheEntries) {
  return std::make_unique<QtShaper>(cacheEntries ? cacheEntries : QtShaper::DefaultCacheEntries);
}

// The shaper is held by reference and must outlive the canvas.
struct OffscreenCanvas::Impl {
  QImage img;
  Shaper& shaper;
  Size size;
  float scale;
};

// Pixel sizes round up so that a fractional edge is not cut off: a width of 101 at scale 1.5 gives
// 152 pixels.
OffscreenCanvas::OffscreenCanvas(Size size, float scale, Shaper& shaper)
    : impl_(new Impl{QImage(QSize(int(std::ceil(size.w * scale)), int(std::ceil(size.h * scale))),
                            QImage::Format_ARGB32_Premultiplied),
                     shaper, size, scale}) {
  impl_->img.setDevicePixelRatio(qreal(scale));
  // A new QImage holds uninitialised pixels. This is the only clearing, so successive paints add
  // up.
  impl_->img.fill(Qt::transparent);
}

OffscreenCanvas::~OffscreenCanvas() = default;

void OffscreenCanvas::paint(FnRef<void(Painter&, Rect)> draw, TimePoint time) {
  QPainter qp(&impl_->img);
  QtPainter p(qp, impl_->shaper);
  // In unscaled units; the image's device pixel ratio does the scaling.
  const Rect all{0, 0, impl_->size.w, impl_->size.h};
  p.setContext(nullptr, all, impl_->scale, time);
  draw(p, all);
}

// The conversion also undoes the premultiplied alpha. The result is a copy, unaffected by later
// painting.
Raster OffscreenCanvas::raster() const {
  const QImage rgba = impl_->img.convertToFormat(QImage::Format_RGBA8888);
  Raster out(rgba.width(), rgba.height());
  for (int y = 0; y < rgba.height(); y++)
    std::memcpy(out.pixel(0, y), rgba.constScanLine(y), size_t(rgba.width()) * 4);
  return out;
}

Raster RenderDrawing(Size size, float scale, Shaper& shaper, FnRef<void(Painter&, Rect)> draw,
                     TimePoint time) {
  OffscreenCanvas c(size, scale, shaper);
  c.paint(draw, time);
  return c.raster();
}

Result<void> RenderPng(const std::string& path, Size size, float scale, Shaper& shaper,
                       FnRef<void(Painter&, Rect)> draw, TimePoint time) {
  const Raster r = RenderDrawing(size, scale, shaper, draw, time);
  // This QImage borrows the raster's bytes, so r must outlive it.
  QImage img(r.rgba.data(), r.width, r.height, r.width * 4, QImage::Format_RGBA8888);
  if (!img.save(QString::fromStdString(path), "PNG")) return Fail("cannot write " + path);
  return Ok();
}

// The application comes first, since a widget cannot be created without one, and is destroyed
// last. Fractional sizes are truncated here, not rounded up.
Result<void> RenderViewPng(const std::string& path, Size size, ViewFn view) {
  OffscreenApp app;
  QtShaper shaper;
  QtWindow win(std::move(view), shaper);
  win.resize(int(size.w), int(size.h));
  win.render();  // the first frame; a frame it asked for runs with the next render
  if (!win.savePng(path)) return Fail("cannot write " + path);
  return Ok();
}

// Gives the same RGBA layout as a canvas's raster. A missing file or one that does not decode as
// PNG is an error.
Result<Raster> ReadPng(const std::string& path) {
  QImage img;
  if (!img.load(QString::fromStdString(path), "PNG")) return Fail("cannot read " + path);
  const QImage rgba = img.convertToFormat(QImage::Format_RGBA8888);
  Raster out(rgba.width(), rgba.height());
  for (int y = 0; y < rgba.height(); y++)
    std::memcpy(out.pixel(0, y), rgba.constScanLine(y), size_t(rgba.width()) * 4);
  return out;
}

}  // namespace kestrava::kit::qt
