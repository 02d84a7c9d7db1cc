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
//
// The main window's view in process, on the Qt shaper (offscreen): one frame's view pass and
// layout of the workspace layout with the pieces built so far, with the pop-up menu open
// over 40 entries and closed, beside a bare kit window of one box (targets: under 0.5 ms a
// pass; the pop-up adds under 0.3 ms).
#include <benchmark/benchmark.h>
#include <poll.h>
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

#include "app/testing/headless_app.h"
#include "base/close_all.h"
#include "bench/load.h"
#include "kit/qt/offscreen.h"
#include "kit/window.h"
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

// The workbench on an empty workspace folder, and the kit windows the passes run in.
struct MainView {
  kit::qt::OffscreenApp qt;
  std::unique_ptr<kit::Shaper> shaper = kit::qt::MakeQtShaper();
  app::testing::HeadlessApp h;
  FakeClock clock;
  kit::Window main{[this](kit::Frame& f) { h->view(f); }, *shaper};
  kit::Window bare{[](kit::Frame& f) { f.box().fillWidth().fillHeight(); }, *shaper};

  MainView() {
    const std::string ws = h.home() + "/ws";
    std::filesystem::create_directories(ws);
    h->setRoot(ws);
  }
  static MainView& get() {
    static MainView v;
    return v;
  }
  // One frame with a view pass, as a redraw asks for; answers its passes.
  int frame(kit::Window& w) {
    w.services().redraw();
    w.runFrame({{1320, 860}, 1, clock.Now(), {}});
    return w.lastPasses();
  }
};

void runPasses(benchmark::State& state, kit::Window& w) {
  MainView& v = MainView::get();
  for (int i = 0; i < 3; i++) v.frame(w);  // texts shaped, pop-up past its first pass
  int passes = 0;
  for (auto _ : state) passes += v.frame(w);
  state.counters["passes_per_frame"] = double(passes) / double(state.iterations());
  recordLoad(state);
}

void BM_MainViewPass(benchmark::State& state) {
  MainView& v = MainView::get();
  v.h->closePop();
  if (state.range(0) > 0) {
    std::vector<app::menuEntry> rows(size_t(state.range(0)));
    for (size_t i = 0; i < rows.size(); i++) rows[i].label = "打开的文件 " + std::to_string(i) + ".go";
    rows[3].mark = "✓";
    v.h->openPopAt(std::move(rows), 100, 30, 40, 20);
  }
  runPasses(state, v.main);
  v.h->closePop();
}
BENCHMARK(BM_MainViewPass)->Arg(0)->Arg(40)->Unit(benchmark::kMicrosecond);

void BM_BareWindowPass(benchmark::State& state) { runPasses(state, MainView::get().bare); }
BENCHMARK(BM_BareWindowPass)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
