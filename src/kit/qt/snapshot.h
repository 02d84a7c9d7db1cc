#pragma once
// Writes a window's picture to a PNG each time it has painted and then stayed unchanged
// for a moment, for tests that drive a program from outside and read the picture. No Qt
// header here. UI thread; the writer stops when destroyed.
#include <memory>
#include <string>

#include "kit/qt/shell.h"

namespace kestrava::kit::qt {

class SnapshotWriter {
 public:
  SnapshotWriter(ShellWindow w, std::string path);
  ~SnapshotWriter();
  SnapshotWriter(const SnapshotWriter&) = delete;
  SnapshotWriter& operator=(const SnapshotWriter&) = delete;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kestrava::kit::qt
