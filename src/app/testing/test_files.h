#pragma once
// Files and commands for the workbench's tests.
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "sys/testing.h"

namespace kestrava::app::testing {

// Writes bytes to p, making its folders first.
inline void writeFile(const std::filesystem::path& p, std::string_view bytes) {
  std::filesystem::create_directories(p.parent_path());
  sys::testing::WriteAll(p.string(), bytes);
}

inline std::string readFile(const std::filesystem::path& p) { return sys::testing::ReadAll(p.string()); }

// What a shell command prints on its standard output.
inline std::string runCommand(const std::string& cmd) {
  std::string out;
  FILE* f = popen(cmd.c_str(), "r");
  if (!f) return out;
  char buf[65536];
  for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
  pclose(f);
  return out;
}

}  // namespace kestrava::app::testing
