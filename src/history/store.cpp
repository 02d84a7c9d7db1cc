#include "history/store.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <optional>
#include <set>

#include "base/format.h"
#include "base/log.h"
#include "base/sha1.h"
#include "history/internal.h"
#include "sys/path.h"

namespace kestrava::history {

using detail::HistoryLock;

namespace {

std::mutex hooksMu;
NowFn nowHook;
FileWriter writerHook;

// Paths whose folder collision was logged in this process (under the history lock).
std::set<std::string> collisionLogged;

std::string folderKey(std::string_view path) { return base::Sha1Hex(sys::CleanPath(path), 6); }

std::string indexFile(const std::string& dir) { return sys::JoinPath(dir, "index.json"); }
std::string snapFile(const std::string& dir, std::string_view hash) {
  return sys::JoinPath(dir, std::string(hash) + ".snap");
}

bool fileHasSize(const std::string& file, int64_t size) {
  struct stat st;
  return stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == size;
}

// The folder's index file as it is on disk: its bytes (none when missing) and its reading.
struct indexFileState {
  std::optional<std::string> bytes;
  Result<histIndex> index = histIndex{};
};

indexFileState loadIndexFile(const std::string& dir) {
  indexFileState s;
  std::string file = indexFile(dir);
  auto bytes = sys::ReadFile(file);
  if (!bytes) {
    if (access(file.c_str(), F_OK) == 0) s.index = Fail(bytes.error());
    return s;
  }
  std::vector<std::string> dropped;
  s.index = detail::decodeIndex(*bytes, dropped);
  for (const auto& h : dropped) Logf("本地历史：%s 里的条目哈希无效，已忽略：%q", file, h);
  s.bytes = std::move(*bytes);
  return s;
}

// Whether the index belongs to another document whose path falls into the same folder.
bool otherOwner(const histIndex& idx, std::string_view path) {
  if (idx.Path.empty() || sys::CleanPath(idx.Path) == sys::CleanPath(path)) return false;
  // A path that does not lead here (edited, or stored with its invalid bytes replaced) is no
  // other document's.
  return folderKey(idx.Path) == folderKey(path);
}

// Temporary files of writers that were killed before their rename. Every writer of the
// store holds the exclusive lock, so under it none of them is in use, whatever its age.
void removeLeftovers(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  while (dirent* e = readdir(d)) {
    if (sys::IsWriterTempName(e->d_name)) unlinkat(dirfd(d), e->d_name, 0);
  }
  closedir(d);
}

// Snapshot files no index names, left by writers killed between the snapshot's rename and
// the index's; pruning works from the index and would never find them. Only those untouched
// for a minute go, so a file that is about to be named keeps its place.
void removeUnlisted(const std::string& dir, const histIndex& idx) {
  constexpr time_t kUnlistedAge = 60;  // seconds
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  const time_t now = time(nullptr);
  while (dirent* e = readdir(d)) {
    std::string_view n = e->d_name;
    if (n.size() != 29 || !n.ends_with(".snap") || !detail::validHash(n.substr(0, 24))) continue;
    if (std::any_of(idx.Entries.begin(), idx.Entries.end(), [&](auto& en) { return en.Hash == n.substr(0, 24); }))
      continue;
    struct stat st;
    if (fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
        now - st.st_mtime > kUnlistedAge)
      unlinkat(dirfd(d), e->d_name, 0);
  }
  closedir(d);
}

// The entries of a folder whose index could not be decoded, from its snapshot files.
std::vector<histEntry> entriesFromFiles(const std::string& dir) {
  std::vector<histEntry> out;
  DIR* d = opendir(dir.c_str());
  if (!d) return out;
  while (dirent* e = readdir(d)) {
    std::string_view n = e->d_name;
    if (n.size() != 29 || !n.ends_with(".snap") || !detail::validHash(n.substr(0, 24))) continue;
    std::string file = sys::JoinPath(dir, n);
    struct stat st;
    if (stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    auto bytes = sys::ReadFile(file);
    if (!bytes || snapshotHash(*bytes) != n.substr(0, 24)) continue;  // only files that hold their name's bytes
    int64_t ms = int64_t(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
    out.push_back({ms, std::string(n.substr(0, 24)), int64_t(st.st_size), "auto", false});
  }
  closedir(d);
  std::stable_sort(out.begin(), out.end(), [](auto& a, auto& b) { return a.Time < b.Time; });
  return out;
}

// Puts index.json back to `old` (none: no file) after a failed write; true when it now is.
bool restoreIndex(const std::string& dir, const std::optional<std::string>& old) {
  std::string file = indexFile(dir);
  auto now = sys::ReadFile(file);
  bool exists = now.has_value() || access(file.c_str(), F_OK) == 0;
  if (!old) {
    if (!exists) return true;
    return unlink(file.c_str()) == 0 && sys::SyncFolder(dir);
  }
  if (now && *now == *old) return true;
  return bool(detail::writeFile(file, *old, {.syncFolder = true}));
}

std::vector<std::string> pendingHashes(std::string_view path) {
  std::vector<std::string> out;
  std::string clean = sys::CleanPath(path);
  for (const auto& p : detail::loadPendingLocked()) {
    if (sys::CleanPath(p.Path) == clean) out.push_back(p.Hash);
  }
  return out;
}

}  // namespace

int64_t historyNow() {
  {
    std::lock_guard g(hooksMu);
    if (nowHook) return nowHook();
  }
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

NowFn setHistoryClock(NowFn now) {
  std::lock_guard g(hooksMu);
  return std::exchange(nowHook, std::move(now));
}

FileWriter setFileWriter(FileWriter writer) {
  std::lock_guard g(hooksMu);
  return std::exchange(writerHook, std::move(writer));
}

Result<void> detail::writeFile(const std::string& path, std::string_view data, sys::WriteOptions opts) {
  FileWriter w;
  {
    std::lock_guard g(hooksMu);
    w = writerHook;
  }
  if (w) return w(path, data, opts);
  return sys::WriteFileAtomic(path, data, opts);
}

std::string historyDir(std::string_view path) {
  std::string root = detail::historyRoot();
  if (root.empty() || path.empty()) return "";
  return sys::JoinPath(root, folderKey(path));
}

std::string snapshotHash(std::string_view bytes) { return base::Sha1Hex(bytes, 12); }

Result<void> saveSnapshot(std::string_view path, std::string_view bytes, std::string_view reason, bool dirty) {
  if (bytes.empty()) return Ok();
  if (int64_t(bytes.size()) > kMaxSnapshotBytes) {
    return Fail(histSkipMessage(path, int64_t(bytes.size())), std::string(histSkipped));
  }
  return storeSnapshot(path, bytes, reason, dirty);
}

Result<void> storeSnapshot(std::string_view path, std::string_view bytes, std::string_view reason, bool dirty) {
  if (bytes.empty()) return Ok();
  std::string dir = historyDir(path);
  if (dir.empty()) return Ok();
  // Hashing needs no lock and is the slow part of a large snapshot.
  std::string hash = snapshotHash(bytes);

  HistoryLock lock(HistoryLock::Mode::Exclusive);
  if (auto r = sys::MakeDirs(dir, 0755); !r) return r;
  removeLeftovers(dir);

  indexFileState state = loadIndexFile(dir);
  if (!state.index && !state.bytes) return Fail(state.index.error());  // there but unreadable
  histIndex idx;
  if (state.index) {
    idx = std::move(*state.index);
    if (otherOwner(idx, path)) {
      if (collisionLogged.insert(std::string(path)).second) {
        Logf("本地历史：%s 的历史目录已属于 %s，不保存它的快照", path, idx.Path);
      }
      return Fail(Sprintf("本地历史：%s 的历史目录已属于另一个文件", path), std::string(histCollision));
    }
    removeUnlisted(dir, idx);
  } else {
    // A broken index is kept for inspection and its snapshots are listed again.
    Logf("本地历史：%s 无法解析（%v），已另存为 index.json.bad 并按快照文件重建", indexFile(dir),
         state.index.error());
    if (auto r = detail::writeFile(sys::JoinPath(dir, "index.json.bad"), *state.bytes, {.syncFolder = true}); !r) {
      return r;
    }
    idx.Entries = entriesFromFiles(dir);
  }

  std::string snap = snapFile(dir, hash);
  auto same = std::find_if(idx.Entries.begin(), idx.Entries.end(), [&](auto& e) { return e.Hash == hash; });
  if (same != idx.Entries.end() && fileHasSize(snap, same->Size)) return Ok();
  std::erase_if(idx.Entries, [&](auto& e) { return e.Hash == hash; });

  bool existed = access(snap.c_str(), F_OK) == 0;
  if (auto r = detail::writeFile(snap, bytes, {.newMode = 0644, .syncFolder = true}); !r) {
    if (!existed) unlink(snap.c_str());
    return r;
  }
  idx.Path = std::string(path);
  idx.Entries.push_back({historyNow(), hash, int64_t(bytes.size()), std::string(reason), dirty});
  std::vector<histEntry> dropped = pruneHistory(dir, idx, pendingHashes(path));

  if (auto r = writeHistIndex(dir, idx); !r) {
    // The new file may go only when no index on disk names it.
    if (restoreIndex(dir, state.bytes) && !existed) unlink(snap.c_str());
    return r;
  }
  for (const auto& e : dropped) unlink(snapFile(dir, e.Hash).c_str());
  return Ok();
}

Result<histIndex> readHistIndex(const std::string& dir) {
  indexFileState s = loadIndexFile(dir);
  if (!s.bytes && s.index) return Fail(Sprintf("本地历史：%s 不存在", indexFile(dir)));
  return std::move(s.index);
}

Result<void> writeHistIndex(const std::string& dir, const histIndex& index) {
  return detail::writeFile(indexFile(dir), detail::encodeIndex(index), {.newMode = 0644, .syncFolder = true});
}

std::vector<histEntry> pruneHistory(const std::string&, histIndex& index, const std::vector<std::string>& keep) {
  std::vector<histEntry> dropped;
  if (index.Entries.size() <= kMaxSnapshots) return dropped;
  std::stable_sort(index.Entries.begin(), index.Entries.end(), [](auto& a, auto& b) { return a.Time < b.Time; });
  // The newest kMaxSnapshots stay, and older ones only while they wait to be restored.
  size_t cut = index.Entries.size() - kMaxSnapshots;
  std::vector<histEntry> kept;
  for (size_t i = 0; i < index.Entries.size(); ++i) {
    auto& e = index.Entries[i];
    if (i < cut && std::find(keep.begin(), keep.end(), e.Hash) == keep.end()) {
      dropped.push_back(std::move(e));
    } else {
      kept.push_back(std::move(e));
    }
  }
  index.Entries = std::move(kept);
  return dropped;
}

std::vector<histEntry> listHistory(std::string_view path) {
  std::string dir = historyDir(path);
  if (dir.empty()) return {};
  HistoryLock lock(HistoryLock::Mode::Shared);
  auto s = loadIndexFile(dir);
  if (!s.bytes || !s.index || otherOwner(*s.index, path)) return {};
  std::vector<histEntry> out = std::move(s.index->Entries);
  std::stable_sort(out.begin(), out.end(), [](auto& a, auto& b) { return a.Time > b.Time; });
  return out;
}

std::vector<histItem> listHistoryUnder(std::string_view folder) {
  std::string root = detail::historyRoot();
  if (root.empty()) return {};
  std::vector<histItem> out;
  HistoryLock lock(HistoryLock::Mode::Shared);
  DIR* d = opendir(root.c_str());
  if (!d) return out;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    auto s = loadIndexFile(sys::JoinPath(root, e->d_name));
    if (!s.bytes || !s.index || s.index->Path.empty() || !pathWithin(s.index->Path, folder)) continue;
    for (auto& en : s.index->Entries) {
      histItem it;
      static_cast<histEntry&>(it) = std::move(en);
      it.Path = s.index->Path;
      out.push_back(std::move(it));
    }
  }
  closedir(d);
  std::stable_sort(out.begin(), out.end(), [](auto& a, auto& b) { return a.Time > b.Time; });
  return out;
}

Result<std::string> readSnapshot(std::string_view path, std::string_view hash) {
  std::string dir = historyDir(path);
  if (dir.empty()) return Fail("没有历史目录");
  if (!detail::validHash(hash)) return Fail(Sprintf("本地历史：无效的快照名 %q", hash));
  auto bytes = sys::ReadFile(snapFile(dir, hash));
  if (!bytes) return bytes;
  if (snapshotHash(*bytes) != hash) return Fail("快照内容已损坏");
  return bytes;
}

bool pathWithin(std::string_view path, std::string_view folder) {
  std::string p = sys::CleanPath(path), f = sys::CleanPath(folder);
  if (p == f) return true;
  if (f == "/") return p.starts_with('/');
  return p.size() > f.size() && p.starts_with(f) && p[f.size()] == '/';
}

}  // namespace kestrava::history
