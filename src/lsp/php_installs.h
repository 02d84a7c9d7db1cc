#pragma once
// The PHP interpreters installed on this machine: found on PATH and in the usual install
// folders, each with its version, read from a folder name or asked of the interpreter.
// Thread contract: any thread; the list and the versions are process-wide caches, each
// under its own lock, emptied by refreshPHPInstalls. No lock is held while an interpreter
// runs.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrava::lsp {

struct phpInstall {
  std::string Exe;      // full path of the interpreter
  std::string Version;  // may be empty
  // The text of the settings drop-down: the version (or the holding folder's name), two
  // blanks, the holding folder (its last 44 bytes after "…" when longer).
  std::string label() const;
  bool operator==(const phpInstall&) const = default;
};

// The discovered interpreters, scanned on first use and then served from the cache.
std::vector<phpInstall> phpInstalls();
// Empties the list and the version cache.
void refreshPHPInstalls();
// Raised by every refresh: views that keep what they drew from the list know when to redo it.
uint64_t phpInstallsGeneration();
// Replaces the roots phpInstalls scans (tests); none restores phpRoots. Empties the list.
void setPHPRoots(std::optional<std::vector<std::string>> roots);

// The search roots: the folder of php on PATH, its parent when that folder is versioned, then
// the system's usual folders and ~/.phpenv/versions.
std::vector<std::string> phpRoots();
// Every interpreter under the roots, each file once (by its real path), highest version first.
std::vector<phpInstall> scanPHPInstalls(const std::vector<std::string>& roots);
// The candidates of one root: root/php, root/php<version>, then sub/php and sub/bin/php of
// each sub-folder in name order. Only executable regular files count.
std::vector<phpInstall> scanPHPDir(const std::string& root);
// The folder's parent when the folder's own name carries a version, else "".
std::string phpRootOf(const std::string& folder);

// The version of the interpreter at path: from its folder's name, else asked of it; cached.
std::string phpVersionOf(const std::string& path);
// The version the pattern finds in a name, or "".
std::string phpVersionFromName(std::string_view name);
// Runs `path -r "echo PHP_VERSION;"` for at most 5 s; "" on any failure or odd output.
std::string askPHPVersion(const std::string& path);
// Whether version a is lower than b, comparing the dot-separated numbers.
bool versionLess(std::string_view a, std::string_view b);

}  // namespace kestrava::lsp
