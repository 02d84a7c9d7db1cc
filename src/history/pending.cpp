// The list of "close" snapshots waiting to be put back into their documents.
#include <unistd.h>

#include <algorithm>

#include "base/log.h"
#include "history/internal.h"
#include "sys/config_dir.h"
#include "sys/path.h"

namespace kestrava::history {

using detail::HistoryLock;

std::string pendingPath() {
  std::string dir = sys::sessionDir();
  return dir.empty() ? "" : sys::JoinPath(dir, "pending.json");
}

// Code that already holds the lock, such as storeSnapshot through pendingHashes, must call this
// and not loadPending, which would lock the same non-recursive mutex again. A missing or
// unreadable file silently gives an empty list.
std::vector<pendingSnap> detail::loadPendingLocked() {
  std::string file = pendingPath();
  if (file.empty()) return {};
  auto bytes = sys::ReadFile(file);
  if (!bytes) return {};
  std::vector<std::string> dropped;
  auto list = decodePending(*bytes, dropped);
  for (const auto& h : dropped) Logf("本地历史：%s 里的条目哈希无效，已忽略：%q", file, h);
  if (!list) {
    Logf("本地历史：%s 无法解析：%v", file, list.error());
    return {};
  }
  return std::move(*list);
}

void detail::writePendingLocked(const std::vector<pendingSnap>& list) {
  std::string file = pendingPath();
  if (file.empty()) return;
  if (list.empty()) {
    // No file stands for an empty list. The folder is synced so that a crash cannot bring the
    // removed list back.
    if (unlink(file.c_str()) == 0) (void)sys::SyncFolder(sys::DirName(file));
    return;
  }
  if (!sys::MakeDirs(sys::DirName(file), 0755)) return;
  if (auto r = writeFile(file, encodePending(list), {.newMode = 0644, .syncFolder = true}); !r) {
    Logf("写入恢复标记失败：%v", r.error());
  }
}

// Replaces the whole list without reading the old one; an empty list removes the file.
void markPending(const std::vector<pendingSnap>& list) {
  HistoryLock lock(HistoryLock::Mode::Exclusive);
  detail::writePendingLocked(list);
}

// New entries displace stored ones of the same path: with A:h1 and B:h2 stored, adding A:h3 leaves
// B:h2, A:h3. One exclusive lock spans the read and the write, so no other process's change is
// lost between them.
void addPending(const std::vector<pendingSnap>& list) {
  if (list.empty()) return;
  HistoryLock lock(HistoryLock::Mode::Exclusive);
  auto cur = detail::loadPendingLocked();
  std::erase_if(cur, [&](const pendingSnap& p) {
    return std::any_of(list.begin(), list.end(), [&](const pendingSnap& n) { return n.Path == p.Path; });
  });
  cur.insert(cur.end(), list.begin(), list.end());
  detail::writePendingLocked(cur);
}

// Path and hash must both match, so removing A:h1 leaves an A:h3 that was added since.
void removePending(const std::vector<pendingSnap>& list) {
  if (list.empty()) return;
  HistoryLock lock(HistoryLock::Mode::Exclusive);
  auto cur = detail::loadPendingLocked();
  size_t before = cur.size();
  std::erase_if(cur, [&](const pendingSnap& p) {
    return std::any_of(list.begin(), list.end(),
                       [&](const pendingSnap& n) { return n.Path == p.Path && n.Hash == p.Hash; });
  });
  // Nothing matched when the size is the same, which saves a write and its sync.
  if (cur.size() != before) detail::writePendingLocked(cur);
}

// Unlike removePending, this drops a path's entries whatever their hash.
void dropPending(const std::vector<std::string>& paths) {
  if (paths.empty()) return;
  HistoryLock lock(HistoryLock::Mode::Exclusive);
  auto cur = detail::loadPendingLocked();
  size_t before = cur.size();
  std::erase_if(cur, [&](const pendingSnap& p) { return std::find(paths.begin(), paths.end(), p.Path) != paths.end(); });
  if (cur.size() != before) detail::writePendingLocked(cur);
}

std::vector<pendingSnap> loadPending() {
  HistoryLock lock(HistoryLock::Mode::Shared);
  return detail::loadPendingLocked();
}

}  // namespace kestrava::history
