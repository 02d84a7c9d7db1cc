#include "dap/client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <thread>

#include "sys/testing.h"
#include "base/test_paths.h"

namespace kestrava::dap {
namespace {

using namespace std::chrono_literals;
using sys::testing::Eventually;
using sys::testing::ReadAll;
using sys::testing::ScopedEnv;
using sys::testing::TempDir;
using ::testing::HasSubstr;

// Runs while globals are initialised, before any test. With SIGPIPE ignored, writing to a
// connection the peer has closed returns an error instead of ending the test process.
const bool sigpipeIgnored = (signal(SIGPIPE, SIG_IGN), true);

// The wait for an answer the stand-in gives at once: only a guard against a hang.
constexpr auto kAnswer = 60s;

// Fields not set here keep their defaults, among them the 2 s console drain that Close may wait
// for.
Options quick() {
  Options o;
  o.ready = kAnswer;
  o.dialAttempts = 3;
  o.dialTimeout = 1s;
  o.dialPause = 20ms;
  o.request = kAnswer;
  o.disconnect = 10s;  // a wait for it would show in the dropped-connection test
  return o;
}

// Everything the callbacks saw, safe to read from the test's thread.
struct Seen {
  // Guards all three lists, since the two console readers and the event thread can add to them at
  // the same time.
  std::mutex mu;
  std::vector<std::string> log, console, events;
  // Returns a copy made under the lock, so a test can examine it while callbacks go on adding.
  std::vector<std::string> logged() {
    std::lock_guard l(mu);
    return log;
  }
  std::vector<std::string> eventNames() {
    std::lock_guard l(mu);
    return events;
  }
};

// The fake adapter on PATH as "dlv", in the mode given.
class FakeDlv : public ::testing::Test {
 protected:
  void SetUp() override {
    KESTRAVA_NEED_PROGRAM("python3");
    std::filesystem::create_directories(tmp_ / "bin");
    std::string python = *sys::LookPath("python3");
    sys::testing::WriteAll(tmp_ / "bin/dlv", "#!/bin/sh\necho $$ > \"$KFIX_DAP_PID\"\nexec '" + python + "' '" + KESTRAVA_TESTDATA + "/fake_dlv.py' \"$@\"\n");
    chmod((tmp_ / "bin/dlv").c_str(), 0755);
    path_.emplace("PATH", tmp_ / "bin" + ":" + getenv("PATH"));
    pidFile_.emplace("KFIX_DAP_PID", tmp_ / "pid");
  }

  Result<std::unique_ptr<Client>> start(const std::string& mode, EventFn onEvent = {}) {
    mode_.emplace("KFIX_DAP_MODE", mode);
    return Client::Start(
        tmp_.path(), std::move(onEvent),
        [this](const std::string& t) {
          std::lock_guard l(seen_.mu);
          seen_.log.push_back(t);
        },
        [this](Console c, const std::string& line) {
          std::lock_guard l(seen_.mu);
          seen_.console.push_back(std::string(c == Console::Stdout ? "out: " : "err: ") + line);
        },
        quick());
  }

  pid_t fakePid() { return pid_t(std::stol(ReadAll(tmp_ / "pid"))); }

  // Signal 0 only asks whether the process exists. A zombie still does, so this turns true only
  // after the process has also been reaped.
  static bool gone(pid_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

  TempDir tmp_;
  std::optional<ScopedEnv> path_, pidFile_, mode_;
  // Outlives the clients, which are locals of the tests and join their console readers when
  // destroyed, so no callback touches it too late.
  Seen seen_;
};

std::string seqOf(const std::string& body) {
  // The stand-in's bodies are {"seq": N, "command": C}.
  auto at = body.find("\"seq\":");
  // Six is the length of the quoted key with its colon. From {"seq": 2, ...} this cuts " 2", and
  // std::stoi skips the blank.
  return body.substr(at + 6, body.find_first_of(",}", at) - at - 6);
}

TEST_F(FakeDlv, TwoThreadsGetConsecutiveNumbersAndEachItsOwnAnswer) {
  ScopedEnv requests("KFIX_DAP_LOG", tmp_ / "requests");
  auto c = start("swap");
  ASSERT_TRUE(c) << c.error().Text();
  // Both start as failures, so a call that stored no result fails the assertions below.
  Result<std::string> a = Fail("unset"), b = Fail("unset");
  {
    // The jthreads join at the end of this block, so a and b are complete before they are read.
    std::jthread t1([&] { a = (*c)->Do("first", "", kAnswer); });
    // The first is held by the adapter until the second comes; the second is sent only once
    // the adapter has the first.
    ASSERT_TRUE(Eventually([&] { return ReadAll(tmp_ / "requests").find("\"first\"") != std::string::npos; }));
    std::jthread t2([&] { b = (*c)->Do("second", R"({"x":1})", kAnswer); });
  }
  ASSERT_TRUE(a) << a.error().Text();
  ASSERT_TRUE(b) << b.error().Text();
  EXPECT_THAT(*a, HasSubstr("\"first\""));
  EXPECT_THAT(*b, HasSubstr("\"second\""));
  // Numbers are drawn under the client's lock and Start sends no request, so nothing can come
  // between these two.
  EXPECT_EQ(std::stoi(seqOf(*b)), std::stoi(seqOf(*a)) + 1);
}

TEST_F(FakeDlv, LateResponseIsDroppedAndNeverReachesALaterRequest) {
  auto c = start("plain");
  ASSERT_TRUE(c);
  // On timeout Do removes its entry from pending, so the late answer finds no slot and the read
  // loop drops it.
  auto slow = (*c)->Do("slow", "", 100ms);
  ASSERT_FALSE(slow);
  EXPECT_EQ(slow.error().Text(), "dap: slow 超时");
  std::this_thread::sleep_for(600ms);  // its answer arrives meanwhile
  auto next = (*c)->Do("threads", "", kAnswer);
  ASSERT_TRUE(next) << next.error().Text();
  EXPECT_THAT(*next, HasSubstr("\"threads\""));
}

TEST_F(FakeDlv, LowerCaseLengthHeaderWithBlanksIsAccepted) {
  auto c = start("plain");
  ASSERT_TRUE(c);
  auto r = (*c)->Do("lowerheader", "", kAnswer);
  ASSERT_TRUE(r) << r.error().Text();
  EXPECT_EQ(*r, R"({"lower":true})");
}

TEST_F(FakeDlv, BadOrHugeLengthEndsTheConnection) {
  // Each command needs a fresh client, because the first one ends its connection.
  for (const char* cmd : {"badlength", "hugelength"}) {
    SCOPED_TRACE(cmd);
    auto c = start("plain");
    ASSERT_TRUE(c);
    // The frame reader fails on the length, the read loop ends and closeConn wakes the waiting
    // request, which therefore reports a closed connection and not a timeout.
    auto r = (*c)->Do(cmd, "", kAnswer);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Text(), "dap: 连接已关闭");
    auto after = (*c)->Do("threads", "", 1s);
    ASSERT_FALSE(after);
    EXPECT_EQ(after.error().Text(), "dap: 连接已关闭");
  }
}

TEST_F(FakeDlv, RequestFromTheAdapterAndBrokenJsonAreIgnored) {
  auto c = start("plain");
  ASSERT_TRUE(c);
  auto r = (*c)->Do("asks", "", kAnswer);
  ASSERT_TRUE(r) << r.error().Text();
  EXPECT_THAT(*r, HasSubstr("\"asks\""));
  // A second answer shows that the read loop kept going after the frames it skipped.
  EXPECT_TRUE((*c)->Do("threads", "", kAnswer));
}

TEST_F(FakeDlv, FailedResponsesReadAsTheirDetailAndMessage) {
  auto c = start("plain");
  ASSERT_TRUE(c);
  struct Case {
    const char* cmd;
    const char* want;
  } cases[] = {
      {"failContains", "dap: could not find x: not found"},
      {"failApart", "dap: bad expression（evaluate failed）"},
      {"failMessage", "dap: only a message"},
      {"failBare", "dap: failBare 失败"},
  };
  for (const Case& k : cases) {
    auto r = (*c)->Do(k.cmd, "", kAnswer);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Text(), k.want);
  }
}

TEST_F(FakeDlv, ConsoleLinesAreLoggedAndASecondAddressOnlyLogged) {
  auto c = start("twoaddr");
  ASSERT_TRUE(c) << c.error().Text();
  EXPECT_TRUE((*c)->Do("threads", "", kAnswer));
  // Polled because the readers go on after Start returns. The fourth line is the first address,
  // which consoleLine logs before taking it.
  ASSERT_TRUE(Eventually([&] { return seen_.logged().size() >= 4; }));
  auto log = seen_.logged();
  EXPECT_THAT(log, ::testing::Contains("dlv: dlv stand-in starting"));
  EXPECT_THAT(log, ::testing::Contains("dlv: stand-in warning on stderr"));
  EXPECT_THAT(log, ::testing::Contains("dlv: DAP server listening at: 127.0.0.1:1"));
  // Declared after c and so released before c is destroyed; otherwise a console callback could
  // wait for this lock while the destructor waits for its thread.
  std::lock_guard l(seen_.mu);
  EXPECT_THAT(seen_.console, ::testing::Contains("out: dlv stand-in starting"));
  EXPECT_THAT(seen_.console, ::testing::Contains("err: stand-in warning on stderr"));
  // Only the first address line is withheld from the console callback. Once addr is set, a later
  // one passes through as ordinary output.
  EXPECT_THAT(seen_.console, ::testing::Contains("out: DAP server listening at: 127.0.0.1:1"));
}

TEST_F(FakeDlv, NoAddressInTimeOrARemoteOneKillsTheAdapter) {
  struct Case {
    const char* mode;
    std::string want;
  } cases[] = {
      {"silent", "dlv dap 没有在 20 秒内就绪"},
      {"remote", "dlv dap 给出的地址不是本机地址："},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.mode);
    // Removes the previous round's id, so that the wait below cannot pick up the old process.
    std::filesystem::remove(tmp_ / "pid");
    mode_.emplace("KFIX_DAP_MODE", k.mode);
    Options o = quick();
    // Only this mode has to wait out the limit; the other one delivers an address, which is then
    // rejected.
    if (std::string(k.mode) == "silent") o.ready = 1s;
    auto c = Client::Start(tmp_.path(), {}, {}, {}, o);
    ASSERT_FALSE(c);
    EXPECT_THAT(c.error().Text(), HasSubstr(k.want));
    // std::stol in fakePid throws on empty text, so the id is awaited first.
    ASSERT_TRUE(Eventually([&] { return !ReadAll(tmp_ / "pid").empty(); }));
    pid_t pid = fakePid();
    EXPECT_TRUE(Eventually([&] { return gone(pid); }));
  }
}

TEST_F(FakeDlv, EventsArriveInOrderWhileACallbackBlocks) {
  // Declared before the client, so it outlives the event thread that reads it.
  std::atomic<bool> release = false;
  auto c = start("plain", [&](const std::string& name, const std::string& body) {
    if (name == "e0") {
      while (!release) std::this_thread::sleep_for(1ms);
    }
    // Taken after the wait, because holding it while blocked would also stop eventNames and the
    // log callback.
    std::lock_guard l(seen_.mu);
    seen_.events.push_back(name + body);
  });
  ASSERT_TRUE(c);
  ASSERT_TRUE((*c)->Do("events", "", kAnswer));
  // The first callback still blocks, yet responses keep coming.
  ASSERT_TRUE((*c)->Do("threads", "", kAnswer));
  // Still empty, since e0 is recorded only after release and the others queue behind it on the one
  // event thread.
  EXPECT_TRUE(seen_.eventNames().empty());
  release = true;
  ASSERT_TRUE(Eventually([&] { return seen_.eventNames().size() == 5; }));
  EXPECT_EQ(seen_.eventNames(), (std::vector<std::string>{R"(e0{"n":0})", R"(e1{"n":1})", R"(e2{"n":2})",
                                                          R"(e3{"n":3})", R"(e4{"n":4})"}));
}

TEST_F(FakeDlv, CloseOnADroppedConnectionReturnsAndReapsTheAdapter) {
  auto c = start("drop");
  ASSERT_TRUE(c);
  auto r = (*c)->Do("threads", "", kAnswer);
  ASSERT_FALSE(r);
  pid_t pid = (*c)->AdapterPid();
  EXPECT_EQ(pid, fakePid());
  auto t0 = std::chrono::steady_clock::now();
  (*c)->Close();
  // Once the read loop has marked the connection closed, Close skips the disconnect request, which
  // leaves the console drain as its only timed wait.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 5s);  // no disconnect wait (10 s) on a dead connection
  // Reaped by the client's own thread: gone from the process table, no zombie left.
  EXPECT_TRUE(Eventually([&] { return gone(pid); }));
  // The destructor calls Close again; the once flags keep the shutdown and the kill from running
  // twice.
  c->reset();
}

TEST(Start, WithoutDlvOnPathNamesTheInstallCommand) {
  TempDir empty;
  // With only an empty folder to search, Start gives up before it spawns a process.
  ScopedEnv path("PATH", empty.path());
  auto c = Client::Start(empty.path(), {}, {});
  ASSERT_FALSE(c);
  EXPECT_EQ(c.error().Text(), "找不到 dlv，请先执行：go install github.com/go-delve/delve/cmd/dlv@latest");
}

}  // namespace
}  // namespace kestrava::dap
