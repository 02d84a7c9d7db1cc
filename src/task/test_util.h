#pragma once
// Helpers for the tests of tasks and of the programs they start: a scratch copy of the Go
// fixture module, draining a task, asking pgrep about a process group.
#include <string>
#include <vector>

#include "sys/process.h"
#include "sys/testing.h"
#include "task/task.h"
#include "base/test_paths.h"

namespace kestrava::task::testing {

using namespace std::chrono_literals;

// A scratch copy of the fixture module testdata/gomod.
class GoFixture : public sys::testing::GoScratch {
 public:
  GoFixture() : GoScratch(std::string(KESTRAVA_TESTDATA) + "/gomod", KESTRAVA_GOCACHE) {}
};

// Every line until Lines closes.
inline std::vector<std::string> drain(Task& t) {
  std::vector<std::string> out;
  while (auto l = t.Lines.Pop()) out.push_back(std::move(*l));
  return out;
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
