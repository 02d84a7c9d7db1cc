#pragma once
// The last ten workspace folders, in recent.json in the configuration folder. UI thread.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace kestrava::settings {

struct recentItem {
  std::string Path;  // the folder, cleaned and absolute
  int64_t At = 0;    // when it was last opened, nanoseconds since 1970 UTC

  bool operator==(const recentItem&) const = default;
};

inline constexpr size_t kMaxRecent = 10;

// "recent.json" in the configuration folder; empty without one.
std::string recentPath();

// The list as it is now: only folders that exist, newest first (equal times keep file order),
// at most ten. A missing or unreadable file is an empty list; an undecodable one too, with a
// log line. Read anew on every call.
std::vector<recentItem> loadRecent();

// Writes the list whole; a path that is not valid UTF-8 is left out with a log line.
void saveRecent(const std::vector<recentItem>& items);

// Records a folder as the most recently opened workspace.
void addRecent(std::string_view folder);

// Whether two paths name the same folder: equal once cleaned. Letter case counts, as it
// does on this system's file systems.
bool sameDir(std::string_view a, std::string_view b);

// The file's text: two-space indentation, no line break at the end; "null" for no entries.
std::string encodeRecent(const std::vector<recentItem>& items);
// Entries in file order, unfiltered; member names in any letter case, others ignored.
Result<std::vector<recentItem>> decodeRecent(std::string_view text);

}  // namespace kestrava::settings
