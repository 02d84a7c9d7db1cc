#pragma once
// The git command line, one run per operation, always as "git -C <folder> ...", started
// without a shell in a session of its own with standard input from /dev/null. Nothing is kept
// between calls; every call blocks until git ends and may run on any thread.
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"

namespace kestrava::git {

struct Info {
  bool OK = false;     // git is there and the folder is inside a work tree
  std::string Branch;  // "HEAD" when detached, empty when it could not be read
  std::map<std::string, std::string> Files;  // absolute path -> status code
  int Dirty = 0;                             // the number of Files
};

struct LogEntry {
  std::string Hash;  // abbreviated
  std::string Author;
  std::string When;  // as git prints a relative date
  std::string Subject;

  bool operator==(const LogEntry&) const = default;
};

// Added and deleted lines of one file; a binary file has 0 and 0.
using LineCount = std::pair<int64_t, int64_t>;
// Keyed by the path relative to the workspace folder, "/" separated.
using LineCounts = std::map<std::string, LineCount>;

// A combined run's text (output and errors, trimmed) and its outcome; the text is there on
// failure too.
struct Outcome {
  std::string Output;
  Result<void> Err;
};

inline constexpr std::chrono::seconds kCombinedDeadline{120};

// True when the folder is non-empty, git is found and says the folder is in a work tree.
bool Available(const std::string& folder);
// Branch and changed files of the workspace folder (only files inside it, also when it lies
// below the top of the repository); OK false and no files for any failure.
Info Load(const std::string& folder);
// Line counts of the work tree against the index; none on failure.
std::optional<LineCounts> Numstat(const std::string& folder);
// "git add -- paths", the paths taken literally; nothing to do for no paths.
Result<void> StagePaths(const std::string& folder, const std::vector<std::string>& paths);
// The file's text at HEAD, or at a revision.
Result<std::string> ShowFile(const std::string& folder, const std::string& file);
Result<std::string> ShowAt(const std::string& folder, const std::string& rev, const std::string& file);
// The newest `count` commits (0 or less: 50) touching the file, or the folder for an empty file.
Result<std::vector<LogEntry>> Log(const std::string& folder, const std::string& file, int count);
// "git commit -m message -- paths": exactly those paths (taken literally), whatever else is staged.
Result<void> Commit(const std::string& folder, const std::string& message, const std::vector<std::string>& paths);
Outcome Pull(const std::string& folder);
// A branch without upstream is pushed again, setting it to the branch of that name on origin.
Outcome Push(const std::string& folder);

// The status code of a porcelain record's two status letters, or "" when it is not counted.
std::string codeFor(char x, char y);
// (code, path) of each counted record of "status --porcelain=v1 -z" output.
std::vector<std::pair<std::string, std::string>> parsePorcelain(std::string_view out);
// "diff --numstat -z" output.
LineCounts parseNumstat(std::string_view out);
// "log" output in the format of Log.
std::vector<LogEntry> parseLog(std::string_view out);

// The plain runner: output only, errors dropped, GIT_OPTIONAL_LOCKS=0; a failure's text is the
// exit status alone.
Result<std::string> run(const std::string& folder, const std::vector<std::string>& args);
// The combined runner: output and errors together, trimmed, killed with its process group at
// the deadline.
Outcome runOut(const std::string& folder, const std::vector<std::string>& args,
               std::chrono::milliseconds deadline = kCombinedDeadline);

// The path of a file relative to the folder ("/" separated), or none when it is not inside.
std::optional<std::string> relativePath(const std::string& folder, const std::string& file);

}  // namespace kestrava::git
