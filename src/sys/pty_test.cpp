#include "sys/pty.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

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

// Descriptors the program holds without close-on-exec (as a library may open them) stay out
// of the terminal's shell: it sees its terminal as 0, 1 and 2, and nothing else.
TEST(Pty, ShellHoldsOnlyItsTerminal) {
  KESTRAVA_NEED_PROGRAM("sh");
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  Fd in(pipeEnds[0]), out(pipeEnds[1]);
  Fd sock(socket(AF_UNIX, SOCK_STREAM, 0));
  Fd file(open("/dev/null", O_RDONLY));
  ASSERT_TRUE(sock && file);
  // Listed by ls itself: a command substitution would add its own pipe to the shell's list.
  auto p = Pty::Start({.cmd = {"sh", "-c", "echo fds; ls -m /proc/$$/fd; echo end"}, .rows = 24, .cols = 80});
  ASSERT_TRUE(p) << p.error().Text();
  std::string seen;
  EXPECT_TRUE(readUntil(**p, seen, "\nend")) << seen;
  EXPECT_NE(seen.find("fds\r\n0, 1, 2\r\nend"), std::string::npos) << seen;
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
