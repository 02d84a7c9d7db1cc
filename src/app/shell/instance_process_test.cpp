// Real kestrava processes (offscreen) handing over to each other. What the first instance
// opened is seen from outside: a file it reads is closed after reading (inotify; the test
// itself never opens it), and a workspace it opens heads its recent.json.
#include <gtest/gtest.h>

#include "app/testing/test_files.h"
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/shell/instance.h"
#include "base/json.h"
#include "base/test_paths.h"
#include "sys/local_socket.h"
#include "sys/process.h"
#include "sys/testing.h"

// Each test gives its child processes a Home, whose start builds their options, and judges them
// from outside: by connecting to the socket, by exit codes, by the recent list and by reads that
// ReadWatch sees. Running keeps a child alive for its scope and ends it on the way out. A Home is
// declared before the Running objects that use it, so that the children are gone before it is
// destroyed.
extern char** environ;

namespace kestrava::app {
namespace {

using testing::writeFile;

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using sys::testing::Eventually;
using sys::testing::TempDir;

constexpr auto kGuard = 30s;  // only guards against a hang

// A home of its own: runtime, configuration, cache and data folders.
struct Home {
  TempDir dir;
  // Built from dir, so it must stay declared after it.
  std::string runtime = dir / "run";
  Home() {
    fs::create_directory(runtime);
    // With group or other bits the folder would be refused and the socket placed under the
    // configuration folder, where sock() does not look.
    fs::permissions(runtime, fs::perms::owner_all);
  }
  std::string sock() const { return runtime + "/kestrava/single.sock"; }
  std::vector<std::string> env(bool automation = false) const {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string_view v(*e);
      // An inherited XDG_RUNTIME_DIR could lead the child to the instance on the developer's own
      // desktop, and an inherited KESTRAVA_AUTOMATION would stop it from listening.
      if (!v.starts_with("XDG_") && !v.starts_with("KESTRAVA_") && !v.starts_with("QT_") && !v.starts_with("HOME="))
        env.emplace_back(v);
    }
    env.insert(env.end(), {"HOME=" + dir.path(), "XDG_RUNTIME_DIR=" + runtime, "XDG_CONFIG_HOME=" + dir / "config",
                           "XDG_CACHE_HOME=" + dir / "cache", "XDG_DATA_HOME=" + dir / "data",
                           "QT_QPA_PLATFORM=offscreen"});
    if (automation) env.push_back("KESTRAVA_AUTOMATION=1");
    return env;
  }
  sys::SpawnOptions start(std::vector<std::string> args, std::string wd = {}, bool automation = false) const {
    sys::SpawnOptions o;
    o.program = KESTRAVA_PROGRAM;
    o.args = std::move(args);
    o.dir = std::move(wd);
    o.env = env(automation);
    return o;
  }
  // The workspace the first instance opened last.
  std::string lastRecent() const {
    auto v = json::Parse(sys::testing::ReadAll(dir / "config/kestrava/recent.json"));
    // Anything but a list with entries gives "", so a test can poll this before the first
    // workspace is recorded.
    return v && v->is_array() && !v->empty() ? (*v)[0].value("path", "") : "";
  }
};

// The probe connects and hangs up without a message, so the listener queues nothing for it.
bool listening(const std::string& sock) { return bool(sys::LocalConnect(sock, 800ms)); }

// A started kestrava whose end a thread waits for; killed with its group when it lives on.
struct Running {
  std::unique_ptr<sys::Process> p;
  // Set after exit is stored: read exit only once this is true.
  std::atomic<bool> ended = false;
  sys::ExitState exit;
  std::thread waiter;
  explicit Running(const sys::SpawnOptions& o) {
    p = sys::Process::Spawn(o).value();
    waiter = std::thread([this] {
      exit = p->WaitExit();
      ended = true;
    });
  }
  ~Running() {
    // Killing the group lets WaitExit return; without it the join would block for as long as the
    // child lives.
    if (!ended) p->KillGroup();
    waiter.join();
  }
};

// Sees the file read by some process: its close after reading.
class ReadWatch {
 public:
  // Must be made after the file is written and before the reader starts, as inotify reports only
  // what happens once the watch exists.
  explicit ReadWatch(const std::string& path) : fd_(inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
    inotify_add_watch(fd_.Get(), path.c_str(), IN_CLOSE_NOWRITE);
  }
  bool seen() {
    pollfd p{fd_.Get(), POLLIN, 0};
    if (poll(&p, 1, int(std::chrono::milliseconds(kGuard).count())) <= 0) return false;
    char buf[4096];
    return read(fd_.Get(), buf, sizeof buf) > 0;
  }

 private:
  sys::Fd fd_;
};

TEST(SecondStart, HandsItsArgumentsToTheFirstAndEnds) {
  Home h;
  const std::string w = h.dir / "w", d = h.dir / "d";
  writeFile(w + "/in.go", "package w\n");
  writeFile(d + "/sub/f.go", "package sub\n");
  Running first(h.start({w}));
  ASSERT_TRUE(Eventually([&] { return listening(h.sock()); }, kGuard));
  ASSERT_TRUE(Eventually([&] { return h.lastRecent() == w; }, kGuard));  // its own start is done

  struct Case {
    std::string name, arg, wd, watched, wantWorkspace;
  };
  // The cases share one first instance and build on each other: the missing path expects d/sub
  // because the case before it switched there. "sub/f.go" resolves to d/sub/f.go only if the
  // sender's folder d came along.
  for (const Case& c : {Case{"a file inside the workspace only opens", w + "/in.go", "/", w + "/in.go", w},
                        Case{"a relative path from another folder, outside", "sub/f.go", d, d + "/sub/f.go", d + "/sub"},
                        Case{"a missing path", d + "/missing.go", "/", "", d + "/sub"}}) {
    SCOPED_TRACE(c.name);
    std::optional<ReadWatch> read;
    if (!c.watched.empty()) read.emplace(c.watched);
    auto second = sys::RunToEnd(h.start({c.arg}, c.wd), kGuard);
    ASSERT_TRUE(second);
    EXPECT_FALSE(second->timedOut);
    EXPECT_EQ(second->exit.code, 0);
    // The second start may end once its message is queued, before anything is opened. Waiting for
    // the read first keeps the workspace check below from running too early.
    if (read) {
      EXPECT_TRUE(read->seen());
    }
    EXPECT_EQ(h.lastRecent(), c.wantWorkspace);
  }
  EXPECT_FALSE(first.ended);
}

TEST(SecondStart, OfTwoAtTheSameMomentOneListensAndTheOtherHandsOver) {
  constexpr int kPairs = 10;
  std::vector<std::unique_ptr<Home>> homes;
  std::vector<std::unique_ptr<Running>> runs;
  for (int i = 0; i < kPairs; i++) homes.push_back(std::make_unique<Home>());
  // Runs 0 and 1 share home 0, runs 18 and 19 share home 9; nothing waits between the two starts
  // of a pair, so they race for the socket.
  for (int i = 0; i < 2 * kPairs; i++) runs.push_back(std::make_unique<Running>(homes[i / 2]->start({})));
  for (int i = 0; i < kPairs; i++) {
    SCOPED_TRACE("pair " + std::to_string(i));
    Running &a = *runs[2 * i], &b = *runs[2 * i + 1];
    ASSERT_TRUE(Eventually([&] { return a.ended || b.ended; }, kGuard));
    // If both have ended, a counts as the sender and the check that the listener still runs fails
    // on b.
    Running& sender = a.ended ? a : b;
    Running& listener = a.ended ? b : a;
    EXPECT_EQ(sender.exit.code, 0);
    EXPECT_FALSE(listener.ended);
    EXPECT_EQ(forwardTo(homes[i]->sock(), {}), handOver::accepted);
  }
}

TEST(SecondStart, ASocketLeftByAKilledInstanceIsReplaced) {
  Home h;
  {
    Running killed(h.start({}));
    ASSERT_TRUE(Eventually([&] { return listening(h.sock()); }, kGuard));
    // Killed, the process cannot remove its socket file, which the next start must then find.
    killed.p->KillGroup();
    ASSERT_TRUE(Eventually([&] { return bool(killed.ended); }, kGuard));
  }
  struct stat st{};
  ASSERT_EQ(lstat(h.sock().c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_FALSE(listening(h.sock()));

  Running next(h.start({}));
  ASSERT_TRUE(Eventually([&] { return listening(h.sock()); }, kGuard));
  EXPECT_EQ(forwardTo(h.sock(), {}), handOver::accepted);
  EXPECT_FALSE(next.ended);
}

TEST(SecondStart, InAutomationModeEveryStartIsItsOwnInstance) {
  Home h;
  // A running instance that takes hand-overs: none may reach it.
  ASSERT_TRUE(fs::create_directory(h.runtime + "/kestrava"));
  fs::permissions(h.runtime + "/kestrava", fs::perms::owner_all);
  // Bound where a normal start would look, so a start that ignored automation mode would hand over
  // here and show up in q.
  std::shared_ptr<sys::LocalListener> l = sys::LocalListener::Listen(h.sock()).value();
  auto q = std::make_shared<handoverQueue>(kHandoverSlots);
  std::thread serving([&] { serveSingle(l, q); });

  const std::string a = h.dir / "a/a.go", b = h.dir / "b/b.go";
  writeFile(a, "package a\n");
  writeFile(b, "package b\n");
  ReadWatch readA(a), readB(b);
  Running first(h.start({a}, {}, true)), second(h.start({b}, {}, true));
  EXPECT_TRUE(readA.seen());
  EXPECT_TRUE(readB.seen());
  EXPECT_FALSE(first.ended);
  EXPECT_FALSE(second.ended);
  // Checked only after both files were read, when each start has passed the point where it would
  // have handed over.
  EXPECT_EQ(q->Size(), 0u);
  // Closing ends serveSingle; joining before it would block forever.
  l->Close();
  serving.join();
}

}  // namespace
}  // namespace kestrava::app
