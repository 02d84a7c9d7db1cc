#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "base/log.h"
#include "history/internal.h"
#include "sys/config_dir.h"
#include "sys/path.h"

namespace kestrava::history::detail {

namespace {
std::mutex processLock;
}  // namespace

std::string historyRoot() {
  std::string dir = sys::sessionDir();
  return dir.empty() ? "" : sys::JoinPath(dir, "history");
}

HistoryLock::HistoryLock(Mode mode) : mu_(processLock) {
  std::string root = historyRoot();
  if (root.empty()) return;
  // A reader finds nothing to read without the folder, so only a writer makes it.
  if (mode == Mode::Exclusive && !sys::MakeDirs(root, 0755)) return;
  std::string file = sys::JoinPath(root, ".lock");
  fd_ = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd_ < 0 && errno == ENOENT && mode == Mode::Shared) return;
  if (fd_ < 0) {
    // Other processes are then not kept out, but this one still is.
    Logf("本地历史：无法打开锁文件 %s", file);
    return;
  }
  int op = mode == Mode::Exclusive ? LOCK_EX : LOCK_SH;
  while (flock(fd_, op) != 0 && errno == EINTR) {
  }
}

HistoryLock::~HistoryLock() {
  if (fd_ >= 0) close(fd_);  // closing releases the flock
}

bool validHash(std::string_view h) {
  if (h.size() != 24) return false;
  for (char c : h) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace kestrava::history::detail
