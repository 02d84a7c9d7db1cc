// The workbench's start-up and quitting, each beside its peer in the same run:
// - start-up to the first full frame with no workspace: `kestrava --snapshot` from its spawn
//   to the first painted frame reaching the (offscreen) screen, against a bare Qt program (a
//   QApplication and a frameless QWidget shown); 10 runs of each, taken in turns after one
//   unmeasured run of each, fresh configuration folders every run; medians (target: under
//   150 ms, at most 2x the bare window);
// - quitting with three language servers that never answer: CloseAll over three closers that
//   take 5 s each, against closing the same three one after another (target: at most 5.2 s,
//   at most 0.4x the serial close), and over three that return at once (under 50 ms);
// - saving a 32 MiB document (writeDocFile, fsync and rename included) against a plain
//   write of the same bytes and fsync to a new file in the same folder: the Go corpus with
//   LF breaks (target: at most 1.3x and under 80 ms), held with CRLF breaks (at most 2x the
//   plain write of its CRLF bytes), and as a GB18030 document with Chinese comments (at
//   most 1.5x iconv(3) of its text plus the plain write).
//
// The first paint is seen from outside, the same way for both programs: Qt's own painting
// log (category qt.widgets.painting) is switched on through the environment, and the clock
// stops when the child's standard error carries the line of its first flush to the window
// system, which Qt writes once the frame is painted into the backing store. Neither program
// has a hook for this. The child is then killed; its CPU time up to there is reported too.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <iconv.h>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/testing/headless_app.h"
#include "base/close_all.h"
#include "bench/corpus.h"
#include "bench/load.h"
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

BENCHMARK(BM_StartupToFirstFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_QuitThreeHungServers)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
// Real time: the caller waits while the closers run on their own threads.
BENCHMARK(BM_QuitThreeAnsweringServers)->Unit(benchmark::kMicrosecond)->UseRealTime();

// ---- saving documents ----

double cpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The peer: bytes written to a new file, synced, closed.
void plainWrite(const std::string& path, std::string_view bytes) {
  unlink(path.c_str());
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n <= 0) break;
    bytes.remove_prefix(size_t(n));
  }
  fsync(fd);
  close(fd);
}

std::string iconvGB18030(const std::string& text) {
  iconv_t cd = iconv_open("GB18030", "UTF-8");
  std::string out(text.size() * 2 + 16, '\0');
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size(), outLeft = out.size();
  char* o = out.data();
  iconv(cd, &in, &inLeft, &o, &outLeft);
  iconv_close(cd);
  out.resize(out.size() - outLeft);
  return out;
}

std::string withBreaks(const std::string& text, std::string_view brk) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    if (c == '\n')
      out += brk;
    else
      out += c;
  }
  return out;
}

// The corpus with a Chinese comment line after every tenth line, cut to 32 MiB at a line.
const std::string& chineseCorpus() {
  static const std::string text = [] {
    const std::string& c = bench::corpus32();
    std::string out;
    out.reserve(c.size());
    int line = 0;
    for (size_t start = 0, nl; (nl = c.find('\n', start)) != std::string::npos && out.size() < c.size();
         start = nl + 1) {
      out.append(c, start, nl + 1 - start);
      if (++line % 10 == 0) out += "\t// 这里是中文注释：保存时按 GB18030 编码写回\n";
    }
    out.resize(out.rfind('\n', c.size()) + 1);
    return out;
  }();
  return text;
}

enum class saveCase { LF, CRLF, GB18030 };

void BM_SaveDocument(benchmark::State& state) {
  const auto which = saveCase(state.range(0));
  app::testing::HeadlessApp h;
  const std::string dir = h.home() + "/proj";
  std::filesystem::create_directories(dir);
  const std::string& utf8 = which == saveCase::GB18030 ? chineseCorpus() : bench::corpus32();
  const std::string held = which == saveCase::CRLF ? withBreaks(utf8, "\r\n") : utf8;
  auto d = h->newDoc(dir + "/doc.txt", editor::NewBuffer(held));
  if (which == saveCase::GB18030) d->enc = files::fileEncoding::GB18030;
  const std::string peerPath = dir + "/peer.txt";
  std::vector<double> ours, peer, oursCpu, peerCpu;
  int turn = 0;
  for (auto _ : state) {
    auto runOurs = [&] {
      const double c0 = cpuMs();
      const auto t0 = Steady::now();
      if (auto r = h->writeDocFile(*d); !r) state.SkipWithError(r.error().Text().c_str());
      ours.push_back(ms(Steady::now() - t0));
      oursCpu.push_back(cpuMs() - c0);
    };
    auto runPeer = [&] {
      const double c0 = cpuMs();
      const auto t0 = Steady::now();
      if (which == saveCase::GB18030)
        plainWrite(peerPath, iconvGB18030(utf8));
      else
        plainWrite(peerPath, held);
      peer.push_back(ms(Steady::now() - t0));
      peerCpu.push_back(cpuMs() - c0);
    };
    // In turns, so a change of load or of the disk's state hits both alike.
    if (turn++ % 2) {
      runOurs();
      runPeer();
    } else {
      runPeer();
      runOurs();
    }
    state.SetIterationTime(ours.back() / 1e3);
  }
  state.counters["kestrava_ms"] = median(ours);
  state.counters["peer_ms"] = median(peer);
  state.counters["ratio"] = median(ours) / median(peer);
  state.counters["kestrava_cpu_ms"] = median(oursCpu);
  state.counters["peer_cpu_ms"] = median(peerCpu);
  state.counters["MiB"] = double(held.size()) / double(bench::mib);
  recordLoad(state);
}

BENCHMARK(BM_SaveDocument)
    ->ArgName("lf0_crlf1_gb2")
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(15);

}  // namespace

BENCHMARK_MAIN();
