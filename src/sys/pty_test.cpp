#include "sys/pty.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <string>

#include "sys/testing.h"

namespace kestrava::sys {
namespace {

// Reads the master side until its output holds want; false when a time limit passes first.
bool readUntil(Pty& p, std::string& seen, std::string_view want) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (seen.find(want) == std::string::npos) {
    if (std::chrono::steady_clock::now() > end) return false;
    pollfd fd{p.Master(), POLLIN, 0};
    if (poll(&fd, 1, 100) <= 0) continue;
    char buf[4096];
    auto n = p.Read(buf, sizeof buf);
    if (!n || *n == 0) return false;
    seen.append(buf, *n);
  }
  return true;
}

TEST(Pty, ShellSeesItsFolderTerminalTypeAndSize) {
  KESTRAVA_NEED_PROGRAM("sh");
  testing::TempDir dir;
  auto p = Pty::Start({.cmd = {"sh", "-i"}, .dir = dir.path(), .env = {"PS1=$ "}, .rows = 24, .cols = 80});
  ASSERT_TRUE(p) << p.error().Text();
  std::string seen;
  ASSERT_TRUE((*p)->Write("stty size; pwd; echo \"t=$TERM\"\n"));
  EXPECT_TRUE(readUntil(**p, seen, "24 80")) << seen;
  EXPECT_TRUE(readUntil(**p, seen, dir.path())) << seen;
  EXPECT_TRUE(readUntil(**p, seen, "t=xterm-256color")) << seen;

  ASSERT_TRUE((*p)->Resize(31, 101));
  ASSERT_TRUE((*p)->Write("stty size\n"));
  EXPECT_TRUE(readUntil(**p, seen, "31 101")) << seen;

  ASSERT_TRUE((*p)->Write("exit 3\n"));
  EXPECT_EQ((*p)->Child().WaitExit().code, 3);
  (*p)->Child().Reap();
}

TEST(Pty, StartFailures) {
  testing::TempDir dir;
  struct Case {
    const char* name;
    std::vector<std::string> cmd;
    std::string dir;
    std::string_view text;
  } cases[] = {
      {"no program", {}, "", "no program"},
      {"not on PATH", {"kestrava-no-such-shell"}, "", "executable file not found"},
      {"missing folder", {"sh"}, dir / "gone", "chdir"},
  };
  for (const Case& c : cases) {
    PtyOptions o;
    o.cmd = c.cmd;
    o.dir = c.dir;
    auto p = Pty::Start(o);
    ASSERT_FALSE(p) << c.name;
    EXPECT_NE(p.error().Text().find(c.text), std::string::npos) << c.name << ": " << p.error().Text();
  }
}

}  // namespace
}  // namespace kestrava::sys
