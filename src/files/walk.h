#pragma once
// The workspace walk: the files of a folder tree as root-relative paths, leaving out
// tool folders, build outputs and what the root's ignore rules ignore.
#include <cstddef>
#include <stop_token>
#include <string>
#include <vector>

#include "files/ignore.h"

namespace kestrava::files {

// The index keeps one path past this many, so a full list is known to be truncated.
inline constexpr size_t IndexFileLimit = 20000;

struct walkResult {
  std::vector<std::string> files;  // in walk order (folders and files by name)
  bool truncated = false;          // stopped because the list grew past the limit
};

// Walks root recursively. Folders named like tool or build folders and ignored
// folders are skipped whole; links to folders are never followed (a committed link
// could lead out of the workspace or into a loop) and only regular files, or links
// to them, are listed. Unreadable folders and vanished entries are passed over.
// Right after a file is appended, a list of more than `limit` paths ends the walk.
// A stop request ends it early with what it has.
walkResult walkWorkspace(const std::string& root, const ignoreSet& rules, size_t limit, std::stop_token stop);

// The names the walk skips regardless of the ignore rules.
bool skippedFolder(std::string_view name);
bool skippedFile(std::string_view name);

}  // namespace kestrava::files
