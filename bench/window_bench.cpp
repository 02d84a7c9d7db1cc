// The whole main window on the Qt shaper and painter (offscreen, 1320 x 860), in process:
// the workspace with a project tree of 5,000 visible rows (50 open folders of 99 files), 50
// open tabs with a Go file of 2,000 lines active and its minimap shown, the bottom panel
// closed and the status bar. One frame's view passes with layout, and the paint of that
// frame, are timed apart (targets: under 8 ms each, so that a click's second pass still
// holds a 60 Hz frame). Beside it in the same run: the same window with the sidebar hidden
// and no tabs, and a kit window of 5,000 plain text rows in a list; and the status bar alone
// (target: under 0.2 ms a pass).
//
// Wall time is taken around the measured call only (the posted closures the workbench
// leaves are run between iterations); CPU time is the process's, so read the two together.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/testing/headless_app.h"
#include "bench/load.h"
#include "kit/qt/offscreen.h"
#include "kit/window.h"

namespace {

using namespace kestrava;
using Steady = std::chrono::steady_clock;

constexpr kit::Size kSize{1320, 860};

void writeFile(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// A Go file of that many lines (the last one empty): functions of five lines each.
std::string goFile(int lines) {
  std::string s = "package main\n\nimport \"fmt\"\n";
  for (int i = 0; int(std::count(s.begin(), s.end(), '\n')) + 6 < lines; i++)
    s += "\n// f" + std::to_string(i) + " prints its number.\nfunc f" + std::to_string(i) + "() {\n\tfmt.Println(" +
         std::to_string(i) + ")\n}\n";
  while (int(std::count(s.begin(), s.end(), '\n')) + 1 < lines) s += "\n";
  return s;
}

struct Workbench {
  kit::qt::OffscreenApp qt;
  std::unique_ptr<kit::Shaper> shaper = kit::qt::MakeQtShaper();
  app::testing::HeadlessApp h;
  FakeClock clock;
  kit::Window main{[this](kit::Frame& f) { h->view(f); }, *shaper};
  kit::qt::OffscreenCanvas canvas{kSize, 1, *shaper};

  Workbench() {
    const std::string ws = h.home() + "/ws";
    for (int d = 0; d < 50; d++) {
      const std::string dir = ws + "/pkg" + std::to_string(100 + d);
      std::filesystem::create_directories(dir);
      for (int i = 0; i < 99; i++) writeFile(dir + "/file" + std::to_string(i) + ".go", "package p\n");
    }
    h->setRoot(ws);
    for (int d = 0; d < 50; d++) h->open[ws + "/pkg" + std::to_string(100 + d)] = std::make_shared<bool>(true);
    for (int i = 0; i < 49; i++) (void)h->loadDoc(ws + "/pkg100/file" + std::to_string(i) + ".go");
    writeFile(ws + "/main.go", goFile(2000));
    (void)h->loadDoc(ws + "/main.go");
    h.drain();
    for (int i = 0; i < 40; i++) frame();  // highlighted, shaped, settled
  }
  static Workbench& get() {
    static Workbench w;
    return w;
  }
  // One frame with view passes, as a redraw asks for; answers its wall time.
  double frame() {
    main.services().redraw();
    const auto t0 = Steady::now();
    main.runFrame({kSize, 1, clock.Now(), {}});
    const auto t1 = Steady::now();
    h.drain();
    return std::chrono::duration<double>(t1 - t0).count();
  }
  double paint() {
    const auto t0 = Steady::now();
    canvas.paint([&](kit::Painter& p, kit::Rect) { main.paint(p); }, clock.Now());
    return std::chrono::duration<double>(Steady::now() - t0).count();
  }
};

// The window as it is (0), or with the sidebar hidden and the tabs put aside (1).
struct Variant {
  Workbench& w;
  std::vector<std::shared_ptr<app::Doc>> docs;
  std::string active;
  explicit Variant(benchmark::State& state) : w(Workbench::get()) {
    if (state.range(0) == 0) return;
    w.h->sidebarOn = false;
    docs.swap(w.h->docs);
    active = w.h->active;
    w.h->active.clear();
    for (int i = 0; i < 3; i++) w.frame();
  }
  ~Variant() {
    if (active.empty()) return;
    w.h->sidebarOn = true;
    docs.swap(w.h->docs);
    w.h->active = active;
    for (int i = 0; i < 3; i++) w.frame();
  }
};

void BM_WindowPass(benchmark::State& state) {
  Variant v(state);
  int passes = 0;
  for (auto _ : state) {
    state.SetIterationTime(v.w.frame());
    passes += v.w.main.lastPasses();
  }
  state.counters["passes"] = double(passes) / double(state.iterations());
  recordLoad(state);
}
BENCHMARK(BM_WindowPass)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_WindowPaint(benchmark::State& state) {
  Variant v(state);
  v.w.frame();
  for (auto _ : state) state.SetIterationTime(v.w.paint());
  recordLoad(state);
}
BENCHMARK(BM_WindowPaint)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime();

// The plain peer: 5,000 text rows in a list, with a frame and a paint per iteration.
struct PlainList {
  std::vector<std::string> rows;
  kit::ListState list;
  kit::Window win;
  FakeClock clock;
  PlainList()
      : win(
            [this](kit::Frame& f) {
              f.list(int(rows.size()), 22, list, [&](int i) { f.text(rows[size_t(i)]).singleLine(); })
                  .fillWidth()
                  .fillHeight();
            },
            *Workbench::get().shaper) {
    for (int i = 0; i < 5000; i++) rows.push_back("pkg" + std::to_string(i / 100) + "/file" + std::to_string(i) + ".go");
  }
};

void BM_PlainListPass(benchmark::State& state) {
  Workbench& w = Workbench::get();
  static PlainList l;
  for (auto _ : state) {
    l.win.services().redraw();
    const auto t0 = Steady::now();
    l.win.runFrame({kSize, 1, l.clock.Now(), {}});
    state.SetIterationTime(std::chrono::duration<double>(Steady::now() - t0).count());
  }
  benchmark::DoNotOptimize(w);
  recordLoad(state);
}
BENCHMARK(BM_PlainListPass)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_PlainListPaint(benchmark::State& state) {
  Workbench& w = Workbench::get();
  static PlainList l;
  l.win.services().redraw();
  l.win.runFrame({kSize, 1, l.clock.Now(), {}});
  for (auto _ : state) {
    const auto t0 = Steady::now();
    w.canvas.paint([&](kit::Painter& p, kit::Rect) { l.win.paint(p); });
    state.SetIterationTime(std::chrono::duration<double>(Steady::now() - t0).count());
  }
  recordLoad(state);
}
BENCHMARK(BM_PlainListPaint)->Unit(benchmark::kMillisecond)->UseManualTime();

// The status bar of the active Go file by itself, one pass with layout a frame.
void BM_StatusBarPass(benchmark::State& state) {
  Workbench& w = Workbench::get();
  app::Doc* d = w.h->doc();
  kit::Window bar(
      [&](kit::Frame& f) {
        f.setTheme(w.h->th);
        w.h->statusBar(f, *d);
      },
      *w.shaper);
  FakeClock clock;
  for (int i = 0; i < 3; i++) bar.runFrame({{1240, 24}, 1, clock.Now(), {}});
  for (auto _ : state) {
    bar.services().redraw();
    const auto t0 = Steady::now();
    bar.runFrame({{1240, 24}, 1, clock.Now(), {}});
    state.SetIterationTime(std::chrono::duration<double>(Steady::now() - t0).count());
  }
  recordLoad(state);
}
BENCHMARK(BM_StatusBarPass)->Unit(benchmark::kMicrosecond)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
