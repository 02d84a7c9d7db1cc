/*
 * Drives tasks with real child processes, mostly short sh scripts, through line splitting,
 * environment merging, failed starts, stopping and destruction. Where a whole process group must
 * be gone, the child first prints the group's number and the test then polls until that group is
 * dead. Tests read the output to its end before they call Wait, because a reader blocked on a full
 * queue would keep Wait from returning.
 */
#include "task/task.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>

#include "task/test_util.h"

namespace kestrava::task {
namespace {

using namespace std::chrono_literals;
using testing::drain;
using testing::GoFixture;
using testing::groupAlive;

// A write to a child whose input is closed must be an EPIPE error, as in the program.
const bool sigpipeIgnored = (signal(SIGPIPE, SIG_IGN), true);

// A failed start is recorded here and gives null, so callers check the pointer before they use it.
std::shared_ptr<Task> startSh(const std::string& script, const std::string& dir = "") {
  auto t = StartWith(dir, {}, "sh", {"-c", script});
  EXPECT_TRUE(t) << t.error().Text();
  return t ? *t : nullptr;
}

// The count includes the descriptor held by the iteration itself, so only the difference between
// two calls means anything.
int openDescriptors() {
  int n = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

// Texts handed back are filled again by the reader: whatever room a text had before, each
// line arrives whole and alone, longer and shorter than the one the text held.
TEST(Task, RecycledTextsCarryTheNextLinesExactly) {
  // Widths run from 1 to 289 and fall back to 1 every 97 lines, so texts that held long lines are
  // soon filled with short ones.
  auto t = startSh("i=0; while [ $i -lt 3000 ]; do printf '%0*d\\n' $((i % 97 * 3 + 1)) $i; i=$((i+1)); done");
  ASSERT_TRUE(t);
  std::vector<std::string> taken;
  int n = 0;
  while (auto l = t->Lines.Pop()) {
    const std::string want = std::to_string(n);
    const size_t width = size_t(n % 97 * 3 + 1);
    ASSERT_EQ(*l, std::string(width > want.size() ? width - want.size() : 0, '0') + want) << "line " << n;
    taken.push_back(std::move(*l));
    if (++n % 10 == 0) t->Recycle(taken);
    // Recycle must leave the vector empty after every tenth line; in between it holds up to nine
    // texts.
    EXPECT_TRUE(taken.empty() || n % 10);
  }
  EXPECT_EQ(n, 3000);
}

// A final line feed ends the last line and does not begin another: the four line feeds of the
// second row give four lines, not five.
TEST(Task, ScansLinesAsWritten) {
  struct Case {
    const char* name;
    const char* script;
    std::vector<std::string> want;
  } cases[] = {
      {"CR LF, then a last line without an ending", "printf 'a\\r\\nb'", {"a", "b"}},
      {"empty lines", "printf '\\n\\nx\\n\\n'", {"", "", "x", ""}},
      {"a lone CR inside a line is kept", "printf 'a\\rb\\r\\n'", {"a\rb"}},
      {"a CR at the very end is dropped", "printf 'end\\r'", {"end"}},
      {"nothing at all", "true", {}},
      {"standard output and error in the order written",
       "for i in 1 2 3 4 5 6 7 8; do echo out$i; echo err$i >&2; done",
       {"out1", "err1", "out2", "err2", "out3", "err3", "out4", "err4", "out5", "err5", "out6", "err6", "out7",
        "err7", "out8", "err8"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto t = startSh(c.script);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->Name, "sh");
    EXPECT_EQ(drain(*t), c.want);
    // The output can end before the child has been waited for, and ExitCode would still answer -1
    // then.
    t->Wait();
    EXPECT_EQ(t->ExitCode(), 0);
    EXPECT_FALSE(t->Stopped());
  }
}

// The limit counts a line's text without its ending. 5242880 bytes split into 4194304 and 1048576;
// exactly the limit with CR LF gives no extra empty piece, and one byte over gives a last piece of
// a single "a".
TEST(Task, LongLinesArriveInPiecesAndReadingGoesOn) {
  const std::string mib4(kMaxLine, 'a');
  struct Case {
    const char* name;
    const char* script;
    std::vector<std::string> want;
  } cases[] = {
      {"5 MiB", "head -c 5242880 /dev/zero | tr '\\0' a; echo; echo after",
       {mib4, std::string(1048576, 'a'), "after"}},
      {"exactly the limit, with CR LF", "head -c 4194304 /dev/zero | tr '\\0' a; printf '\\r\\nafter\\n'",
       {mib4, "after"}},
      {"twice the limit", "head -c 8388608 /dev/zero | tr '\\0' a; echo", {mib4, mib4}},
      {"one byte over, CR after it", "head -c 4194305 /dev/zero | tr '\\0' a; printf '\\r\\n'", {mib4, "a"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto t = startSh(c.script);
    ASSERT_TRUE(t);
    std::vector<std::string> got = drain(*t);
    ASSERT_EQ(got.size(), c.want.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].size(), c.want[i].size()) << i;
      // EXPECT_EQ would print both texts when they differ, and these are megabytes long.
      EXPECT_TRUE(got[i] == c.want[i]) << i;
    }
    t->Wait();
    EXPECT_EQ(t->ExitCode(), 0);  // the child was never cut off
  }
}

// Base entries that stay keep their order, and the extras follow in theirs. Only base entries are
// ever dropped, so A=2 and A=3 both remain.
TEST(Task, MergeEnvReplacesOnlyTheSameName) {
  const std::vector<std::string> base = {"PATH=/bin", "Path=/x", "HOME=/h", "=C:=C:\\", "odd", "A=1"};
  struct Case {
    const char* name;
    std::vector<std::string> extra, want;
  } cases[] = {
      {"no extra entries", {}, base},
      {"same name replaced and appended", {"PATH=/usr/bin"}, {"Path=/x", "HOME=/h", "=C:=C:\\", "odd", "A=1", "PATH=/usr/bin"}},
      {"other letter case is another name", {"path=/p"}, {"PATH=/bin", "Path=/x", "HOME=/h", "=C:=C:\\", "odd", "A=1", "path=/p"}},
      {"entry without = replaces nothing", {"HOME"}, {"PATH=/bin", "Path=/x", "HOME=/h", "=C:=C:\\", "odd", "A=1", "HOME"}},
      {"empty names stay", {"=D:=D:\\", "A=2", "A=3"}, {"PATH=/bin", "Path=/x", "HOME=/h", "=C:=C:\\", "odd", "=D:=D:\\", "A=2", "A=3"}},
      {"an empty value still replaces", {"HOME="}, {"PATH=/bin", "Path=/x", "=C:=C:\\", "odd", "A=1", "HOME="}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(mergeEnv(base, c.extra), c.want);
  }
}

TEST(Task, ExtraEnvironmentReachesTheChild) {
  // Set before StartWith, which takes its copy of this process's environment during the call.
  sys::testing::ScopedEnv keep("KFIX_KEEP", "kept");
  auto t = StartWith("", {"KFIX=given"}, "sh", {"-c", "echo \"$KFIX/$KFIX_KEEP\""});
  ASSERT_TRUE(t);
  EXPECT_EQ(drain(**t), std::vector<std::string>{"given/kept"});
}

// Both failures must come back from StartWith itself, not as a child that exits at once. Equal
// descriptor counts show that neither attempt left a pipe end open.
TEST(Task, StartFailuresGiveNoTaskAndLeakNothing) {
  int before = openDescriptors();
  auto t = StartWith("", {}, "kfix-no-such-program", {});
  ASSERT_FALSE(t);
  EXPECT_TRUE(t.error().Is(sys::kNotFound));
  EXPECT_EQ(t.error().Text(), "exec: \"kfix-no-such-program\": executable file not found in $PATH");
  t = StartWith("/nonexistent/kfix", {}, "sh", {"-c", "true"});
  ASSERT_FALSE(t);
  EXPECT_EQ(t.error().Text(), "chdir /nonexistent/kfix: no such file or directory");
  EXPECT_EQ(openDescriptors(), before);
}

// The listing is of the shell's descriptors, since ls would add the one it reads the folder with.
// cat returns only because its input is already at the end; otherwise the last line would never
// come.
TEST(Task, ChildHasOnlyTheStandardDescriptorsAndAnEmptyInput) {
  auto t = startSh("ls /proc/$$/fd; cat; echo end");
  ASSERT_TRUE(t);
  EXPECT_EQ(drain(*t), (std::vector<std::string>{"0", "1", "2", "end"}));
}

TEST(Task, StopEndsTheWholeGroupAndKeepsEarlierLines) {
  auto t = startSh("echo $$; echo before; sleep 100 & sleep 100 & wait");
  ASSERT_TRUE(t);
  // The first line is the shell's process number, which is also the number of the group it leads.
  auto pgid = t->Lines.PopFor(60s);
  ASSERT_EQ(pgid.status, PopStatus::Value);
  // A Stop before this point could kill the shell before it has written the line that the drain
  // expects.
  ASSERT_TRUE(sys::testing::Eventually([&] { return t->Lines.Size() == 1; }));  // "before" is waiting
  EXPECT_TRUE(t->Stop());
  EXPECT_EQ(drain(*t), std::vector<std::string>{"before"});
  EXPECT_TRUE(t->Stopped());
  t->Wait();
  EXPECT_EQ(t->ExitCode(), -1);  // killed
  // Polled because the two sleeps outlive their parent shell and are collected by another process,
  // which may take a moment.
  EXPECT_TRUE(sys::testing::Eventually([&] { return !groupAlive(std::stol(*pgid.value)); }));
}

// The compiled program is a child of go and prints the group it belongs to, not its own number.
// Killing go alone would leave it sleeping.
TEST(Task, StopReachesTheProgramThatGoRunStarted) {
  KESTRAVA_NEED_PROGRAM("go");
  GoFixture fx;
  std::filesystem::create_directories(fx / "sleeper");
  std::ofstream(fx / "sleeper/main.go") << "package main\n\n"
                                           "import (\n\t\"fmt\"\n\t\"syscall\"\n\t\"time\"\n)\n\n"
                                           "func main() {\n"
                                           "\tfmt.Println(syscall.Getpgrp())\n"
                                           "\ttime.Sleep(100 * time.Second)\n"
                                           "}\n";
  auto t = StartWith(fx.root(), fx.env(), "go", {"run", "./sleeper"});
  ASSERT_TRUE(t) << t.error().Text();
  auto pgid = (*t)->Lines.PopFor(300s);  // a cold build cache compiles the runtime first
  ASSERT_EQ(pgid.status, PopStatus::Value);
  (*t)->Stop();
  drain(**t);
  (*t)->Wait();
  EXPECT_TRUE((*t)->Stopped());
  EXPECT_TRUE(sys::testing::Eventually([&] { return !groupAlive(std::stol(*pgid.value)); }));
}

// The background sleep inherits the pipe, so the shell's exit does not end the output: ExitCode
// already answers 0 while Lines stays open. The code is still 0 after the Stop because the shell
// had ended by itself.
TEST(Task, GrandchildHoldingThePipeKeepsLinesOpenUntilStop) {
  auto t = startSh("(sleep 100 &); echo x");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->Lines.PopFor(60s).value, "x");
  EXPECT_TRUE(sys::testing::Eventually([&] { return t->ExitCode() == 0; }));
  EXPECT_EQ(t->Lines.PopFor(100ms).status, PopStatus::TimedOut);
  EXPECT_TRUE(t->Stop());  // the leader is not collected yet, so its group can still be reached
  EXPECT_EQ(t->Lines.PopFor(60s).status, PopStatus::Closed);
  t->Wait();
  EXPECT_EQ(t->ExitCode(), 0);
  EXPECT_TRUE(t->Stopped());
}

TEST(Task, StopAfterTheEndOnlySetsTheMark) {
  auto t = startSh("echo done");
  ASSERT_TRUE(t);
  drain(*t);
  // Wait returns only after the child has been collected, so the refusals below do not depend on
  // timing.
  t->Wait();
  EXPECT_FALSE(t->Stop());  // refused: the process number may belong to another by now
  EXPECT_FALSE(t->Stop());
  EXPECT_TRUE(t->Stopped());
  EXPECT_EQ(t->ExitCode(), 0);
}

TEST(Task, FullQueueSlowsTheChildInsteadOfDroppingLines) {
  auto t = startSh("seq 1 100000");
  ASSERT_TRUE(t);
  // With the queue full the reader waits in PushAll, the pipe fills up behind it and seq blocks in
  // its write.
  ASSERT_TRUE(sys::testing::Eventually([&] { return t->Lines.Size() == kLineQueueSize; }));
  EXPECT_EQ(t->ExitCode(), -1);  // still running: its writes wait for room
  std::vector<std::string> got = drain(*t);
  ASSERT_EQ(got.size(), 100000u);
  for (size_t i = 0; i < got.size(); ++i) {
    if (got[i] != std::to_string(i + 1)) {
      ADD_FAILURE() << "line " << i << " is " << got[i];
      // One lost line would shift all the later ones, so only the first mismatch is reported.
      break;
    }
  }
  t->Wait();
  EXPECT_EQ(t->ExitCode(), 0);
}

TEST(Task, DestroyingARunningTaskEndsItsGroup) {
  auto t = startSh("echo $$; sleep 100");
  ASSERT_TRUE(t);
  auto pgid = t->Lines.PopFor(60s);
  ASSERT_EQ(pgid.status, PopStatus::Value);
  // This is the last owner, so the destructor runs here: it kills the group, then joins both
  // threads.
  t.reset();
  EXPECT_TRUE(sys::testing::Eventually([&] { return !groupAlive(std::stol(*pgid.value)); }));
}

}  // namespace
}  // namespace kestrava::task
