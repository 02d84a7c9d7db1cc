#include "term/terminal.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "sys/testing.h"

namespace kestrava::term {
namespace {

using sys::testing::Eventually;

bool hasLine(Terminal& t, std::string_view want) {
  const Screen s = t.Snapshot();
  for (int r = 0; r < s.rows; ++r)
    if (s.line(r) == want) return true;
  return false;
}

// What pgrep lists for the session the shell led.
std::string sessionProcesses(pid_t sid) {
  sys::SpawnOptions o;
  o.program = "pgrep";
  o.args = {"-s", std::to_string(sid)};
  o.out = sys::Stdio::Pipe;
  auto r = sys::RunToEnd(o);
  return r ? r->out : "pgrep failed";
}

struct Shell {
  std::shared_ptr<Terminal> t;
  std::shared_ptr<std::atomic<int>> redraws = std::make_shared<std::atomic<int>>(0);
};

Shell startSh(const std::string& dir) {
  Shell s;
  auto t = Terminal::Create({.cmd = {"sh", "-i"}, .dir = dir, .env = {"PS1=$ "}, .rows = 24, .cols = 80},
                            [n = s.redraws] { ++*n; });
  EXPECT_TRUE(t) << t.error().Text();
  if (!t) return s;
  s.t = *t;
  // Input typed before the first prompt would be echoed above it.
  EXPECT_TRUE(Eventually([&] {
    const Screen sc = s.t->Snapshot();
    return sc.line(sc.cursorRow) == "$";
  })) << s.t->Snapshot().text();
  return s;
}

TEST(Terminal, ShellEchoesResizesAndExits) {
  KESTRAVA_NEED_PROGRAM("sh");
  sys::testing::TempDir dir;
  Shell sh = startSh(dir.path());
  ASSERT_TRUE(sh.t);
  Terminal& t = *sh.t;
  t.Text("echo hi\n");
  EXPECT_TRUE(Eventually([&] { return hasLine(t, "hi"); })) << t.Snapshot().text();
  EXPECT_GT(*sh.redraws, 0);

  t.Resize(10, 50);
  EXPECT_EQ(t.Rows(), 10);
  t.Text("stty size; pwd\n");
  EXPECT_TRUE(Eventually([&] { return hasLine(t, "10 50"); })) << t.Snapshot().text();
  EXPECT_TRUE(Eventually([&] { return hasLine(t, dir.path()); })) << t.Snapshot().text();

  EXPECT_FALSE(t.Exited());
  t.Text("echo bye; exit\n");
  EXPECT_TRUE(Eventually([&] { return t.Exited(); }));
  EXPECT_TRUE(hasLine(t, "bye"));  // the output up to the end is there
  EXPECT_TRUE(Eventually([&] { return t.Finished(); }));
  EXPECT_FALSE(std::filesystem::exists("/proc/" + std::to_string(t.Pid())));  // reaped: no zombie
}

TEST(Terminal, RedrawRequestsAreCoalesced) {
  KESTRAVA_NEED_PROGRAM("seq");
  sys::testing::TempDir dir;
  Shell sh = startSh(dir.path());
  ASSERT_TRUE(sh.t);
  Terminal& t = *sh.t;
  // A paint allows one request. The prompt may still have been arriving after the paint
  // that found it (under the thread sanitizer it came in pieces), so paint once more.
  t.Snapshot();
  const int before = *sh.redraws;
  t.Text("seq 1 20000\n");
  ASSERT_TRUE(Eventually([&] { return *sh.redraws > before; }));
  // Nothing painted meanwhile: one request however much arrives. Waiting for the first
  // request, not for a fixed time, keeps this true on a slow or loaded machine.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(*sh.redraws, before + 1);
  t.Snapshot();
  // Typed only after the paint, so its echo is output that must ask again. Typed while seq
  // may still be writing, the command is echoed among its lines and the answer follows the
  // next prompt ("$ done"), so the quotes keep the echo from reading as the answer.
  t.Text("echo do''ne\n");
  EXPECT_TRUE(Eventually([&] { return *sh.redraws == before + 2; }));
  EXPECT_TRUE(Eventually([&] { return hasLine(t, "done") || hasLine(t, "$ done"); })) << t.Snapshot().text();
  t.Close();
  EXPECT_TRUE(Eventually([&] { return t.Finished(); }));
}

TEST(Terminal, CloseLeavesNothingOfTheSession) {
  KESTRAVA_NEED_PROGRAM("pgrep");
  KESTRAVA_NEED_PROGRAM("sleep");
  sys::testing::TempDir dir;
  Shell sh = startSh(dir.path());
  ASSERT_TRUE(sh.t);
  Terminal& t = *sh.t;
  // A background job in a group of its own and a foreground one.
  t.Text("sleep 1000 & echo started\n");
  ASSERT_TRUE(Eventually([&] { return hasLine(t, "started"); })) << t.Snapshot().text();
  t.Text("sleep 1001\n");
  ASSERT_TRUE(Eventually([&] { return sessionProcesses(t.Pid()).find('\n') != sessionProcesses(t.Pid()).rfind('\n'); }))
      << sessionProcesses(t.Pid());
  const pid_t sid = t.Pid();
  const int redraws = *sh.redraws;
  t.Close();
  EXPECT_TRUE(Eventually([&] { return t.Finished(); }));
  EXPECT_TRUE(Eventually([&] { return sessionProcesses(sid).empty(); })) << sessionProcesses(sid);
  EXPECT_FALSE(std::filesystem::exists("/proc/" + std::to_string(sid)));
  EXPECT_EQ(*sh.redraws, redraws);  // no callback after Close
}

TEST(Terminal, StartFailureIsAnError) {
  TerminalOptions o;
  o.cmd = {"kestrava-no-such-shell"};
  auto t = Terminal::Create(o, [] {});
  ASSERT_FALSE(t);
  EXPECT_NE(t.error().Text().find("not found"), std::string::npos);
}

}  // namespace
}  // namespace kestrava::term
