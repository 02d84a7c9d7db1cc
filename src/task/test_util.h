#pragma once
// Helpers for the tests of tasks and of the programs they start: a scratch copy of the Go
// fixture module, the go tool's scratch environment, draining a task, polling a condition.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "sys/process.h"
#include "sys/testing.h"
#include "task/task.h"

namespace kestrava::task::testing {

using namespace std::chrono_literals;

// A scratch folder holding a copy of testdata/gomod in "work" (so the folder's name never
// equals the module path's last element) and empty GOPATH and HOME folders.
class GoFixture {
 public:
  GoFixture() {
    namespace fs = std::filesystem;
    fs::copy(std::string(KESTRAVA_TESTDATA) + "/gomod", root(), fs::copy_options::recursive);
    fs::create_directories(tmp_ / "gopath");
    fs::create_directories(tmp_ / "home");
  }
  // The module's root folder.
  std::string root() const { return tmp_ / "work"; }
  // The go tool's environment: nothing fetched, nothing written outside the scratch folder
  // but the build cache, which the whole test run shares (the standard library compiles once).
  std::vector<std::string> env() const {
    return {"GOPATH=" + tmp_ / "gopath", "HOME=" + tmp_ / "home", "GOPROXY=off", "GOFLAGS=",
            "GOCACHE=" KESTRAVA_GOCACHE};
  }
  std::string operator/(std::string_view name) const { return root() + "/" + std::string(name); }

 private:
  sys::testing::TempDir tmp_;
};

// Skips the test when a peer program is missing (scripts/setup installs them all).
#define KFIX_NEED(program)                                                      \
  do {                                                                          \
    if (!kestrava::sys::LookPath(program)) GTEST_SKIP() << program " is not on PATH"; \
  } while (0)

// Every line until Lines closes.
inline std::vector<std::string> drain(Task& t) {
  std::vector<std::string> out;
  while (auto l = t.Lines.Pop()) out.push_back(std::move(*l));
  return out;
}

// Polls cond until it holds; the deadline only guards against a hang.
template <class F>
bool eventually(F cond, std::chrono::steady_clock::duration limit = 60s) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!cond()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// Whether any process is left in the group (asked of pgrep, the peer).
inline bool groupAlive(long pgid) {
  sys::SpawnOptions o;
  o.program = "pgrep";
  o.args = {"-g", std::to_string(pgid)};
  o.out = sys::Stdio::Pipe;
  auto r = sys::RunToEnd(o, 20s);
  return r && r->exit.code == 0;
}

}  // namespace kestrava::task::testing
