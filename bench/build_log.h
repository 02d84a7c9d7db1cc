#pragma once
// A generated 100 MB build log (compiler locations, test verdicts and long lines, as a large
// go build and test print them), written once per process to the temporary folder, and the
// CPU seconds of the process and its reaped children; cat of it into a pipe as the plain peer.
#include <sys/resource.h>

#include <cstdlib>
#include <cstring>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "sys/process.h"

namespace kestrava::bench {

inline constexpr size_t kLogBytes = 100u << 20;

inline const std::string& buildLog() {
  static std::string path = [] {
    std::string p = (std::filesystem::temp_directory_path() / "kestrava-task-bench.log").string();
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    std::mt19937 rng(7101);
    size_t written = 0;
    std::string line;
    while (written < kLogBytes) {
      switch (rng() % 8) {
        case 0:
          line = "ok  \texample.org/kfix/app/pkg" + std::to_string(rng() % 500) + "\t0." + std::to_string(rng() % 999) + "s";
          break;
        case 1:
          line = "--- FAIL: TestCase" + std::to_string(rng() % 1000) + " (0.00s)";
          break;
        case 2:
          line = "FAIL\texample.org/kfix/app/pkg" + std::to_string(rng() % 500) + "\t0.101s";
          break;
        case 3:
          line = std::string(200 + rng() % 1848, 'x');  // a long line, up to 2 KB
          break;
        default:
          line = "./internal/pkg" + std::to_string(rng() % 300) + "/file" + std::to_string(rng() % 40) + ".go:" +
                 std::to_string(1 + rng() % 2000) + ":" + std::to_string(1 + rng() % 80) +
                 ": undefined: someIdentifier" + std::to_string(rng() % 100);
      }
      line += '\n';
      f << line;
      written += line.size();
    }
    return p;
  }();
  return path;
}

// The plain peer: cat of the file into a pipe, its lines counted as they come.
inline long catLines(const std::string& path) {
  sys::SpawnOptions o;
  o.program = "cat";
  o.args = {path};
  o.out = sys::Stdio::Pipe;
  auto p = sys::Process::Spawn(o);
  if (!p) std::abort();
  sys::Fd out = (*p)->TakeStdout();
  static char buf[65536];
  long n = 0;
  for (;;) {
    auto got = sys::ReadSome(out.Get(), buf, sizeof buf);
    if (!got || *got == 0) break;
    const char* at = buf;
    const char* end = buf + *got;
    while (const void* nl = memchr(at, '\n', size_t(end - at))) {
      ++n;
      at = static_cast<const char*>(nl) + 1;
    }
  }
  (*p)->Reap();
  return n;
}

inline double cpuSeconds() {
  double s = 0;
  for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
    rusage u{};
    getrusage(who, &u);
    s += double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
  }
  return s;
}

}  // namespace kestrava::bench
