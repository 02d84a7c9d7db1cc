#include "kit/qt/offscreen.h"

#include <cstdlib>

#include <QApplication>

#include "kit/qt/images.h"
#include "kit/qt/qt_shaper.h"

namespace kestrava::kit::qt {

struct OffscreenApp::Impl {
  int argc = 1;
  char name[16] = "kestrava";
  char* argv[2] = {name, nullptr};
  std::unique_ptr<QApplication> app;
};

OffscreenApp::OffscreenApp() {
  InstallQtImageDecoder();
  if (QCoreApplication::instance()) return;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);  // an explicit choice stays
  impl_ = std::make_unique<Impl>();
  impl_->app = std::make_unique<QApplication>(impl_->argc, impl_->argv);
}

OffscreenApp::~OffscreenApp() = default;

std::unique_ptr<Shaper> MakeQtShaper(size_t cacheEntries) {
  return std::make_unique<QtShaper>(cacheEntries ? cacheEntries : QtShaper::DefaultCacheEntries);
}

}  // namespace kestrava::kit::qt
