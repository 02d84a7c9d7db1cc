#pragma once
// The diff benchmarks' shared pair: the 32 MiB Go corpus and a copy with `hunks` scattered
// lines edited and one run of 200 lines removed from the middle, both also written to a
// temporary folder (removed with the pair); and git's histogram diff of the two files as a
// process, the peer of a comparison.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "bench/corpus.h"

extern char** environ;

namespace kestrava::bench {

struct diffPair {
  std::string a, b;
  std::string pathA, pathB;
  int removedAt = 0;  // the new line where the 200 removed lines stood

  explicit diffPair(int hunks) {
    namespace fs = std::filesystem;
    a = corpus32();
    int lines = 0;
    for (char c : a) lines += c == '\n';
    const int every = lines / hunks;
    size_t at = 0;
    for (int i = 0; at < a.size(); ++i) {
      size_t nl = a.find('\n', at);
      if (nl == std::string::npos) nl = a.size();
      const std::string_view line(a.data() + at, nl - at);
      const bool removed = i >= lines / 2 + 7 && i < lines / 2 + 207;
      if (i == lines / 2 + 7) removedAt = int(std::count(b.begin(), b.end(), '\n'));
      if (!removed) {
        b.append(line);
        if (i % every == every / 2) b += " // edited";
        if (nl < a.size()) b += '\n';
      }
      at = nl + 1;
    }
    const fs::path dir = fs::temp_directory_path() / ("kestrava-diff-pair-" + std::to_string(getpid()));
    fs::create_directories(dir);
    pathA = (dir / "old.go").string();
    pathB = (dir / "new.go").string();
    std::ofstream(pathA, std::ios::binary) << a;
    std::ofstream(pathB, std::ios::binary) << b;
  }
  ~diffPair() {
    std::error_code ec;
    std::filesystem::remove_all(std::filesystem::path(pathA).parent_path(), ec);
  }
  diffPair(const diffPair&) = delete;
  diffPair& operator=(const diffPair&) = delete;
};

// Runs a program with its output dropped; true when it exited with 0 or 1 (diff's "the
// files differ").
inline bool runQuiet(std::vector<std::string> argv) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (auto& s : argv) args.push_back(s.data());
  args.push_back(nullptr);
  pid_t pid;
  const int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) <= 1;
}

// git diff --no-index --histogram of the two files, without the user's configuration.
inline bool gitHistogram(const diffPair& p) {
  setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
  setenv("GIT_CONFIG_GLOBAL", "/dev/null", 1);
  return runQuiet({"git", "--no-pager", "diff", "--no-index", "--histogram", "--no-color", "--no-ext-diff", p.pathA, p.pathB});
}

}  // namespace kestrava::bench
