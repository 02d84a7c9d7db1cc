// Nothing the workbench starts outlives it: a workbench with gopls, a terminal's shell, a
// debug session paused under dlv and a task that prints nothing (go run of a quiet server,
// which never writes to the pipe it would find closed) is killed with SIGKILL, and every
// process below it ends.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <set>

#include "base/test_paths.h"
#include "sys/files.h"
#include "sys/line_reader.h"
#include "sys/path.h"
#include "sys/process.h"
#include "sys/testing.h"

namespace kestrava::app {
namespace {

using namespace std::chrono_literals;

// Every process below pid.
std::set<pid_t> descendants(pid_t pid) {
  std::set<pid_t> out;
  std::vector<pid_t> todo{pid};
  while (!todo.empty()) {
    const pid_t p = todo.back();
    todo.pop_back();
    for (pid_t c : sys::ChildrenOf(p))
      if (out.insert(c).second) todo.push_back(c);
  }
  return out;
}

// A process that has ended and was collected by init, or waits for it as a zombie.
bool gone(pid_t pid) {
  auto stat = sys::ReadFile("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) return true;
  const size_t close = stat->rfind(')');
  return close != std::string::npos && close + 2 < stat->size() && (*stat)[close + 2] == 'Z';
}

TEST(KilledWorkbench, EveryChildEnds) {
  KESTRAVA_NEED_PROGRAM("dlv");
  KESTRAVA_NEED_PROGRAM("go");
  KESTRAVA_NEED_PROGRAM("gopls");
  sys::testing::GoScratch fx(std::string(KESTRAVA_TESTDATA) + "/gomod", KESTRAVA_GOCACHE);
  // dlv builds the program with the go tool in this environment.
  std::vector<std::unique_ptr<sys::testing::ScopedEnv>> env;
  for (const std::string& e : fx.env()) {
    const size_t eq = e.find('=');
    env.push_back(std::make_unique<sys::testing::ScopedEnv>(e.substr(0, eq).c_str(), e.substr(eq + 1)));
  }
  sys::SpawnOptions so;
  so.program = KESTRAVA_KILL_PROBE;
  so.args = {"children", fx.root()};
  so.out = sys::Stdio::Pipe;
  auto probe = sys::Process::Spawn(so);
  ASSERT_TRUE(probe) << probe.error().Text();
  auto lines = sys::LineReader::Make((*probe)->TakeStdout(), 4096);
  ASSERT_TRUE(lines);
  // The probe gives up by itself (its output ends) when the children are not up in 3 minutes.
  bool ready = false;
  (*lines)->Run([&](std::string_view l) { return !(ready = l == "ready"); }, [] { return true; });
  ASSERT_TRUE(ready) << "the workbench did not get its children up";
  const std::set<pid_t> kids = descendants((*probe)->Pid());
  // gopls, the shell, dlv and the program it debugs, go and the server it built at least.
  EXPECT_GE(kids.size(), 6u);
  EXPECT_TRUE(std::any_of(kids.begin(), kids.end(), [](pid_t k) { return sys::BaseName(sys::ExecutableOf(k)) == "quietserver"; }));

  kill((*probe)->Pid(), SIGKILL);
  (*probe)->Reap();
  EXPECT_TRUE(sys::testing::Eventually([&] {
    for (pid_t k : kids)
      if (!gone(k)) return false;
    return true;
  }, 10s));
  for (pid_t k : kids)
    if (!gone(k)) {
      ADD_FAILURE() << "still running: " << sys::ExecutableOf(k);
      kill(k, SIGKILL);
    }
}

}  // namespace
}  // namespace kestrava::app
