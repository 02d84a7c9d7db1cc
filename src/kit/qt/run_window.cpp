#include "kit/qt/run_window.h"

#include <cstdio>

#include <QApplication>
#include <QTimer>

#include "kit/qt/qt_shaper.h"
#include "kit/qt/qt_window.h"

namespace kestrava::kit::qt {

namespace {

// Writes the window's picture once its painting has settled.
class Snapshotter {
 public:
  Snapshotter(QtWindow& w, std::string path) : w_(w), path_(std::move(path)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
    timer_.start(100);
  }

 private:
  void poll() {
    const uint64_t paints = w_.paints();
    if (paints != seen_) {
      seen_ = paints;
      quiet_ = 0;
      return;
    }
    if (++quiet_ == 3 && paints != saved_) {  // 300 ms without a new paint
      saved_ = paints;
      // Written aside and renamed, so a reader never sees half a picture.
      const std::string part = path_ + ".part";
      if (w_.savePng(part)) std::rename(part.c_str(), path_.c_str());
    }
  }

  QtWindow& w_;
  std::string path_;
  QTimer timer_;
  uint64_t seen_ = 0, saved_ = 0;
  int quiet_ = 0;
};

}  // namespace

int RunWindow(int argc, char** argv, ViewFn view, const WindowOptions& o) {
  QApplication app(argc, argv);
  QtShaper shaper;
  QtWindow win(std::move(view), shaper);
  win.setTitle(o.title);
  win.resize(int(o.size.w), int(o.size.h));
  win.show();
  std::unique_ptr<Snapshotter> snap;
  if (!o.snapshotPath.empty()) snap = std::make_unique<Snapshotter>(win, o.snapshotPath);
  return app.exec();
}

}  // namespace kestrava::kit::qt
