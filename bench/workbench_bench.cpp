// The workbench on large Go files, side by side in one run with the code editor element alone
// on the same text (the editor as bench/element_bench drives it, in a window of the same size):
// - a typed character to its painted frame, at 100 KiB, 1 MiB, 8 MiB and 30 MiB (targets: at
//   30 MiB the median at most 2x the editor alone and under 5 ms, the 99th percentile under
//   16 ms; at 1 MiB and 100 KiB at most 1.5x the editor alone);
// - OpenFile of a 30 MiB file to its first painted frame (under 150 ms), beside LoadBuffer and
//   a first frame of the element;
// - a page scrolled by the wheel, 30 MiB (under 5 ms a frame);
// - the resident memory that opening a 30 MiB file adds to the empty workbench, per byte of
//   the file (at most 1.5).
// The workbench is the offscreen App's real window: a git repository holding the file, local
// history on, the minimap shown, the project's fake Go server attached. Its clock moves 50 ms
// a keystroke, so the workbench's delayed work comes due as it would while one types; that
// work (run between keystrokes) is reported apart as idle_ms. The two sides are measured in
// turns, keystroke by keystroke.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/lang/lsp_fixture.h"
#include "app/testing/headless_app.h"
#include "app/testing/test_files.h"
#include "bench/corpus.h"
#include "bench/load.h"
#include "editor/core/state.h"
#include "editor/element/element.h"
#include "editor/syntax/language.h"
#include "kit/qt/offscreen.h"
#include "kit/window.h"

namespace {

using namespace kestrava;
using namespace std::chrono_literals;
namespace ed = kestrava::editor;
using Steady = std::chrono::steady_clock;

constexpr kit::Size kSize{1320, 860};

struct Qt {
  kit::qt::OffscreenApp app;
  std::unique_ptr<kit::Shaper> shaper = kit::qt::MakeQtShaper();
  kit::qt::OffscreenCanvas canvas{kSize, 1, *shaper};
  static Qt& get() {
    static Qt q;
    return q;
  }
};

double msSince(Steady::time_point t0) { return std::chrono::duration<double, std::milli>(Steady::now() - t0).count(); }

// The corpus cut to about `size` bytes at a line's end.
std::string goText(int64_t size) {
  std::string s = bench::corpus32().substr(0, size_t(size));
  s.resize(s.rfind('\n') + 1);
  return s;
}

int64_t residentBytes() {
  std::ifstream in("/proc/self/statm");
  int64_t pages = 0, resident = 0;
  in >> pages >> resident;
  return resident * sysconf(_SC_PAGESIZE);
}

// The code editor element alone in a window of the workbench's size.
struct Alone {
  ed::State st;
  kit::Window win{[this](kit::Frame& f) {
                    f.column([&] { ed::View(f, st).grow(1).fillWidth(); }).fillWidth().fillHeight();
                  },
                  *Qt::get().shaper};
  TimePoint now = Steady::now();
  explicit Alone(std::shared_ptr<ed::Buffer> buf) {
    st.Buffer = std::move(buf);
    st.Buffer->SetLanguage(syntax::LanguageFor("big.go"));
    st.Font.family = "DejaVu Sans Mono";
    st.Font.size = 13;
    st.ed().refocus = true;
  }
  void frame(std::vector<kit::InputEvent> in = {}) {
    now += 50ms;
    win.services().redraw();
    win.runFrame({kSize, 1, now, std::move(in)});
    Qt::get().canvas.paint([&](kit::Painter& p, kit::Rect) { win.paint(p); }, now);
  }
  void toMiddle() {
    frame();
    const int middle = int(st.Buffer->LineCount() / 2);
    st.GoTo({middle, 0});
    st.ScrollTo(middle - 10);
    for (int i = 0; i < 4; i++) frame();
  }
};

// The PATH the program started with: the fake server's folder goes in front of it, so that
// git is still found.
const std::string kPath = getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin";

// The workbench with a Go module in a git repository: go.mod and big.go of the given text.
struct Workbench {
  app::testing::HeadlessApp h;
  app::testing::fakeServers fake{h.home(), {"gopls"}};
  app::testing::envGuard searchPath{"PATH", fake.bin + ":" + kPath};
  kit::Window win{[this](kit::Frame& f) { h->view(f); }, *Qt::get().shaper};
  std::string root = h.home() + "/ws", path = root + "/big.go";

  explicit Workbench(const std::string& text) {
    unsetenv("FAKE_LSP_LOG");  // the server keeps no record of the texts
    h->clock = &h.window().clock;
    app::testing::writeFile(root + "/go.mod", "module ws\n\ngo 1.19\n");
    app::testing::writeFile(path, text);
    const std::string git = "git -C '" + root + "' -c user.name=b -c user.email=b@b ";
    if (std::system((git + "init -q && " + git + "add -A && " + git + "commit -qm init").c_str()) != 0)
      std::fprintf(stderr, "git init failed\n");
    h->setRoot(root);
    h.drainUntil([&] { return h->lsps.count("go") > 0; });
    for (int i = 0; i < 3; i++) frame();
  }
  ~Workbench() {
    h->closeAllLSP();
    h.settle();
  }
  void frame(std::vector<kit::InputEvent> in = {}) {
    win.services().redraw();
    win.runFrame({kSize, 1, h.window().clock.Now(), std::move(in)});
    Qt::get().canvas.paint([&](kit::Painter& p, kit::Rect) { win.paint(p); }, h.window().clock.Now());
  }
  // What the UI thread runs between two keystrokes 50 ms apart: due timers and posts.
  void idle() {
    h.advance(50ms);
    frame();
  }
  app::Doc* open() {
    h->OpenFile(path);
    h.drain();
    frame();
    return h->doc();
  }
  void toMiddle() {
    app::Doc* d = h->doc();
    frame();
    const int middle = int(d->buf->LineCount() / 2);
    d->st.GoTo({middle, 0});
    d->st.ScrollTo(middle - 10);
    h->wantFocus = true;
    for (int i = 0; i < 4; i++) idle();
  }
};

struct Stats {
  std::vector<double> ms;
  double median() {
    std::sort(ms.begin(), ms.end());
    return ms.empty() ? 0 : ms[ms.size() / 2];
  }
  double p99() {
    std::sort(ms.begin(), ms.end());
    return ms.empty() ? 0 : ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
  }
};

void BM_Keystroke(benchmark::State& state) {
  const std::string text = goText(state.range(0) * 1024);
  Workbench w(text);
  app::Doc* d = w.open();
  if (!d) return state.SkipWithError("big.go did not open");
  w.toMiddle();
  Alone alone(ed::NewBuffer(text));
  alone.toMiddle();
  Stats bench, peer, idle;
  const int64_t before = d->buf->Len();
  for (auto _ : state) {
    auto t0 = Steady::now();
    w.frame({{kit::TextInput{"x"}, w.h.window().clock.Now()}});
    bench.ms.push_back(msSince(t0));
    t0 = Steady::now();
    w.idle();
    idle.ms.push_back(msSince(t0));
    t0 = Steady::now();
    alone.frame({{kit::TextInput{"x"}, alone.now}});
    peer.ms.push_back(msSince(t0));
  }
  if (d->buf->Len() != before + int64_t(state.iterations())) state.SkipWithError("the keystrokes did not reach the editor");
  state.counters["median_ms"] = bench.median();
  state.counters["p99_ms"] = bench.p99();
  state.counters["alone_median_ms"] = peer.median();
  state.counters["alone_p99_ms"] = peer.p99();
  state.counters["ratio"] = bench.median() / peer.median();
  state.counters["idle_median_ms"] = idle.median();
  state.counters["idle_p99_ms"] = idle.p99();
  recordLoad(state);
}
BENCHMARK(BM_Keystroke)->Arg(100)->Arg(1024)->Arg(8 * 1024)->Arg(30 * 1024)->Iterations(200)->Unit(benchmark::kMillisecond);

// OpenFile to the first painted frame showing the file, beside LoadBuffer and the element's
// first frame; each iteration opens in a fresh workbench, then the peer.
void BM_Open30MiB(benchmark::State& state) {
  const std::string text = goText(30 * bench::mib);
  Stats bench, peer;
  for (auto _ : state) {
    state.PauseTiming();
    {
      Workbench w(text);
      auto t0 = Steady::now();
      if (!w.open()) return state.SkipWithError("big.go did not open");
      bench.ms.push_back(msSince(t0));
      const std::string path = w.path;
      t0 = Steady::now();
      auto loaded = ed::LoadBuffer(path);
      if (!loaded) return state.SkipWithError("LoadBuffer failed");
      Alone alone(loaded->buffer);
      alone.frame();
      peer.ms.push_back(msSince(t0));
    }
    state.ResumeTiming();
  }
  state.counters["open_ms"] = bench.median();
  state.counters["alone_open_ms"] = peer.median();
  recordLoad(state);
}
BENCHMARK(BM_Open30MiB)->Iterations(5)->Unit(benchmark::kMillisecond);

// A page down by the wheel over the editor, frame and paint, beside the element alone.
void BM_ScrollPage30MiB(benchmark::State& state) {
  const std::string text = goText(30 * bench::mib);
  Workbench w(text);
  app::Doc* d = w.open();
  if (!d) return state.SkipWithError("big.go did not open");
  w.toMiddle();
  Alone alone(ed::NewBuffer(text));
  alone.toMiddle();
  const float page = 700;
  Stats bench, peer;
  for (auto _ : state) {
    auto t0 = Steady::now();
    w.frame({{kit::Wheel{{600, 400}, 0, page}, w.h.window().clock.Now()}});
    bench.ms.push_back(msSince(t0));
    w.idle();
    t0 = Steady::now();
    alone.frame({{kit::Wheel{{600, 400}, 0, page}, alone.now}});
    peer.ms.push_back(msSince(t0));
  }
  state.counters["median_ms"] = bench.median();
  state.counters["p99_ms"] = bench.p99();
  state.counters["alone_median_ms"] = peer.median();
  recordLoad(state);
}
BENCHMARK(BM_ScrollPage30MiB)->Iterations(100)->Unit(benchmark::kMillisecond);

// Resident memory of the settled workbench after opening the file, above the same workbench
// before, per byte of the file; beside it the heap's bytes in use, and the element alone
// (LoadBuffer and a first frame).
void BM_Memory30MiB(benchmark::State& state) {
  const std::string text = goText(30 * bench::mib);
  auto inUse = [] {
    const struct mallinfo2 m = mallinfo2();
    return int64_t(m.uordblks + m.hblkhd);
  };
  for (auto _ : state) {
    Workbench w(text);
    w.h.settle();
    const int64_t empty = residentBytes(), emptyHeap = inUse();
    if (!w.open()) return state.SkipWithError("big.go did not open");
    w.toMiddle();
    w.h.settle();
    for (int i = 0; i < 4; i++) w.idle();
    const int64_t opened = residentBytes(), openedHeap = inUse();
    state.counters["empty_MB"] = double(empty) / 1e6;
    state.counters["opened_MB"] = double(opened) / 1e6;
    state.counters["bytes_per_byte"] = double(opened - empty) / double(text.size());
    state.counters["heap_bytes_per_byte"] = double(openedHeap - emptyHeap) / double(text.size());
    const int64_t before = residentBytes();
    auto loaded = ed::LoadBuffer(w.path);
    if (!loaded) return state.SkipWithError("LoadBuffer failed");
    Alone alone(loaded->buffer);
    alone.toMiddle();
    state.counters["alone_bytes_per_byte"] = double(residentBytes() - before) / double(text.size());
  }
  recordLoad(state);
}
BENCHMARK(BM_Memory30MiB)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
