#pragma once
// The local history: copies (snapshots) of documents' bytes, kept below the configuration
// folder, one folder per document path with an index, and the pending list of texts that
// were left unsaved at exit. Every function may be called from any thread; the history lock
// (a process mutex and an advisory lock on "history/.lock") serialises readers and writers,
// also across processes.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "sys/files.h"

namespace kestrava::history {

// The error kind of a snapshot refused for its size; its text is histSkipMessage's.
inline constexpr std::string_view histSkipped = "histSkipped";
// The error kind of a folder whose index belongs to another path (a folder-name collision).
inline constexpr std::string_view histCollision = "histCollision";

inline constexpr size_t kMaxSnapshots = 60;
inline constexpr int64_t kMaxSnapshotBytes = 4194304;

struct histEntry {
  int64_t Time = 0;    // Unix milliseconds
  std::string Hash;    // 24 lower-case hexadecimal digits naming "<Hash>.snap"
  int64_t Size = 0;    // bytes
  std::string Reason;  // "save", "auto" or "close"
  bool Dirty = false;  // the document had unsaved edits

  bool operator==(const histEntry&) const = default;
};

struct histIndex {
  std::string Path;  // the document's path as of the latest snapshot
  std::vector<histEntry> Entries;
};

// A row of the history view.
struct histItem : histEntry {
  std::string Path;
};

// A "close" snapshot whose text is to be put back into its document.
struct pendingSnap {
  std::string Path;
  std::string Hash;
  int64_t Time = 0;

  bool operator==(const pendingSnap&) const = default;
};

// The history folder of a document: "history/<first 6 bytes of SHA-1 of the cleaned path>"
// in the configuration folder; empty without one or for an empty path.
std::string historyDir(std::string_view path);

// The name of a snapshot: the first 12 bytes of the SHA-1 of its bytes, in hexadecimal.
std::string snapshotHash(std::string_view bytes);

// Stores the bytes as a snapshot of the document. Empty bytes and a missing configuration
// folder store nothing and succeed; more than kMaxSnapshotBytes fail with histSkipped.
// A failure leaves the index and every snapshot file as they were.
Result<void> saveSnapshot(std::string_view path, std::string_view bytes, std::string_view reason, bool dirty);
// saveSnapshot below its size check, for measuring the writer on large documents.
Result<void> storeSnapshot(std::string_view path, std::string_view bytes, std::string_view reason, bool dirty);

// The index of a history folder; entries whose hash is malformed are dropped with a log line.
Result<histIndex> readHistIndex(const std::string& dir);
// Writes "index.json" of the folder durably (temporary file, sync, rename, folder sync).
Result<void> writeHistIndex(const std::string& dir, const histIndex& index);
// Trims the index to the newest kMaxSnapshots entries, never dropping one whose hash is in
// `keep` (pending restores). Returns the dropped entries; their files are deleted by the caller
// once the trimmed index is on disk, so a failed write never leaves an index naming lost files.
std::vector<histEntry> pruneHistory(const std::string& dir, histIndex& index,
                                    const std::vector<std::string>& keep = {});

// The document's entries, newest first; none when its index cannot be read.
std::vector<histEntry> listHistory(std::string_view path);
// The rows of every stored document that is the folder or lies inside it, newest first.
std::vector<histItem> listHistoryUnder(std::string_view folder);
// The bytes of a snapshot, checked against their hash.
Result<std::string> readSnapshot(std::string_view path, std::string_view hash);

// "pending.json" in the configuration folder; empty without one.
std::string pendingPath();
// Writes the pending list whole; an empty list deletes the file.
void markPending(const std::vector<pendingSnap>& list);
// Adds entries to the pending list, replacing earlier entries of the same paths.
void addPending(const std::vector<pendingSnap>& list);
// Removes these entries (same path and hash) from the pending list.
void removePending(const std::vector<pendingSnap>& list);
// Removes every entry of these paths from the pending list.
void dropPending(const std::vector<std::string>& paths);
// The pending list; none when missing or undecodable. Malformed hashes are dropped.
std::vector<pendingSnap> loadPending();

// Whether a path is the folder or lies inside it (whole elements, letter case counts).
bool pathWithin(std::string_view path, std::string_view folder);

std::string histSkipMessage(std::string_view path, int64_t size);
// The history view's label of a snapshot time, in local time: "今天 15:04:05" today,
// "01-02 15:04" on other days.
std::string historyTime(int64_t unixMillis);
// The text with the document's line ending applied: for "\r\n" every line feed (alone or
// after a carriage return) becomes CR LF; other endings leave the text as it is.
std::string applyEOL(std::string_view text, std::string_view ending);

// Unix milliseconds now, from the clock the store uses.
int64_t historyNow();

// Test seams. Each returns the previous one; an empty function restores the real one.
using NowFn = std::function<int64_t()>;
NowFn setHistoryClock(NowFn now);
// How the store writes its files (sys::WriteFileAtomic); a test may fail at chosen steps.
using FileWriter = std::function<Result<void>(const std::string& path, std::string_view data,
                                              sys::WriteOptions opts)>;
FileWriter setFileWriter(FileWriter writer);

}  // namespace kestrava::history
