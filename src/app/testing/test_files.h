#pragma once
// Files and commands for the workbench's tests.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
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

// Sets an environment variable while it lives, then restores it.
class envGuard {
 public:
  envGuard(const char* name, const std::string& value) : name_(name) {
    if (const char* v = std::getenv(name)) old_ = v;
    setenv(name, value.c_str(), 1);
  }
  ~envGuard() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }
  envGuard(const envGuard&) = delete;
  envGuard& operator=(const envGuard&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// A PATH on which no language server (and nothing else) is found, for tests that open
// documents of a language without wanting its server.
inline constexpr const char* kNoServersPath = "/nonexistent/kestrava-no-servers";

}  // namespace kestrava::app::testing
