#pragma once
// The disk watch of one open document: its subscription to the file watcher and the stamp,
// the state of the file that the document is known to agree with. UI thread only.
#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "files/encoding.h"

namespace kestrava::app {

struct docWatch {
  uint64_t w = 0;  // the subscription (sys::FileWatcher)
  // The stamp. The inode tells our own saves (a new file each time) and replaces apart; an
  // outside write within one timestamp tick that keeps the size is still seen by it.
  int64_t at = 0;    // modification time, nanoseconds
  int64_t size = 0;
  uint64_t ino = 0, dev = 0;

  // Takes the stamp from the file; kept as it was when the file cannot be examined.
  void stamp(const std::string& path);
  void take(const struct stat& st);
  // After a deletion: nothing matches until the next stamp.
  void forget() {
    at = size = 0;
    ino = dev = 0;
  }
  bool unchanged(const struct stat& st) const;
};

// A file's content as read for a reload, with what the loader records beside the text.
struct diskText {
  std::string text;  // decoded, line breaks as in the file
  files::fileEncoding enc = files::fileEncoding::UTF8;
  int64_t size = 0;        // the file's size
  bool truncated = false;  // only the document limit's worth was read
};

}  // namespace kestrava::app
