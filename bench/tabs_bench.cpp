// The tab bar and the minimap on a kit window with the Qt shaper and painter (offscreen),
// each beside a plain peer in the same run:
// - a paint of the minimap of a 1,000,000-line Go buffer beside an 800-pixel editor scrolled
//   to the middle (50 cells and the band, each cell's lines read from one snapshot),
//   beside painting the same rectangles from a precomputed array (target: under 2 ms);
// - a view pass, layout and paint of the tab bar over 50 open documents, 10 of them sharing
//   a base name, beside a row of the same 50 labels as plain texts (target: under 1 ms);
// - the labels of all 50 tabs beside one std::unordered_map lookup per tab.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "app/testing/headless_app.h"
#include "app/views/minimap.h"
#include "bench/load.h"
#include "editor/element/element.h"
#include "kit/qt/offscreen.h"
#include "kit/testing/recording_painter.h"
#include "kit/window.h"

namespace {

using namespace kestrava;

struct Qt {
  kit::qt::OffscreenApp app;
  std::unique_ptr<kit::Shaper> shaper = kit::qt::MakeQtShaper();
  static Qt& get() {
    static Qt q;
    return q;
  }
};

// One workbench for both benchmarks' views.
app::testing::HeadlessApp& headless() {
  static app::testing::HeadlessApp h;
  return h;
}

void frame(kit::Window& w, kit::Size size) {
  w.services().redraw();
  w.runFrame({size, 1, {}, {}});
}

// ---- minimap ----

constexpr kit::Size kMinimapWindow{1000, 800};

std::string goLines(int n) {
  std::string s = "package main\n";
  for (int i = 1; i < n; i++) {
    switch (i % 5) {
      case 0: s += "// f" + std::to_string(i) + " prints its number.\n"; break;
      case 1: s += "func f" + std::to_string(i) + "() {\n"; break;
      case 2: s += "\tfmt.Println(\"第 " + std::to_string(i) + " 行\")\n"; break;
      case 3: s += "}\n"; break;
      default: s += "\n";
    }
  }
  return s;
}

struct Minimap {
  app::testing::HeadlessApp& h = headless();
  std::shared_ptr<app::Doc> d;
  kit::Window win{[this](kit::Frame& f) {
                    f.setTheme(h->th);
                    f.row([&] {
                       f.box().grow();
                       h->minimap(f, d, kMinimapWindow.h);
                     })
                        .fillWidth()
                        .fillHeight();
                  },
                  *Qt::get().shaper};
  kit::qt::OffscreenCanvas canvas{kMinimapWindow, 1, *Qt::get().shaper};
  std::vector<std::pair<kit::Rect, kit::Color>> rects;  // what one paint fills

  Minimap() {
    d = h->newDoc(h.home() + "/big.go", editor::NewBuffer(goLines(1000000)));
    // The editor once, for its line height, then scrolled to the middle.
    kit::Window ed{[this](kit::Frame& f) { editor::View(f, d->st).size(900, kMinimapWindow.h); }, *Qt::get().shaper};
    frame(ed, kMinimapWindow);
    canvas.paint([&](kit::Painter& p, kit::Rect) { ed.paint(p); });
    d->st.SetScrollY(d->st.LineTop(500000));
    frame(win, kMinimapWindow);
    kit::testing::RecordingPainter rec;
    win.paint(rec);
    for (const auto& op : rec.of(kit::testing::PaintOp::Kind::FillRect)) rects.push_back({op.rect, op.color});
  }
  static Minimap& get() {
    static Minimap m;
    return m;
  }
};

void BM_MinimapPaint(benchmark::State& state) {
  Minimap& m = Minimap::get();
  for (auto _ : state) m.canvas.paint([&](kit::Painter& p, kit::Rect) { m.win.paint(p); });
  const auto plan = app::planMinimap(m.d->buf->LineCount(), m.d->st.LineTop(int(m.d->buf->LineCount())),
                                     kMinimapWindow.h, m.d->st.ScrollY());
  state.counters["cells"] = plan ? plan->k : 0;
  state.counters["band"] = plan && plan->v < 0.999;
  state.counters["rects"] = double(m.rects.size());
  recordLoad(state);
}
BENCHMARK(BM_MinimapPaint)->Unit(benchmark::kMillisecond);

void BM_PrecomputedRectsPeer(benchmark::State& state) {
  Minimap& m = Minimap::get();
  for (auto _ : state)
    m.canvas.paint([&](kit::Painter& p, kit::Rect) {
      for (const auto& [r, c] : m.rects) p.fillRect(r, c);
    });
  state.counters["rects"] = double(m.rects.size());
  recordLoad(state);
}
BENCHMARK(BM_PrecomputedRectsPeer)->Unit(benchmark::kMillisecond);

// ---- tab bar ----

constexpr kit::Size kTabWindow{1000, 60};

struct TabBar {
  app::testing::HeadlessApp& h = headless();
  std::vector<std::string> labels;
  kit::Window bar{[this](kit::Frame& f) {
                    f.setTheme(h->th);
                    f.column([&] { h->tabBar(f); }).fillWidth();
                  },
                  *Qt::get().shaper};
  kit::Window plain{[this](kit::Frame& f) {
                      f.setTheme(h->th);
                      f.row([&] {
                         for (const std::string& l : labels) f.text(l).singleLine();
                       })
                          .fillWidth()
                          .gap(6)
                          .clip();
                    },
                    *Qt::get().shaper};
  kit::qt::OffscreenCanvas canvas{kTabWindow, 1, *Qt::get().shaper};

  TabBar() {
    const std::string root = h.home() + "/ws";
    for (int i = 0; i < 50; i++) {
      const std::string path = i < 10 ? root + "/pkg" + std::to_string(i) + "/main.go"
                                       : root + "/internal/file_" + std::to_string(i) + ".go";
      h->docs.push_back(h->newDoc(path, editor::NewBuffer("package p\n")));
    }
    h->active = h->docs[25]->path;
    for (const auto& d : h->docs) labels.push_back(h->tabLabel(*d));
  }
  static TabBar& get() {
    static TabBar t;
    return t;
  }
};

void runBar(benchmark::State& state, kit::Window& w) {
  TabBar& t = TabBar::get();
  for (int i = 0; i < 3; i++) frame(w, kTabWindow);  // texts shaped
  for (auto _ : state) {
    frame(w, kTabWindow);
    t.canvas.paint([&](kit::Painter& p, kit::Rect) { w.paint(p); });
  }
  recordLoad(state);
}

void BM_TabBarFrame(benchmark::State& state) { runBar(state, TabBar::get().bar); }
BENCHMARK(BM_TabBarFrame)->Unit(benchmark::kMicrosecond);

void BM_PlainLabelsPeer(benchmark::State& state) { runBar(state, TabBar::get().plain); }
BENCHMARK(BM_PlainLabelsPeer)->Unit(benchmark::kMicrosecond);

void BM_TabLabels(benchmark::State& state) {
  TabBar& t = TabBar::get();
  for (auto _ : state)
    for (const auto& d : t.h->docs) benchmark::DoNotOptimize(t.h->tabLabel(*d));
  state.counters["tabs"] = double(t.h->docs.size());
}
BENCHMARK(BM_TabLabels)->Unit(benchmark::kMicrosecond);

void BM_MapLookupPeer(benchmark::State& state) {
  TabBar& t = TabBar::get();
  std::unordered_map<std::string, std::string> byPath;
  for (size_t i = 0; i < t.h->docs.size(); i++) byPath[t.h->docs[i]->path] = t.labels[i];
  for (auto _ : state)
    for (const auto& d : t.h->docs) benchmark::DoNotOptimize(byPath.find(d->path)->second);
  state.counters["tabs"] = double(t.h->docs.size());
}
BENCHMARK(BM_MapLookupPeer)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
