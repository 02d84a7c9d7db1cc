// A debug run against the real dlv on a copy of the Go fixture module.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <mutex>

#include "base/blocking_queue.h"
#include "dap/client.h"
#include "sys/testing.h"
#include "base/test_paths.h"

namespace kestrava::dap {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

// Set before main runs, so that a write to an adapter that has exited fails with an error instead
// of killing the test process.
const bool sigpipeIgnored = (signal(SIGPIPE, SIG_IGN), true);

// The line after `x := 1` in main.go.
constexpr int kBreakLine = 13;

// Filled by the client's event callback and drained by the test. waitFor throws away each event it
// passes over, so waits must follow the order of arrival: waiting for "stopped" first would lose
// "initialized".
struct Events {
  BlockingQueue<std::string> names{1 << 20};
  // Waits for the event `name`, passing over others; false at the time limit.
  bool waitFor(const std::string& name, std::chrono::seconds limit) {
    // One deadline covers the whole wait; events passed over do not extend it.
    auto end = std::chrono::steady_clock::now() + limit;
    while (true) {
      auto e = names.PopUntil(end);
      if (e.status != PopStatus::Value) return false;
      if (*e.value == name) return true;
    }
  }
};

TEST(Dlv, BreakpointStackVariablesEvaluateAndEnd) {
  KESTRAVA_NEED_PROGRAM("dlv");
  KESTRAVA_NEED_PROGRAM("go");
  sys::testing::GoScratch fx(KESTRAVA_SOURCE_DIR + "/src/task/testdata/gomod", KESTRAVA_GOCACHE);
  // dlv builds the program with the go tool in this environment.
  std::vector<std::unique_ptr<sys::testing::ScopedEnv>> env;
  for (const std::string& e : fx.env()) {
    // Splits at the first '=' only, so a value may contain further ones.
    size_t eq = e.find('=');
    env.push_back(std::make_unique<sys::testing::ScopedEnv>(e.substr(0, eq).c_str(), e.substr(eq + 1)));
  }
  // events, mu and console are captured by reference in the callbacks, so they are declared before
  // the client and destroyed after it.
  Events events;
  std::mutex mu;
  std::vector<std::string> console;
  auto started = Client::Start(
      fx.root(), [&](const std::string& name, const std::string&) { events.names.Push(name); }, {},
      [&](Console, const std::string& line) {
        std::lock_guard l(mu);
        console.push_back(line);
      });
  ASSERT_TRUE(started) << started.error().Text();
  Client& c = **started;
  // Kept now because the client is gone by the time the last check needs the pid.
  pid_t adapter = c.AdapterPid();

  ASSERT_TRUE(c.Initialize());
  // dlv sends "initialized" before its launch response; breakpoints need the launched program.
  auto launched = c.LaunchWith(kLaunchTimeout, fx.root(), {}, false, {}, "");
  ASSERT_TRUE(launched) << launched.error().Text();
  ASSERT_TRUE(events.waitFor("initialized", 60s));
  auto bps = c.SetBreakpoints(fx / "main.go", {{kBreakLine, ""}});
  ASSERT_TRUE(bps) << bps.error().Text();
  ASSERT_EQ(bps->size(), 1u);
  EXPECT_TRUE((*bps)[0].Verified) << (*bps)[0].Message;
  EXPECT_EQ((*bps)[0].Line, kBreakLine);
  ASSERT_TRUE(c.ConfigurationDone());
  ASSERT_TRUE(events.waitFor("stopped", 120s));

  auto threads = c.Threads();
  ASSERT_TRUE(threads) << threads.error().Text();
  ASSERT_FALSE(threads->empty());
  std::optional<Frame> top;
  int thread = 0;
  // Other threads may be listed too, so the stopped one is found by its top frame being main.main.
  for (const Thread& t : *threads) {
    auto frames = c.StackTrace(t.ID, 20);
    ASSERT_TRUE(frames) << frames.error().Text();
    if (!frames->empty() && (*frames)[0].Name == "main.main") {
      top = (*frames)[0];
      thread = t.ID;
    }
  }
  ASSERT_TRUE(top);
  // The stop comes before the line runs, and x was assigned on the line above, so x already reads
  // 1 below.
  EXPECT_EQ(top->Line, kBreakLine);
  EXPECT_EQ(top->Source.Path, fx / "main.go");

  auto scopes = c.Scopes(top->ID);
  ASSERT_TRUE(scopes) << scopes.error().Text();
  ASSERT_FALSE(scopes->empty());
  auto vars = c.Variables((*scopes)[0].VariablesReference);
  ASSERT_TRUE(vars) << vars.error().Text();
  bool hasX = false;
  for (const Variable& v : *vars) hasX = hasX || (v.Name == "x" && v.Value == "1" && v.Type == "int");
  EXPECT_TRUE(hasX);
  auto x = c.Evaluate("x", top->ID);
  ASSERT_TRUE(x) << x.error().Text();
  EXPECT_EQ(*x, "1  (int)");
  auto bad = c.Evaluate("nosuchname", top->ID);
  ASSERT_FALSE(bad);
  EXPECT_THAT(bad.error().Text(), HasSubstr("nosuchname"));

  ASSERT_TRUE(c.Continue(thread));
  ASSERT_TRUE(events.waitFor("terminated", 60s));
  // Output comes through its own callback and may trail the "terminated" event, so it is polled
  // for under the lock.
  EXPECT_TRUE(sys::testing::Eventually([&] {
    std::lock_guard l(mu);
    return std::find(console.begin(), console.end(), "hello") != console.end();
  }));
  c.Close();
  started->reset();
  // Signal 0 delivers nothing and only asks whether the pid exists. An exited child still counts
  // until it is reaped, so this checks for both.
  EXPECT_TRUE(sys::testing::Eventually([&] { return kill(adapter, 0) != 0; }));
}

}  // namespace
}  // namespace kestrava::dap
