#include "sys/process.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>

#include "sys/files.h"
#include "sys/testing.h"

namespace kestrava::sys {
namespace {

using namespace std::chrono_literals;
using testing::ReadAll;
using testing::ScopedEnv;
using testing::TempDir;
using ::testing::HasSubstr;

// A write to a child whose input is closed must be an EPIPE error, as in the program.
const bool sigpipeIgnored = (signal(SIGPIPE, SIG_IGN), true);

// Started again as a stand-in program by KilledProgram.ChildGroupsEnd: it starts a shell that
// prints nothing and waits for a child of its own, writes their numbers to the file named by
// the variable, and waits to be killed.
const bool standIn = [] {
  const char* file = getenv("KFIX_KILLED_PROGRAM");
  if (!file) return false;
  const std::string f = file;
  SpawnOptions o;
  o.program = "sh";
  o.args = {"-c", "sleep 1000 & echo $$ $! > '" + f + ".tmp' && mv '" + f + ".tmp' '" + f + "'; wait"};
  auto p = Process::Spawn(o);
  if (!p) _exit(2);
  for (;;) pause();
}();

SpawnOptions shell(std::string script) {
  SpawnOptions o;
  o.program = "sh";
  o.args = {"-c", std::move(script)};
  return o;
}

std::string readToEnd(Fd& fd) {
  std::string out;
  char buf[4096];
  while (true) {
    auto n = ReadSome(fd.Get(), buf, sizeof buf);
    if (!n || *n == 0) return out;
    out.append(buf, *n);
  }
}

int openDescriptors() {
  int n = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

void makeExecutable(const std::string& path, mode_t mode = 0755) {
  testing::WriteAll(path, "#!/bin/sh\necho ran\n");
  chmod(path.c_str(), mode);
}

TEST(LookPath, SearchesOnlyAbsolutePathFoldersForExecutableFiles) {
  TempDir tmp;
  std::filesystem::create_directories(tmp / "bin");
  std::filesystem::create_directories(tmp / "rel");
  std::filesystem::create_directories(tmp / "bin/kfix-dir");
  makeExecutable(tmp / "kfix-here");         // in the current folder only
  makeExecutable(tmp / "rel/kfix-rel");      // in a relative PATH folder only
  makeExecutable(tmp / "bin/kfix-plain", 0644);  // not executable
  makeExecutable(tmp / "bin/kfix-tool");
  std::string oldDir = std::filesystem::current_path();
  ASSERT_EQ(chdir(tmp.path().c_str()), 0);
  ScopedEnv path("PATH", ":.:rel:" + tmp / "bin" + "/");
  struct Case {
    std::string name;
    std::string want;  // empty: not found
  } cases[] = {
      {"kfix-tool", tmp / "bin/kfix-tool"},
      {"kfix-here", ""},
      {"kfix-rel", ""},
      {"kfix-plain", ""},
      {"kfix-dir", ""},
      {"", ""},
      {"./kfix-here", "./kfix-here"},  // a path is taken as it is
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = LookPath(c.name);
    if (c.want.empty()) {
      ASSERT_FALSE(got);
      EXPECT_TRUE(got.error().Is(kNotFound));
      EXPECT_EQ(got.error().Text(), "exec: \"" + c.name + "\": executable file not found in $PATH");
    } else {
      ASSERT_TRUE(got) << got.error().Text();
      EXPECT_EQ(*got, c.want);
    }
  }
  ASSERT_EQ(chdir(oldDir.c_str()), 0);
}

TEST(Spawn, ProgramNotOnPathOrMissingFolderLeaksNothing) {
  int before = openDescriptors();
  SpawnOptions o = shell("true");
  o.program = "kfix-no-such-program";
  o.out = Stdio::Pipe;
  auto p = Process::Spawn(o);
  ASSERT_FALSE(p);
  EXPECT_TRUE(p.error().Is(kNotFound));

  o = shell("true");
  o.dir = "/nonexistent/kfix";
  o.in = o.out = o.err = Stdio::Pipe;
  p = Process::Spawn(o);
  ASSERT_FALSE(p);
  EXPECT_EQ(p.error().Text(), "chdir /nonexistent/kfix: no such file or directory");
  EXPECT_EQ(openDescriptors(), before);
}

TEST(Spawn, ThreeSeparatePipes) {
  SpawnOptions o = shell("read l; echo \"out:$l\"; echo \"err:$l\" >&2; read m || echo eof >&2");
  o.in = o.out = o.err = Stdio::Pipe;
  auto p = Process::Spawn(o);
  ASSERT_TRUE(p) << p.error().Text();
  Fd in = (*p)->TakeStdin(), out = (*p)->TakeStdout(), err = (*p)->TakeStderr();
  ASSERT_TRUE(in && out && err);
  ASSERT_TRUE(WriteAll(in.Get(), "hi\n"));
  in.Reset();
  EXPECT_EQ(readToEnd(out), "out:hi\n");
  EXPECT_EQ(readToEnd(err), "err:hi\neof\n");
  EXPECT_EQ((*p)->WaitExit().code, 0);
}

TEST(Spawn, WritingToAChildThatClosedItsInputIsAnError) {
  SpawnOptions o = shell("exec 0<&-; sleep 0.2");
  o.in = Stdio::Pipe;
  auto p = Process::Spawn(o);
  ASSERT_TRUE(p) << p.error().Text();
  Fd in = (*p)->TakeStdin();
  Result<void> w = Ok();
  for (int i = 0; i < 200 && w; ++i) {
    w = WriteAll(in.Get(), std::string(65536, 'x'));
    if (w) std::this_thread::sleep_for(5ms);
  }
  ASSERT_FALSE(w);
  EXPECT_THAT(w.error().Text(), HasSubstr("broken pipe"));
}

TEST(Spawn, ChildLeadsItsOwnSessionWithOnlyTheStandardDescriptors) {
  // A descriptor opened without close-on-exec must not reach the child either.
  Fd leaky(open("/dev/null", O_RDONLY));
  ASSERT_TRUE(leaky);
  // The shell reads its own signal state with builtins: a forked reader could look while the shell
  // still blocks every signal around its fork.
  SpawnOptions o = shell(
      "ls /proc/$$/fd; cat /proc/$$/stat;"
      " while read k v; do case $k in SigBlk:|SigIgn:) echo \"$k $v\";; esac; done < /proc/$$/status; cat");
  o.out = Stdio::Pipe;
  o.err = Stdio::Output;
  auto p = Process::Spawn(o);
  ASSERT_TRUE(p) << p.error().Text();
  Fd out = (*p)->TakeStdout();
  std::istringstream lines(readToEnd(out));
  std::string fds, l, stat;
  for (int i = 0; i < 3 && std::getline(lines, l); ++i) fds += l + " ";
  EXPECT_EQ(fds, "0 1 2 ");
  std::getline(lines, stat);
  // pid (comm) state ppid pgrp session tty_nr ...
  std::istringstream f(stat.substr(stat.rfind(')') + 2));
  std::string state;
  long ppid, pgrp, session, tty;
  f >> state >> ppid >> pgrp >> session >> tty;
  EXPECT_EQ(pgrp, (*p)->Pid());
  EXPECT_EQ(session, (*p)->Pid());
  EXPECT_EQ(tty, 0);
  // The program's ignored SIGPIPE is back to its default in the child; nothing blocked.
  std::string blocked, ignored;
  lines >> l >> blocked >> l >> ignored;
  EXPECT_EQ(std::stoull(blocked, nullptr, 16), 0u);
  EXPECT_EQ(std::stoull(ignored, nullptr, 16) & (1ull << (SIGPIPE - 1)), 0u) << ignored;
  EXPECT_EQ((*p)->WaitExit().code, 0);  // cat read the end of the null device
}

TEST(Spawn, FolderAndEnvironment) {
  TempDir tmp;
  SpawnOptions o = shell("pwd; echo \"[$KFIX_A][$KFIX_B]\"");
  o.out = Stdio::Pipe;
  o.dir = tmp.path();
  ScopedEnv a("KFIX_A", "inherited");
  struct Case {
    std::optional<std::vector<std::string>> env;
    std::string want;
  } cases[] = {
      {std::nullopt, "[inherited][]"},
      {std::vector<std::string>{"KFIX_B=given", "PATH=/usr/bin:/bin"}, "[][given]"},
  };
  for (const Case& c : cases) {
    o.env = c.env;
    auto r = RunToEnd(o);
    ASSERT_TRUE(r) << r.error().Text();
    EXPECT_EQ(r->out, std::filesystem::canonical(tmp.path()).string() + "\n" + c.want + "\n");
  }
}

TEST(Process, ExitStatesReadAsTheGoToolPrintsThem) {
  struct Case {
    const char* script;
    int code, signal;
    const char* text;
  } cases[] = {
      {"exit 0", 0, 0, "exit status 0"},
      {"exit 3", 3, 0, "exit status 3"},
      {"kill -9 $$", -1, SIGKILL, "signal: killed"},
      {"kill -TERM $$", -1, SIGTERM, "signal: terminated"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    auto p = Process::Spawn(shell(c.script));
    ASSERT_TRUE(p);
    ExitState e = (*p)->WaitExit();
    EXPECT_EQ(e.code, c.code);
    EXPECT_EQ(e.signal, c.signal);
    EXPECT_EQ(e.Text(), c.text);
    EXPECT_EQ((*p)->Exit()->code, c.code);
  }
}

TEST(Process, GroupIsSignalledUntilReapedAndNeverAfter) {
  TempDir tmp;
  // The child ends at once; its background grandchild stays in the group.
  SpawnOptions o = shell("sleep 100 & echo $! > '" + tmp / "pid" + "'");
  auto started = Process::Spawn(o);
  ASSERT_TRUE(started);
  Process& p = **started;
  EXPECT_EQ(p.WaitExit().code, 0);
  pid_t grandchild = std::stoi(ReadAll(tmp / "pid"));
  EXPECT_EQ(kill(grandchild, 0), 0);
  EXPECT_TRUE(p.KillGroup());  // the leader is ended but not reaped: the group still reachable
  auto end = std::chrono::steady_clock::now() + 20s;
  while (kill(grandchild, 0) == 0 && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(5ms);
  EXPECT_NE(kill(grandchild, 0), 0);
  p.Reap();
  EXPECT_EQ(kill(p.Pid(), 0), -1);  // gone from the process table
  EXPECT_FALSE(p.KillGroup());
  EXPECT_FALSE(p.SignalGroup(SIGTERM));
}

// A process that has ended, collected or waiting for it as a zombie.
bool gone(pid_t pid) {
  auto stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) return true;
  const size_t close = stat->rfind(')');
  return close != std::string::npos && close + 2 < stat->size() && (*stat)[close + 2] == 'Z';
}

TEST(KilledProgram, ChildGroupsEnd) {
  TempDir tmp;
  ScopedEnv mark("KFIX_KILLED_PROGRAM", tmp / "pids");
  SpawnOptions o;
  o.program = "/proc/self/exe";
  auto program = Process::Spawn(o);
  ASSERT_TRUE(program) << program.error().Text();
  ASSERT_TRUE(testing::Eventually([&] { return std::filesystem::exists(tmp / "pids"); }, 20s));
  std::istringstream pids(ReadAll(tmp / "pids"));
  pid_t shellPid = 0, sleepPid = 0;
  pids >> shellPid >> sleepPid;
  ASSERT_GT(sleepPid, 0);
  kill((*program)->Pid(), SIGKILL);
  (*program)->Reap();
  EXPECT_TRUE(testing::Eventually([&] { return gone(shellPid) && gone(sleepPid); }, 10s));
  for (pid_t p : {shellPid, sleepPid})
    if (!gone(p)) kill(p, SIGKILL);
}

TEST(Run, CollectsStreamsApartOrTogether) {
  SpawnOptions o = shell("echo one; echo two >&2; echo three; exit 2");
  o.out = Stdio::Pipe;
  o.err = Stdio::Pipe;
  auto r = RunToEnd(o);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->out, "one\nthree\n");
  EXPECT_EQ(r->err, "two\n");
  EXPECT_EQ(r->exit.Text(), "exit status 2");
  EXPECT_FALSE(r->timedOut);

  o.err = Stdio::Output;
  r = RunToEnd(o);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->out, "one\ntwo\nthree\n");
  EXPECT_EQ(r->err, "");

  o.err = Stdio::Null;
  o.in = Stdio::Pipe;  // closed at once: cat ends
  o.args = {"-c", "cat; echo done"};
  r = RunToEnd(o, 20s);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->out, "done\n");

  o.program = "kfix-no-such-program";
  r = RunToEnd(o);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().Is(kNotFound));
}

TEST(Run, TimeLimitKillsTheGroupWithOrWithoutPipes) {
  for (Stdio out : {Stdio::Pipe, Stdio::Null}) {
    SpawnOptions o = shell("echo started; sleep 100 & sleep 100; echo never");
    o.out = out;
    // Long enough for the shell to start and print on a loaded machine; it never ends by itself.
    auto r = RunToEnd(o, 5s);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->timedOut);
    EXPECT_EQ(r->exit.signal, SIGKILL);
    EXPECT_EQ(r->out, out == Stdio::Pipe ? "started\n" : "");
  }
}

}  // namespace
}  // namespace kestrava::sys
