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
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/testing/headless_app.h"
#include "app/views/dialog.h"
#include "base/close_all.h"
#include "bench/load.h"
#include "kit/qt/offscreen.h"
#include "kit/testing/fake_shaper.h"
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

// The dialog frame: full frames (view passes, layout, the Qt painter offscreen, the Qt
// shaper) of the workbench's window on a workspace with one Go file open, in turns: without
// a dialog, with a closed one, with one open whose body scrolls 40 labelled rows with a text
// field each, and, as the peer, with the kit's modal over an empty card of the dialog's size.
// Per frame, the thread's CPU time that each adds to the bare window (targets: the open
// dialog under 1 ms, the closed one under 1 us), and that of the open dialog's view passes
// and layout alone. The closed dialog's call is also timed alone, in BM_ClosedDialogCall.
class DialogWindow {
 public:
  enum Kind { Bare, Closed, Open, Card };

  // Each window has a workbench of its own, so none shares an editor's kept state.
  DialogWindow(kit::Shaper& shaper, Kind kind)
      : kind_(kind), win_([this](kit::Frame& f) { view(f); }, shaper), canvas_(kSize, 1, shaper) {
    open_ = kind == Open || kind == Card;
    values_.resize(40);
    for (size_t i = 0; i < values_.size(); i++) values_[i] = "value " + std::to_string(i);
    const std::string root = a_.home() + "/ws";
    std::filesystem::create_directories(root);
    std::ofstream go(root + "/main.go");
    go << "package main\n\nimport \"fmt\"\n\n";
    for (int i = 0; i < 60; i++)
      go << "func f" << i << "(x int) int {\n\treturn x * " << i << " // 注释\n}\n\n";
    go << "func main() { fmt.Println(f1(2)) }\n";
    go.close();
    a_->setRoot(root);
    opened_ = a_->loadDoc(root + "/main.go").has_value();
  }
  bool opened() const { return opened_; }

  // One full frame; adds the thread's CPU time of its view passes and layout, and of its
  // painting, in microseconds.
  void frame(double& build, double& paint) {
    const double t0 = threadCpuUs();
    win_.services().redraw();
    win_.runFrame({kSize, 1, Steady::now(), {}});
    const double t1 = threadCpuUs();
    canvas_.paint([&](kit::Painter& p, kit::Rect) { win_.paint(p); });
    build += t1 - t0;
    paint += threadCpuUs() - t1;
  }

 private:
  static constexpr kit::Size kSize{1320, 860};

  static double threadCpuUs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
  }

  void view(kit::Frame& f) {
    a_->view(f);
    if (kind_ == Bare) return;
    if (kind_ == Card) {
      f.modal(open_, [&] { f.box().size(560, 520); });
      return;
    }
    app::dialogSpec d;
    d.title = "运行配置";
    d.subtitle = "40 个字段";
    d.width = 560;
    d.height = 520;
    d.body = [&] {
      f.key("rows")
          .scroll(kit::Axis::Vertical,
                  [&] {
                    for (size_t i = 0; i < values_.size(); i++) {
                      f.key(int64_t(i));
                      app::dialogRow(f, "字段 " + std::to_string(i), [&] { f.textField(values_[i]).grow(); });
                    }
                  })
          .grow()
          .gap(8);
    };
    d.buttons = {{.label = "取消", .primary = false, .disabled = false, .click = [this] { open_ = false; }},
                 {.label = "确定", .primary = true, .disabled = false, .click = [this] { open_ = false; }}};
    d.onClose = [this] { open_ = false; };
    a_->showDialog(f, open_, overlay_, d);
  }

  app::testing::HeadlessApp a_;
  Kind kind_;
  bool open_ = false, overlay_ = false, opened_ = false;
  std::vector<std::string> values_;
  kit::Window win_;
  kit::qt::OffscreenCanvas canvas_;
};

void BM_DialogFrame(benchmark::State& state) {
  static kit::qt::OffscreenApp qt;
  std::unique_ptr<kit::Shaper> shaper = kit::qt::MakeQtShaper();
  DialogWindow bare(*shaper, DialogWindow::Bare), closed(*shaper, DialogWindow::Closed),
      open(*shaper, DialogWindow::Open), card(*shaper, DialogWindow::Card);
  DialogWindow* windows[4] = {&bare, &closed, &open, &card};
  double build[4] = {0, 0, 0, 0}, paint[4] = {0, 0, 0, 0};
  for (int i = 0; i < 4; i++) {
    if (!windows[i]->opened()) state.SkipWithError("main.go did not open");
    windows[i]->frame(build[i], paint[i]);  // shapes every text once
  }
  std::fill(build, build + 4, 0.0), std::fill(paint, paint + 4, 0.0);
  bool forward = true;  // each round in the other order, so no window always goes first
  for (auto _ : state) {
    for (int k = 0; k < 4; k++) {
      const int i = forward ? k : 3 - k;
      windows[i]->frame(build[i], paint[i]);
    }
    forward = !forward;
  }
  const double n = double(state.iterations());
  auto total = [&](int i) { return (build[i] + paint[i]) / n; };
  state.counters["bare_ms"] = total(0) / 1e3;
  state.counters["closed_added_us"] = total(1) - total(0);
  state.counters["open_added_ms"] = (total(2) - total(0)) / 1e3;
  state.counters["open_build_added_ms"] = (build[2] - build[0]) / n / 1e3;
  state.counters["card_added_ms"] = (total(3) - total(0)) / 1e3;
  recordLoad(state);
}

// A closed dialog's whole cost to a view pass: the call that finds its flag clear.
void BM_ClosedDialogCall(benchmark::State& state) {
  app::testing::HeadlessApp a;
  const app::dialogSpec d;
  bool open = false, overlay = false;
  kit::testing::FakeShaper shaper;
  int64_t calls = 0;
  kit::Window w(
      [&](kit::Frame& f) {
        for (int i = 0; i < 1000; i++) benchmark::DoNotOptimize(a->showDialog(f, open, overlay, d));
        calls += 1000;
      },
      shaper);
  for (auto _ : state) {
    w.services().redraw();
    w.runFrame({{800, 600}, 1, Steady::now(), {}});
  }
  state.counters["ns_per_call"] =
      benchmark::Counter(double(calls), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  recordLoad(state);
}

BENCHMARK(BM_DialogFrame)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_ClosedDialogCall)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
