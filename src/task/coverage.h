#pragma once
// Go coverage profiles (go test -coverprofile) read into per-file statement blocks, and
// the failure lines and summary of a coverage run whose tests failed. Pure functions; any
// thread.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace kestrava::task {

struct coverBlock {
  int Start = 0;  // first line, from 1
  int End = 0;    // last line, inclusive
  int64_t Stmts = 0;
  int64_t Count = 0;  // hits
  bool operator==(const coverBlock&) const = default;
};

struct coverFile {
  std::vector<coverBlock> Blocks;  // in profile order
  int64_t Total = 0;               // statements of all blocks
  int64_t Hit = 0;                 // statements of the blocks hit at least once
  double Percent() const { return Total > 0 ? static_cast<double>(Hit) * 100 / static_cast<double>(Total) : 0; }
};

// Keyed by coverKey of the profile's file name.
using coverFiles = std::map<std::string, coverFile>;

// Every block line of a profile; malformed lines are skipped, a block listed twice counts
// twice, and a file name holding ":" splits at its last one.
coverFiles parseCoverProfile(std::string_view text);

// The line of one end of a block's span ("12.5" → 12, "12" → 12).
Result<int> lineOfSpan(std::string_view span);

// The key of a profile's file name. Names stay as written: letter case and "\" are part of a
// name on this system.
std::string coverKey(std::string_view name);

// The last two "/" elements of a key ("p/a.go"); the whole key without a "/".
std::string packageSuffix(std::string_view key);

// The lines of a failed run worth showing (failures, panics, package headers, source
// locations), as they came; at most 200, then a note that the rest was cut.
std::vector<std::string> coverageFailLines(const std::vector<std::string>& lines);

// "1 个包失败 · 2 个用例失败（退出码 1），覆盖率数字仅供参考".
std::string coverageFailSummary(int exitCode, const std::vector<std::string>& lines);

}  // namespace kestrava::task
