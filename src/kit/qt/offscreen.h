#pragma once
// The Qt backend for code that does not include Qt (benchmarks, tools, later test
// programs): an application on the offscreen platform and the Qt text shaper.
#include <cstddef>
#include <memory>
#include <string>

#include "base/clock.h"
#include "base/error.h"
#include "base/fn_ref.h"
#include "kit/frame.h"
#include "kit/geometry.h"
#include "kit/image.h"
#include "kit/painter.h"
#include "kit/shaper.h"

namespace kestrava::kit::qt {

// While it lives, a Qt application exists: when none is running it makes one, on the
// offscreen platform unless QT_QPA_PLATFORM names another, and destroys it at the end.
// With an application already running it does nothing. One at a time, UI thread.
class OffscreenApp {
 public:
  OffscreenApp();
  ~OffscreenApp();
  OffscreenApp(const OffscreenApp&) = delete;
  OffscreenApp& operator=(const OffscreenApp&) = delete;

  bool owns() const { return impl_ != nullptr; }  // this guard made the application

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The Qt shaper (QTextLayout, the program's fallback faces); needs a Qt application.
// cacheEntries 0 takes the shaper's default.
std::unique_ptr<Shaper> MakeQtShaper(size_t cacheEntries = 0);

// A raster of size x scale device pixels kept across paints, for benchmarks and tests that
// paint often: each paint runs a draw callback with the Qt painter over what is there, as a
// window would (the visible rectangle is the whole size). `shaper` should be a Qt shaper
// (its layouts are drawn); needs a Qt application. UI thread.
class OffscreenCanvas {
 public:
  OffscreenCanvas(Size size, float scale, Shaper& shaper);
  ~OffscreenCanvas();
  OffscreenCanvas(const OffscreenCanvas&) = delete;
  OffscreenCanvas& operator=(const OffscreenCanvas&) = delete;

  void paint(FnRef<void(Painter&, Rect)> draw, TimePoint time = {});
  Raster raster() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A draw callback painted by the Qt painter into a transparent raster of size x scale
// device pixels, as a window would paint it: the visible rectangle is the whole size and
// the frame time is `time`. `shaper` should be a Qt shaper (its layouts are drawn); needs a
// Qt application.
Raster RenderDrawing(Size size, float scale, Shaper& shaper, FnRef<void(Painter&, Rect)> draw,
                     TimePoint time = {});
// The same, written to a PNG file.
Result<void> RenderPng(const std::string& path, Size size, float scale, Shaper& shaper,
                       FnRef<void(Painter&, Rect)> draw, TimePoint time = {});
// A view function built and painted as a window of `size` would show it (its first frame,
// and one more when that frame asked for another), written to a PNG file.
Result<void> RenderViewPng(const std::string& path, Size size, ViewFn view);
// A PNG file as a raster.
Result<Raster> ReadPng(const std::string& path);

}  // namespace kestrava::kit::qt
