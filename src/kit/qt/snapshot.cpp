/*
 * Keeps a PNG of a window up to date by watching its paint count every 100 ms. A changed count
 * restarts the wait; the third unchanged tick in a row writes the picture.
 */
#include "kit/qt/snapshot.h"

#include <cstdio>

#include <QTimer>

#include "kit/qt/shell_internal.h"

namespace kestrava::kit::qt {

struct SnapshotWriter::Impl {
  Impl(ShellWindow w, std::string p) : win(std::move(w)), path(std::move(p)) {
    QObject::connect(&timer, &QTimer::timeout, [this] { poll(); });
    timer.start(100);
  }

  void poll() {
    QtWindow* w = detail::WidgetOf(win);
    if (!w) return;
    const uint64_t paints = w->paints();
    if (paints != seen) {
      seen = paints;
      quiet = 0;
      return;
    }
    // Equality with 3 gives one write per quiet spell. Both counts start at 0, so a window not yet
    // painted is not saved.
    if (++quiet == 3 && paints != saved) {  // 300 ms without a new paint
      saved = paints;
      // Written aside and renamed, so a reader never sees half a picture.
      const std::string part = path + ".part";
      if (w->savePng(part)) std::rename(part.c_str(), path.c_str());
    }
  }

  ShellWindow win;
  std::string path;
  QTimer timer;
  uint64_t seen = 0, saved = 0;
  int quiet = 0;
};

SnapshotWriter::SnapshotWriter(ShellWindow w, std::string path)
    : impl_(std::make_unique<Impl>(std::move(w), std::move(path))) {}

SnapshotWriter::~SnapshotWriter() = default;

}  // namespace kestrava::kit::qt
