#pragma once
// Pieces shared by the store's files; not for other modules.
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "history/store.h"

namespace kestrava::history::detail {

// "history" in the configuration folder; empty without one.
std::string historyRoot();

// The history lock: the process mutex, then flock on "history/.lock" (exclusive for
// writers, shared for readers). A writer makes the lock file's folder when it is missing.
class HistoryLock {
 public:
  enum class Mode { Shared, Exclusive };
  explicit HistoryLock(Mode mode);
  ~HistoryLock();
  HistoryLock(const HistoryLock&) = delete;
  HistoryLock& operator=(const HistoryLock&) = delete;

 private:
  std::unique_lock<std::mutex> mu_;
  int fd_ = -1;
};

// Exactly 24 lower-case hexadecimal digits: the only hashes joined into paths.
bool validHash(std::string_view h);

std::string encodeIndex(const histIndex& index);
// Entries with malformed hashes are left out and named in `dropped`.
Result<histIndex> decodeIndex(std::string_view text, std::vector<std::string>& dropped);
std::string encodePending(const std::vector<pendingSnap>& list);
Result<std::vector<pendingSnap>> decodePending(std::string_view text, std::vector<std::string>& dropped);

// The current file writer.
Result<void> writeFile(const std::string& path, std::string_view data, sys::WriteOptions opts);

// The pending list read and written with the history lock already held.
std::vector<pendingSnap> loadPendingLocked();
void writePendingLocked(const std::vector<pendingSnap>& list);

}  // namespace kestrava::history::detail
