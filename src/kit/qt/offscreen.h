#pragma once
// The Qt backend for code that does not include Qt (benchmarks, tools, later test
// programs): an application on the offscreen platform and the Qt text shaper.
#include <cstddef>
#include <memory>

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

}  // namespace kestrava::kit::qt
