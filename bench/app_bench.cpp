// The workbench's start-up and quitting, each beside its peer in the same run:
// - start-up to the first full frame with no workspace: `kestrava --snapshot` from its spawn
//   to the first painted frame reaching the (offscreen) screen, against a bare Qt program (a
//   QApplication and a frameless QWidget shown); 10 runs of each, taken in turns after one
//   unmeasured run of each, fresh configuration folders every run; medians (target: under
//   150 ms, at most 2x the bare window);
// - quitting with three language servers that never answer: CloseAll over three closers that
//   take 5 s each, against closing the same three one after another (target: at most 5.2 s,
//   at most 0.4x the serial close), and over three that return at once (under 50 ms).
//
// The first paint is seen from outside, the same way for both programs: Qt's own painting
// log (category qt.widgets.painting) is switched on through the environment, and the clock
// stops when the child's standard error carries the line of its first flush to the window
// system, which Qt writes once the frame is painted into the backing store. Neither program
// has a hook for this. The child is then killed; its CPU time up to there is reported too.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/shell/instance.h"
#include "base/close_all.h"
#include "bench/load.h"
#include "sys/local_socket.h"
#include "sys/process.h"
#include "sys/testing.h"

extern char** environ;

namespace {

using namespace kestrava;
using Steady = std::chrono::steady_clock;

constexpr int kRuns = 10;
// How Qt logs the flush of a widget's painted region (not the "Flushing top level" before it).
constexpr std::string_view kFlushLine = "qt.widgets.painting: Flushing Q";
constexpr auto kNoPaintLimit = std::chrono::seconds(10);  // only guards against a hang

double ms(Steady::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double childCpuMs() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
         double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// The bench's environment with its own folders and Qt's offscreen platform and painting log.
std::vector<std::string> childEnv(const std::string& home) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string_view v(*e);
    if (v.starts_with("QT_") || v.starts_with("XDG_") || v.starts_with("KESTRAVA_") || v.starts_with("HOME="))
      continue;
    env.emplace_back(v);
  }
  env.insert(env.end(),
             {"HOME=" + home, "XDG_CONFIG_HOME=" + home + "/config", "XDG_CACHE_HOME=" + home + "/cache",
              "XDG_DATA_HOME=" + home + "/data", "XDG_RUNTIME_DIR=" + home, "QT_QPA_PLATFORM=offscreen",
              "QT_LOGGING_RULES=qt.widgets.painting.info=true", "QT_FORCE_STDERR_LOGGING=1"});
  return env;
}

// Reads fd until what has come holds `what`; false at the end of the stream or the deadline.
bool readUntil(int fd, std::string_view what, Steady::time_point deadline) {
  std::string seen;
  char buf[8192];
  while (true) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Steady::now()).count();
    pollfd p{fd, POLLIN, 0};
    if (left <= 0 || poll(&p, 1, int(left)) <= 0) return false;
    const auto got = sys::ReadSome(fd, buf, sizeof buf);
    if (!got || *got == 0) return false;
    const size_t from = seen.size() < what.size() ? 0 : seen.size() - what.size();
    seen.append(buf, *got);
    if (seen.find(what, from) != std::string::npos) return true;
  }
}

struct Start {
  double wallMs = 0, cpuMs = 0;
};

// One start of program, from just before its spawn to its first painted frame.
std::optional<Start> firstPaint(const std::string& program, bool snapshot) {
  sys::testing::TempDir home;
  sys::SpawnOptions o;
  o.program = program;
  if (snapshot) o.args = {"--snapshot", home / "first.png"};
  o.env = childEnv(home.path());
  o.err = sys::Stdio::Pipe;
  const double cpu0 = childCpuMs();
  const auto t0 = Steady::now();
  auto p = sys::Process::Spawn(o);
  if (!p) return std::nullopt;
  const sys::Fd err = (*p)->TakeStderr();
  const bool painted = readUntil(err.Get(), kFlushLine, t0 + kNoPaintLimit);
  const auto t1 = Steady::now();
  (*p)->KillGroup();
  (*p)->Reap();
  if (!painted) return std::nullopt;
  return Start{ms(t1 - t0), childCpuMs() - cpu0};
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void BM_StartupToFirstFrame(benchmark::State& state) {
  std::vector<double> appMs, appCpu, bareMs, bareCpu;
  for (auto _ : state) {
    for (int i = 0; i <= kRuns; ++i) {
      // In turns, each going first every other round, so a change of load hits both alike.
      std::optional<Start> app, bare;
      if (i % 2) {
        app = firstPaint(KESTRAVA_PROGRAM, true);
        bare = firstPaint(KESTRAVA_BARE_WINDOW, false);
      } else {
        bare = firstPaint(KESTRAVA_BARE_WINDOW, false);
        app = firstPaint(KESTRAVA_PROGRAM, true);
      }
      if (!app || !bare) {
        state.SkipWithError("a program did not paint within 10 s");
        break;
      }
      if (i == 0) continue;  // the first start of each warms the page cache
      appMs.push_back(app->wallMs);
      appCpu.push_back(app->cpuMs);
      bareMs.push_back(bare->wallMs);
      bareCpu.push_back(bare->cpuMs);
    }
    if (appMs.empty()) break;
    state.SetIterationTime(median(appMs) / 1e3);
  }
  if (appMs.empty()) return;
  state.counters["kestrava_ms"] = median(appMs);
  state.counters["bare_ms"] = median(bareMs);
  state.counters["ratio"] = median(appMs) / median(bareMs);
  state.counters["kestrava_cpu_ms"] = median(appCpu);
  state.counters["bare_cpu_ms"] = median(bareCpu);
  recordLoad(state);
}

// A language server's close: the unanswered shutdown, the exit and the kill after it take
// `each` together; zero for a server that answers at once.
std::vector<std::function<void()>> servers(Duration each) {
  return std::vector<std::function<void()>>(3, [each] {
    if (each > Duration::zero()) std::this_thread::sleep_for(each);
  });
}

constexpr Duration kHung = std::chrono::seconds(5);
constexpr Duration kBound = std::chrono::seconds(5);

void BM_QuitThreeHungServers(benchmark::State& state) {
  double all = 0, serial = 0;
  for (auto _ : state) {
    auto t0 = Steady::now();
    for (auto& close : servers(kHung)) close();
    serial = ms(Steady::now() - t0);
    t0 = Steady::now();
    benchmark::DoNotOptimize(CloseAll(servers(kHung), kBound));
    all = ms(Steady::now() - t0);
    state.SetIterationTime(all / 1e3);
  }
  state.counters["closeall_ms"] = all;
  state.counters["serial_ms"] = serial;
  state.counters["ratio"] = all / serial;
  recordLoad(state);
}

void BM_QuitThreeAnsweringServers(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(CloseAll(servers(Duration::zero()), kBound));
  recordLoad(state);
}

// The single-instance hand-over, each beside its peer in the same run:
// - a second start: `kestrava FILE` from its spawn until it exits 0 (the running instance
//   took the file), against socket_peer, a minimal program that connects to a Unix socket,
//   writes two bytes and reads two (answered here); 10 runs of each in turns after one
//   unmeasured run; medians, with CPU time (target: under 30 ms, at most 3x);
// - the exchange alone, in this process: forwardTo against serveSingle (connect, peer check,
//   message, "ok"), against a plain Unix-socket exchange of the same bytes; medians of single
//   exchanges (target: under 1 ms, at most 2x);
// - from a second start's spawn until the running instance has read the handed-over file into
//   its new active document, seen as the file's close after reading (inotify), a fresh file
//   each time (target: under 150 ms).

// A running workbench (offscreen) with a workspace folder, listening on its socket.
struct FirstInstance {
  sys::testing::TempDir home;
  std::string work = home / "w";
  std::string sock = home / "kestrava/single.sock";  // the bench's XDG_RUNTIME_DIR is home
  std::unique_ptr<sys::Process> p;
  bool listening = false;

  FirstInstance() {
    std::filesystem::create_directories(work);
    auto r = sys::Process::Spawn(start({work}));
    if (!r) return;
    p = std::move(*r);
    for (const auto end = Steady::now() + kNoPaintLimit; !listening && Steady::now() < end;) {
      listening = bool(sys::LocalConnect(sock, std::chrono::milliseconds(800)));
      if (!listening) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  ~FirstInstance() {
    if (!p) return;
    p->KillGroup();
    p->Reap();
  }
  sys::SpawnOptions start(std::vector<std::string> args) const {
    sys::SpawnOptions o;
    o.program = KESTRAVA_PROGRAM;
    o.args = std::move(args);
    o.env = childEnv(home.path());
    return o;
  }
};

// Reads what comes until the end of the stream or the deadline.
void readToEnd(sys::LocalConn& c, Steady::time_point deadline) {
  char buf[16 * 1024];
  for (;;) {
    auto n = c.Read(buf, sizeof buf, deadline);
    if (!n || *n == 0) return;
  }
}

// Answers every connection "ok" once it has read it to its end.
struct OkServer {
  sys::testing::TempDir dir;
  std::string sock = dir / "ok.sock";
  std::unique_ptr<sys::LocalListener> l = sys::LocalListener::Listen(sock).value();
  std::thread t{[this] {
    while (auto c = l->Accept()) {
      const auto deadline = Steady::now() + std::chrono::seconds(3);
      readToEnd(**c, deadline);
      (void)(*c)->Write("ok", deadline);
    }
  }};
  ~OkServer() {
    l->Close();
    t.join();
  }
};

// The bytes over a plain connection, its side ended, and the two-byte answer.
bool plainExchange(const std::string& sock, std::string_view bytes) {
  const auto deadline = Steady::now() + std::chrono::seconds(2);
  auto c = sys::LocalConnect(sock, std::chrono::milliseconds(800));
  if (!c || !(*c)->Write(bytes, deadline)) return false;
  (*c)->CloseWrite();
  char buf[2];
  for (size_t got = 0; got < 2;) {
    auto n = (*c)->Read(buf + got, 2 - got, deadline);
    if (!n || *n == 0) return false;
    got += *n;
  }
  return true;
}

// One program from just before its spawn until it ended with 0.
std::optional<Start> runToExit(const sys::SpawnOptions& o) {
  const double cpu0 = childCpuMs();
  const auto t0 = Steady::now();
  auto p = sys::Process::Spawn(o);
  if (!p) return std::nullopt;
  const sys::ExitState e = (*p)->WaitExit();
  const auto t1 = Steady::now();
  (*p)->Reap();
  if (!e.Success()) return std::nullopt;
  return Start{ms(t1 - t0), childCpuMs() - cpu0};
}

void BM_SecondStart(benchmark::State& state) {
  FirstInstance first;
  OkServer ok;
  const std::string file = first.work + "/main.go";
  sys::testing::WriteAll(file, "package main\n");
  sys::SpawnOptions peer;
  peer.program = KESTRAVA_SOCKET_PEER;
  peer.args = {ok.sock};
  std::vector<double> appMs, appCpu, peerMs, peerCpu;
  for (auto _ : state) {
    if (!first.listening) {
      state.SkipWithError("the first instance did not listen within 10 s");
      break;
    }
    for (int i = 0; i <= kRuns; ++i) {
      std::optional<Start> app, bare;
      if (i % 2) {
        app = runToExit(first.start({file}));
        bare = runToExit(peer);
      } else {
        bare = runToExit(peer);
        app = runToExit(first.start({file}));
      }
      if (!app || !bare) {
        state.SkipWithError("a start did not end with 0");
        break;
      }
      if (i == 0) continue;
      appMs.push_back(app->wallMs);
      appCpu.push_back(app->cpuMs);
      peerMs.push_back(bare->wallMs);
      peerCpu.push_back(bare->cpuMs);
    }
    if (appMs.empty()) break;
    state.SetIterationTime(median(appMs) / 1e3);
  }
  if (appMs.empty()) return;
  state.counters["second_ms"] = median(appMs);
  state.counters["peer_ms"] = median(peerMs);
  state.counters["ratio"] = median(appMs) / median(peerMs);
  state.counters["second_cpu_ms"] = median(appCpu);
  state.counters["peer_cpu_ms"] = median(peerCpu);
  recordLoad(state);
}

void BM_HandoverExchange(benchmark::State& state) {
  sys::testing::TempDir dir;
  auto listener = std::shared_ptr<sys::LocalListener>(sys::LocalListener::Listen(dir / "single.sock").value());
  // Room for every message: a full queue would log each one it drops.
  auto q = std::make_shared<app::handoverQueue>(size_t(1) << 20);
  std::thread serving([&] { app::serveSingle(listener, q); });
  OkServer plain;
  const std::vector<std::string> args = {dir / "main.go"};
  const std::string bytes =
      app::encodeSecondMsg({std::string(app::kSingleTag), args, std::filesystem::current_path().string()}).value();
  std::vector<double> handUs, plainUs;
  for (auto _ : state) {
    auto t0 = Steady::now();
    const bool handed = app::forwardTo(dir / "single.sock", args) == app::handOver::accepted;
    auto t1 = Steady::now();
    const bool echoed = plainExchange(plain.sock, bytes);
    const auto t2 = Steady::now();
    if (!handed || !echoed) {
      state.SkipWithError("an exchange failed");
      break;
    }
    handUs.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    plainUs.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count());
    state.SetIterationTime(handUs.back() / 1e6);
  }
  listener->Close();
  serving.join();
  if (handUs.empty()) return;
  state.counters["handover_us"] = median(handUs);
  state.counters["plain_us"] = median(plainUs);
  state.counters["ratio"] = median(handUs) / median(plainUs);
  recordLoad(state);
}

// Waits for the file's close after a read by some process; false at the deadline.
bool readSeen(int inotifyFd, Steady::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Steady::now()).count();
  pollfd p{inotifyFd, POLLIN, 0};
  char buf[4096];
  return left > 0 && poll(&p, 1, int(left)) > 0 && read(inotifyFd, buf, sizeof buf) > 0;
}

void BM_SecondStartToActiveDocument(benchmark::State& state) {
  FirstInstance first;
  std::vector<double> openMs;
  for (auto _ : state) {
    if (!first.listening) {
      state.SkipWithError("the first instance did not listen within 10 s");
      break;
    }
    for (int i = 0; i <= kRuns; ++i) {
      const std::string file = first.work + "/f" + std::to_string(i) + ".go";
      sys::testing::WriteAll(file, "package main\n\nfunc f() {}\n");
      const sys::Fd watch(inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
      inotify_add_watch(watch.Get(), file.c_str(), IN_CLOSE_NOWRITE);
      const auto t0 = Steady::now();
      auto second = sys::Process::Spawn(first.start({file}));
      const bool seen = second && readSeen(watch.Get(), t0 + kNoPaintLimit);
      const auto t1 = Steady::now();
      if (second) (*second)->Reap();
      if (!seen) {
        state.SkipWithError("the handed-over file was not read within 10 s");
        break;
      }
      if (i > 0) openMs.push_back(ms(t1 - t0));  // the first warms the page cache
    }
    if (openMs.empty()) break;
    state.SetIterationTime(median(openMs) / 1e3);
  }
  if (openMs.empty()) return;
  state.counters["to_active_ms"] = median(openMs);
  recordLoad(state);
}

BENCHMARK(BM_StartupToFirstFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_QuitThreeHungServers)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
// Real time: the caller waits while the closers run on their own threads.
BENCHMARK(BM_QuitThreeAnsweringServers)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SecondStart)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_HandoverExchange)->Unit(benchmark::kMicrosecond)->UseManualTime();
BENCHMARK(BM_SecondStartToActiveDocument)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
