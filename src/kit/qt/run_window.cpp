#include "kit/qt/run_window.h"

#include <cstdio>
#include <memory>

#include <QTimer>

#include "kit/qt/shell.h"
#include "kit/qt/shell_internal.h"

namespace kestrava::kit::qt {

namespace {

// Writes the window's picture once its painting has settled.
class Snapshotter {
 public:
  Snapshotter(ShellWindow w, std::string path) : w_(std::move(w)), path_(std::move(path)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
    timer_.start(100);
  }

 private:
  void poll() {
    QtWindow* w = detail::WidgetOf(w_);
    if (!w) return;
    const uint64_t paints = w->paints();
    if (paints != seen_) {
      seen_ = paints;
      quiet_ = 0;
      return;
    }
    if (++quiet_ == 3 && paints != saved_) {  // 300 ms without a new paint
      saved_ = paints;
      // Written aside and renamed, so a reader never sees half a picture.
      const std::string part = path_ + ".part";
      if (w->savePng(part)) std::rename(part.c_str(), path_.c_str());
    }
  }

  ShellWindow w_;
  std::string path_;
  QTimer timer_;
  uint64_t seen_ = 0, saved_ = 0;
  int quiet_ = 0;
};

}  // namespace

int RunWindow(int argc, char** argv, ViewFn view, const WindowOptions& o) {
  std::unique_ptr<Snapshotter> snap;
  return Shell::Run(argc, argv, [&] {
    ShellWindowOptions wo;
    wo.title = o.title;
    wo.size = o.size;
    wo.view = std::move(view);
    ShellWindow win = ShellWindow::Create(std::move(wo));
    win.SetMain();
    win.Show();
    if (!o.snapshotPath.empty()) snap = std::make_unique<Snapshotter>(win, o.snapshotPath);
    Shell::OnWillQuit([&] { snap.reset(); });
  });
}

}  // namespace kestrava::kit::qt
