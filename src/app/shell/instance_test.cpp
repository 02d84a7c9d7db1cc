// The hand-over inside one process, over real sockets: the message, the listener, the
// sender, the claim's folder and lock, and what the workbench does with a message.
#include "app/shell/instance.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <thread>

#include "app/shell/paths.h"
#include "app/testing/test_files.h"
#include "app/testing/headless_app.h"
#include "base/log.h"
#include "sys/local_socket.h"
#include "sys/testing.h"

namespace kestrava::app {
namespace {

using testing::writeFile;

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using sys::testing::Eventually;
using sys::testing::ScopedEnv;
using sys::testing::TempDir;

const bool sigpipeIgnored = (signal(SIGPIPE, SIG_IGN), true);

sys::LocalConn::Deadline in(std::chrono::milliseconds d) { return std::chrono::steady_clock::now() + d; }

std::string readToEnd(sys::LocalConn& c) {
  std::string out;
  char buf[4096];
  while (auto n = c.Read(buf, sizeof buf, in(10s))) {
    if (*n == 0) break;
    out.append(buf, *n);
  }
  return out;
}

secondMsg msg(std::vector<std::string> args, std::string wd = "/") { return {std::string(kSingleTag), std::move(args), std::move(wd)}; }

// serveSingle on a socket of a fresh folder, on its own thread, offering to q.
struct Served {
  TempDir dir;
  std::string sock = dir / "single.sock";
  std::shared_ptr<handoverQueue> q = std::make_shared<handoverQueue>(kHandoverSlots);
  std::shared_ptr<sys::LocalListener> l;
  std::thread t;
  explicit Served(uid_t peer = geteuid()) {
    l = sys::LocalListener::Listen(sock).value();
    t = std::thread([this, peer] { serveSingle(l, q, peer); });
  }
  ~Served() {
    l->Close();
    t.join();
  }
};

TEST(Within, CleanedPathsAndWholeElements) {
  struct Case {
    std::string_view root, path;
    bool want;
  };
  for (const Case& c : {Case{"/w/proj", "/w/proj", true}, Case{"/w/proj", "/w/proj/a.go", true},
                        Case{"/w/proj/", "/w/proj/sub/../a.go", true}, Case{"/w/proj", "/w/proj2", false},
                        Case{"/w/proj", "/w/proj2/a.go", false}, Case{"/w/proj", "/w", false},
                        Case{"/w/proj", "/W/proj/a.go", false}, Case{"/", "/x", true}, Case{"/", "/", true},
                        Case{"/w//proj", "/w/proj/./a.go", true}, Case{"/w/proj", "/w/proj/../x", false},
                        Case{"/w/a\\b", "/w/a/b", false}}) {
    EXPECT_EQ(within(c.root, c.path), c.want) << c.root << " " << c.path;
  }
}

TEST(SecondMsg, CompactJsonAndBack) {
  EXPECT_EQ(encodeSecondMsg(msg({}, "/w")).value(), R"({"app":"kestrava-single","args":[],"wd":"/w"})");
  const secondMsg m = msg({"a \"q\".go", "line\nbreak", "中文"}, "/w\\x");
  const std::string text = encodeSecondMsg(m).value();
  EXPECT_EQ(text, R"({"app":"kestrava-single","args":["a \"q\".go","line\nbreak","中文"],"wd":"/w\\x"})");
  auto back = decodeSecondMsg(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->args, m.args);
  EXPECT_EQ(back->wd, m.wd);
  // A byte that is not UTF-8 would reach the other side as U+FFFD, naming another file.
  EXPECT_FALSE(encodeSecondMsg(msg({"bad\xFF.go"})));
  EXPECT_FALSE(encodeSecondMsg(msg({}, "/w\xC0")));
}

TEST(ServeSingle, AnswersOnlyAWellFormedMessageWithItsTag) {
  const std::string empty = encodeSecondMsg(msg({""}, "")).value();
  auto sized = [&](size_t n) { return encodeSecondMsg(msg({std::string(n - empty.size(), 'x')}, "")).value(); };
  struct Case {
    std::string name, bytes;
    bool closeWrite = true;  // false: the sender stalls with its side open
    std::string reply;
    std::vector<std::string> queued;  // the args that arrived
  };
  const std::vector<Case> cases = {
      {"well formed", R"({"app":"kestrava-single","args":["a.go"],"wd":"/w"})", true, "ok", {"a.go"}},
      {"member names in other case", R"({"APP":"kestrava-single","Args":["b.go"],"WD":"/w","x":1})", true, "ok", {"b.go"}},
      {"null args", R"({"app":"kestrava-single","args":null,"wd":"/w"})", true, "ok", {}},
      {"64 KiB exactly", sized(kMaxSecondMsg), true, "ok", {std::string(kMaxSecondMsg - empty.size(), 'x')}},
      {"foreign tag", R"({"app":"other","args":["a.go"],"wd":"/w"})", true, "", {}},
      {"tag in another case", R"({"app":"Kestrava-Single","args":[],"wd":"/w"})", true, "", {}},
      {"bad JSON", R"({"app":"kestrava-single","args":[)", true, "", {}},
      {"not an object", R"(["kestrava-single"])", true, "", {}},
      {"an argument not a string", R"({"app":"kestrava-single","args":[1],"wd":"/w"})", true, "", {}},
      {"64 KiB + 1", sized(kMaxSecondMsg + 1), true, "", {}},
      {"stalls past 3 s", R"({"app":"kestrava-single","args":["a.go"],"wd":"/w"})", false, "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Served s;
    auto conn = sys::LocalConnect(s.sock, 800ms);
    ASSERT_TRUE(conn) << conn.error().Text();
    ASSERT_TRUE((*conn)->Write(c.bytes, in(5s)));
    if (c.closeWrite) (*conn)->CloseWrite();
    EXPECT_EQ(readToEnd(**conn), c.reply);
    std::vector<std::string> got;
    if (auto m = s.q->TryPop()) got = m->args;
    EXPECT_EQ(got, c.queued);
    EXPECT_EQ(s.q->Size(), 0u);
  }
}

TEST(ServeSingle, NineBeforeAnyConsumerAllAnsweredEightKeptInOrder) {
  Served s;
  for (int i = 1; i <= 9; i++) EXPECT_EQ(forwardTo(s.sock, {std::to_string(i)}), handOver::accepted) << i;
  ASSERT_EQ(s.q->Size(), 8u);
  for (int i = 1; i <= 8; i++) EXPECT_EQ(s.q->TryPop()->args, std::vector<std::string>{std::to_string(i)});
}

TEST(ServeSingle, BothEndsDealOnlyWithTheirOwnUser) {
  {
    Served s(geteuid() + 1);  // expects another user: this process is a stranger to it
    EXPECT_EQ(forwardTo(s.sock, {"a.go"}), handOver::failed);
    EXPECT_EQ(s.q->Size(), 0u);
  }
  {
    Served s;
    EXPECT_EQ(forwardTo(s.sock, {"a.go"}, geteuid() + 1), handOver::failed);  // the listener is the stranger
    EXPECT_EQ(forwardTo(s.sock, {"b.go"}), handOver::accepted);
    ASSERT_EQ(s.q->Size(), 1u);  // only the second was sent
    EXPECT_EQ(s.q->TryPop()->args, std::vector<std::string>{"b.go"});
  }
}

// This process's soft limit of open files, lowered for the scope.
struct FileLimit {
  rlimit old{};
  explicit FileLimit(rlim_t soft) {
    getrlimit(RLIMIT_NOFILE, &old);
    rlimit l = old;
    l.rlim_cur = std::min(soft, old.rlim_max);
    setrlimit(RLIMIT_NOFILE, &l);
  }
  ~FileLimit() { setrlimit(RLIMIT_NOFILE, &old); }
};

// A child process holding n connections to sock that never send a byte; ready once all are
// made. The child only makes system calls, as is safe after fork in a process with threads.
struct SilentClients {
  pid_t pid = -1;
  bool ready = false;
  SilentClients(const std::string& sock, int n) {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::memcpy(a.sun_path, sock.data(), sock.size());
    int p[2];
    if (pipe(p) != 0) return;
    pid = fork();
    if (pid == 0) {
      rlimit l{};
      getrlimit(RLIMIT_NOFILE, &l);
      l.rlim_cur = l.rlim_max;
      setrlimit(RLIMIT_NOFILE, &l);
      for (int i = 0; i < n; i++) {
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0 || connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) _exit(1);
      }
      (void)!write(p[1], "r", 1);
      for (;;) pause();
    }
    close(p[1]);
    pollfd w{p[0], POLLIN, 0};
    char c;
    ready = pid > 0 && poll(&w, 1, 60'000) == 1 && read(p[0], &c, 1) == 1;
    close(p[0]);
  }
  ~SilentClients() {
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
};

// The sockets this process holds open.
int openSockets() {
  int n = 0;
  for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    n += fs::read_symlink(e.path(), ec).string().starts_with("socket:");
  }
  return n;
}

TEST(ServeSingle, OutlivesSilentClientsAndFailedAccepts) {
  Served s;
  FileLimit limit(1024);
  const int sockets = openSockets();
  {
    SilentClients idle(s.sock, 1100);
    ASSERT_TRUE(idle.ready);
    EXPECT_EQ(forwardTo(s.sock, {"a.go"}), handOver::accepted);
  }
  // The listener closes the silent clients' connections it still holds as it sees them end:
  // a descriptor it frees after the table below is full would let the next accept succeed.
  ASSERT_TRUE(Eventually([&] { return openSockets() == sockets; }, 10s));
#ifdef __SANITIZE_ADDRESS__
  // The sanitizers' runtime checks memory through a pipe of its own: with no descriptor left
  // it reports every later type check as a fault, whatever the code under test does.
  GTEST_SKIP() << "no descriptor left is not a state the sanitizer build can run in";
#endif
  // With no descriptor left, accepting fails until some are closed again.
  LogCapture log;
  std::vector<int> filler;
  for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) filler.push_back(fd);
  ASSERT_EQ(errno, EMFILE);
  close(filler.back());  // for the sender's socket
  filler.pop_back();
  handOver got = handOver::failed;
  std::thread sender([&] { got = forwardTo(s.sock, {"b.go"}); });
  EXPECT_TRUE(Eventually([&] { return log.Text().find("接收转交连接失败") != std::string::npos; }, 10s));
  for (int fd : filler) close(fd);
  sender.join();
  EXPECT_EQ(got, handOver::accepted);
  std::vector<std::string> handed;
  while (auto m = s.q->TryPop()) handed.insert(handed.end(), m->args.begin(), m->args.end());
  EXPECT_EQ(handed, (std::vector<std::string>{"a.go", "b.go"}));
}

// In a child that cannot start threads (as root it serves as nobody, whose threads the
// limit counts): senders stalling mid-message, then a hand-over. Returns the exit code.
int serveWithoutThreads(const std::string& dir) {
  const std::string sock = dir + "/single.sock";
  const uid_t listening = geteuid(), peer = listening == 0 ? 65534 : listening;
  auto l = sys::LocalListener::Listen(sock);
  if (!l) return 10;
  if (geteuid() == 0 && (chmod(dir.c_str(), 0711) != 0 || chown(sock.c_str(), peer, gid_t(-1)) != 0)) return 11;
  std::shared_ptr<sys::LocalListener> listener = std::move(*l);
  auto q = std::make_shared<handoverQueue>(kHandoverSlots);
  std::thread serving([listener, q, peer] { serveSingle(listener, q, peer); });
  serving.detach();
  if (geteuid() == 0 && setresuid(peer, peer, peer) != 0) return 12;
  const rlimit none{0, 0};
  if (setrlimit(RLIMIT_NPROC, &none) != 0) return 13;
  try {
    std::thread([] {}).join();
    return 14;  // the limit does not hold here
  } catch (const std::system_error&) {
  }
  std::vector<std::unique_ptr<sys::LocalConn>> stalled;
  for (int i = 0; i < 4; i++) {
    auto c = sys::LocalConnect(sock, 800ms);
    if (!c || !(*c)->Write(R"({"app":"kestrava-single",)", in(1s))) return 15;
    stalled.push_back(std::move(*c));
  }
  if (forwardTo(sock, {"a.go"}, listening) != handOver::accepted) return 16;
  auto m = q->TryPop();
  return m && m->args == std::vector<std::string>{"a.go"} ? 0 : 17;
}

TEST(ServeSingle, NoClientMakesTheListenerStartAThread) {
  TempDir dir;
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) _exit(serveWithoutThreads(dir.path()));
  int status = 0;
  const bool ended = Eventually([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 30s);
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  ASSERT_TRUE(ended);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A listener of our own making that reads the message to its end and answers with replies,
// each after its pause; or never, holding the connection.
struct FakeListener {
  TempDir dir;
  std::string sock;
  std::unique_ptr<sys::LocalListener> l;
  std::thread t;
  FakeListener(std::vector<std::pair<std::chrono::milliseconds, std::string>> replies, bool hang,
               std::string at = {}) {
    sock = at.empty() ? dir / "single.sock" : at;
    l = sys::LocalListener::Listen(sock).value();
    t = std::thread([this, replies, hang] {
      auto c = l->Accept();
      if (!c) return;
      readToEnd(**c);
      for (const auto& [pause, bytes] : replies) {
        std::this_thread::sleep_for(pause);
        (void)(*c)->Write(bytes, in(5s));
      }
      if (hang) l->Accept();  // until the test closes the listener
    });
  }
  ~FakeListener() {
    l->Close();
    t.join();
  }
};

TEST(ForwardTo, ReadsUntilTwoBytesTheEndOrTheDeadline) {
  struct Case {
    std::string name;
    std::vector<std::pair<std::chrono::milliseconds, std::string>> replies;
    bool hang;
    handOver want;
  };
  for (const Case& c : {Case{"ok at once", {{0ms, "ok"}}, false, handOver::accepted},
                        Case{"o, then k 50 ms later", {{0ms, "o"}, {50ms, "k"}}, false, handOver::accepted},
                        Case{"o and the end", {{0ms, "o"}}, false, handOver::failed},
                        Case{"another answer", {{0ms, "no"}}, false, handOver::failed},
                        Case{"hung: no answer", {}, true, handOver::failed}}) {
    SCOPED_TRACE(c.name);
    FakeListener f(c.replies, c.hang);
    EXPECT_EQ(forwardTo(f.sock, {"a.go"}), c.want);
  }
  TempDir nobody;
  EXPECT_EQ(forwardTo(nobody / "single.sock", {}), handOver::noListener);
}

// The claim's environment: a private runtime folder and configuration folder.
struct ClaimEnv {
  TempDir home;
  std::string runtime = home / "run";
  ScopedEnv automation{"KESTRAVA_AUTOMATION", std::nullopt};
  ScopedEnv xdg{"XDG_RUNTIME_DIR", runtime};
  ScopedEnv config{"XDG_CONFIG_HOME", home / "config"};
  ClaimEnv() {
    fs::create_directory(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
  }
  std::string sock() const { return runtime + "/kestrava/single.sock"; }
};

TEST(SingleDir, TheRuntimeFolderWhenItKeepsTheRulesElseTheConfigurationFolder) {
  ClaimEnv e;
  const std::string fallback = e.home / "config/kestrava/run";
  fs::create_directory(e.home / "open");
  fs::permissions(e.home / "open", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  struct Case {
    std::optional<std::string> runtime;
    std::string want;
  };
  for (const Case& c : {Case{e.runtime, e.runtime + "/kestrava"}, Case{e.runtime + "/", e.runtime + "/kestrava"},
                        Case{e.home / "open", fallback}, Case{"run", fallback}, Case{"", fallback},
                        Case{std::nullopt, fallback}, Case{e.home / "missing", fallback}}) {
    ScopedEnv rt("XDG_RUNTIME_DIR", c.runtime);
    auto dir = singleDir("kestrava");
    ASSERT_TRUE(dir) << c.runtime.value_or("unset") << ": " << dir.error().Text();
    EXPECT_EQ(*dir, c.want) << c.runtime.value_or("unset");
    struct stat st{};
    ASSERT_EQ(lstat(dir->c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
  }
  // A folder others may enter, or a link in its place, is never used.
  fs::permissions(e.runtime + "/kestrava", fs::perms::group_read | fs::perms::group_exec, fs::perm_options::add);
  EXPECT_FALSE(singleDir("kestrava"));
  fs::remove(e.runtime + "/kestrava");
  fs::create_directory(e.home / "elsewhere");
  fs::permissions(e.home / "elsewhere", fs::perms::owner_all);
  fs::create_directory_symlink(e.home / "elsewhere", e.runtime + "/kestrava");
  EXPECT_FALSE(singleDir("kestrava"));
}

TEST(ClaimSingleInstance, ListensOffersAndRemovesOnlyItsOwnFile) {
  ClaimEnv e;
  auto q = std::make_shared<handoverQueue>(kHandoverSlots);
  ASSERT_TRUE(ClaimSingleInstance("kestrava", {}, q));
  struct stat st{};
  ASSERT_EQ(lstat(e.sock().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(forwardTo(e.sock(), {"a.go"}), handOver::accepted);
  EXPECT_EQ(q->TryPop()->args, std::vector<std::string>{"a.go"});
  releaseSingleInstance();
  EXPECT_NE(lstat(e.sock().c_str(), &st), 0);
  EXPECT_EQ(forwardTo(e.sock(), {}), handOver::noListener);

  // A newer start that removed the file and bound its own keeps it when this one quits.
  ASSERT_TRUE(ClaimSingleInstance("kestrava", {}, q));
  ASSERT_EQ(unlink(e.sock().c_str()), 0);
  auto newer = sys::LocalListener::Listen(e.sock());
  ASSERT_TRUE(newer);
  releaseSingleInstance();
  EXPECT_TRUE((*newer)->OwnsPath());
}

TEST(ClaimSingleInstance, AHungListenerKeepsItsSocketAndThisProcessRunsAlone) {
  ClaimEnv e;
  ASSERT_TRUE(singleDir("kestrava"));
  FakeListener hung({}, true, e.sock());
  auto q = std::make_shared<handoverQueue>(kHandoverSlots);
  LogCapture log;
  EXPECT_TRUE(ClaimSingleInstance("kestrava", {"a.go"}, q));
  EXPECT_TRUE(hung.l->OwnsPath());
  EXPECT_NE(log.Text().find("转交给正在运行的实例失败: read unix: i/o timeout"), std::string::npos) << log.Text();
  releaseSingleInstance();  // it never listened: nothing to remove
  EXPECT_TRUE(hung.l->OwnsPath());
}

TEST(ClaimSingleInstance, RunsAloneWithoutASocketWhenTold) {
  ClaimEnv e;
  auto q = std::make_shared<handoverQueue>(kHandoverSlots);
  {
    ScopedEnv automation("KESTRAVA_AUTOMATION", "1");
    EXPECT_TRUE(ClaimSingleInstance("kestrava", {}, q));
    EXPECT_FALSE(fs::exists(e.runtime + "/kestrava"));
  }
  // A socket path longer than an address holds: one log line, no listener.
  std::string deep = e.runtime;
  while (deep.size() <= sys::MaxLocalPathLen()) deep += "/deeper";
  fs::create_directories(deep);
  fs::permissions(deep, fs::perms::owner_all);
  ScopedEnv rt("XDG_RUNTIME_DIR", deep);
  LogCapture log;
  EXPECT_TRUE(ClaimSingleInstance("kestrava", {}, q));
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_NE(log.Lines()[0].find("单实例不可用，本进程独立运行: 套接字路径"), std::string::npos) << log.Text();
  EXPECT_FALSE(fs::exists(deep + "/kestrava/single.sock"));
}

// The workbench with a hand-over queue and its watcher started, in a home with folders.
struct Watched {
  testing::HeadlessApp h;
  std::string home = h.home();
  std::shared_ptr<handoverQueue> q = std::make_shared<handoverQueue>(kHandoverSlots);
  Watched() {
    for (const char* f : {"p1/a.go", "p1/sub/b.go", "p2/f.go", "p12/c.go"}) writeFile(home + "/" + f, "package p\n");
    h->handover = q;
    h->watchSecondInstance();
  }
  // Runs the posted closures until cond holds.
  template <class F>
  bool until(F cond) {
    return Eventually([&] {
      h.drain();
      return cond();
    }, 30s);
  }
  std::vector<std::string> docs() {
    std::vector<std::string> out;
    for (const auto& d : h->docs) out.push_back(d->path);
    return out;
  }
};

TEST(SecondInstance, OpensWhatWasHandedOverInOrder) {
  struct Case {
    std::string name;
    std::string root;                 // the workspace before, under the home; "" for none
    std::vector<std::string> opened;  // open before, under the home
    std::vector<std::string> args;    // "~" stands for the home
    std::string wd;
    std::string wantRoot;
    std::vector<std::string> wantDocs;  // the last one active
  };
  const std::vector<Case> cases = {
      {"a file inside only opens", "p1", {"p1/a.go"}, {"~/p1/sub/b.go"}, "/", "p1", {"p1/a.go", "p1/sub/b.go"}},
      {"a file outside switches first", "p1", {"p1/a.go"}, {"~/p2/f.go"}, "/", "p2", {"p2/f.go"}},
      {"a sibling with the root as prefix is outside", "p1", {}, {"~/p12/c.go"}, "/", "p12", {"p12/c.go"}},
      {"no workspace: the file's folder", "", {}, {"~/p1/a.go"}, "/", "p1", {"p1/a.go"}},
      {"a folder, then a file in it", "p1", {"p1/a.go"}, {"~/p2", "f.go"}, "~/p2", "p2", {"p2/f.go"}},
      {"relative to the sender's folder", "p1", {}, {"sub/b.go"}, "~/p1", "p1", {"p1/sub/b.go"}},
      {"a missing path is skipped", "p1", {}, {"~/p1/missing.go", "~/p1/a.go"}, "/", "p1", {"p1/a.go"}},
      {"relative with no sender's folder is skipped", "p1", {}, {"a.go", "~/p1/sub/b.go"}, "", "p1", {"p1/sub/b.go"}},
  };
  auto expand = [](std::string s, const std::string& home) {
    if (s.starts_with("~")) s.replace(0, 1, home);
    return s;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Watched w;
    if (!c.root.empty()) w.h->setRoot(w.home + "/" + c.root);
    for (const std::string& p : c.opened) ASSERT_TRUE(w.h->loadDoc(w.home + "/" + p));
    std::vector<std::string> args;
    for (const std::string& a : c.args) args.push_back(expand(a, w.home));
    w.q->TryPush(msg(args, expand(c.wd, w.home)));
    const std::string active = w.home + "/" + c.wantDocs.back();
    ASSERT_TRUE(w.until([&] { return w.h->active == active; })) << w.h->active;
    std::vector<std::string> want;
    for (const std::string& p : c.wantDocs) want.push_back(w.home + "/" + p);
    EXPECT_EQ(w.docs(), want);
    EXPECT_EQ(w.h->root, w.home + "/" + c.wantRoot);
    const auto rec = w.h.window().record();
    EXPECT_EQ(rec.shows, 1);
    EXPECT_EQ(rec.focuses, 1);
    EXPECT_TRUE(rec.messages.empty());
  }
}

TEST(SecondInstance, EachMessageShowsTheWindowEvenWithNothingToOpen) {
  Watched w;
  w.q->TryPush(msg({}));
  w.q->TryPush(msg({w.home + "/gone"}));
  ASSERT_TRUE(w.until([&] { return w.h.window().record().focuses == 2; }));
  w.q->TryPush(msg({w.home + "/p1/a.go"}));  // comes after both: they were handled first
  ASSERT_TRUE(w.until([&] { return w.h->active == w.home + "/p1/a.go"; }));
  EXPECT_EQ(w.h.window().record().shows, 3);
  EXPECT_EQ(w.docs(), std::vector<std::string>{w.home + "/p1/a.go"});
}

TEST(OpenFromArgs, TheFirstStartsCommandLine) {
  struct Case {
    std::string name;
    std::vector<std::string> args;  // "~" stands for the home
    std::string wantRoot;           // "~" likewise; "" for no workspace
    std::vector<std::string> wantDocs;
  };
  const std::vector<Case> cases = {
      {"nothing and no last workspace", {}, "", {}},
      {"a missing path opens as it is", {"~/none"}, "~/none", {}},
      {"a relative missing path stays relative", {"none"}, "none", {}},
      {"a file opens in its folder", {"~/p1/a.go"}, "~/p1", {"~/p1/a.go"}},
      {"a folder and a file", {"~/p1", "~/p1/sub/b.go"}, "~/p1", {"~/p1/sub/b.go"}},
      {"a third argument is ignored", {"~/p1", "~/p1/a.go", "~/p2/f.go"}, "~/p1", {"~/p1/a.go"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::HeadlessApp h;
    for (const char* f : {"p1/a.go", "p1/sub/b.go", "p2/f.go"}) writeFile(h.home() + "/" + f, "package p\n");
    auto expand = [&](std::string s) {
      if (s.starts_with("~")) s.replace(0, 1, h.home());
      return s;
    };
    std::vector<std::string> args;
    for (const std::string& a : c.args) args.push_back(expand(a));
    h->openFromArgs(args);
    h.drain();
    EXPECT_EQ(h->root, expand(c.wantRoot));
    std::vector<std::string> docs, want;
    for (const auto& d : h->docs) docs.push_back(d->path);
    for (const std::string& p : c.wantDocs) want.push_back(expand(p));
    EXPECT_EQ(docs, want);
  }
}

}  // namespace
}  // namespace kestrava::app
