#pragma once
// What PHP interpreter discovery needs: the patterns that read a version from a folder
// name and accept a version probe's output, and the cache of versions found.
// Thread contract: the patterns are made once on first use and read-only afterwards;
// the cache takes its own lock, so any thread may use it.
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/regex.h"

namespace kestrava::lsp {

// "php" in any case, an optional "-", "_" or blank, then a version of two to four
// dot-separated numbers (group 1): "php-8.2.12-Win32" gives 8.2.12, "php8" nothing.
const Regex& PhpVersionPattern();

// A probe's output is accepted only when it begins with digits, a dot and digits.
const Regex& VersionOutputPattern();

// Interpreter path to version text, emptied when the interpreter list is refreshed.
class PhpVersionCache {
 public:
  std::optional<std::string> Get(std::string_view path) const;
  void Put(std::string_view path, std::string_view version);
  void Clear();

 private:
  mutable std::mutex mu_;
  std::unordered_map<std::string, std::string> versions_;
};

// The process's one cache.
PhpVersionCache& PhpVersions();

}  // namespace kestrava::lsp
