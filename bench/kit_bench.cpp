// One frame of a 10,000-element tree: view pass, layout and paint, with the fake shaper
// and the recording painter. The figure to watch is the time per frame (target < 2 ms).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "kit/frame.h"
#include "kit/testing/harness.h"

namespace {

using namespace kestrava::kit;

constexpr int Rows = 1000;  // 1 + 1000 * 10 elements

std::vector<std::string> labels() {
  std::vector<std::string> v;
  for (int i = 0; i < Rows; i++) v.push_back("row " + std::to_string(i) + " main.go");
  return v;
}

void view(Frame& f, const std::vector<std::string>& text) {
  const Theme& t = f.theme();
  f.scroll(Axis::Vertical,
           [&] {
             for (int i = 0; i < Rows; i++) {
               f.key(int64_t(i))
                   .button([&] {
                     f.box().width(12.f * float(i % 4));
                     f.box().size(11, 11).background(t.textMuted);
                     f.text(text[size_t(i)]).singleLine().grow(1);
                     f.row([&] {
                        f.text("M").textColor(t.warning);
                        f.box().size(6, 6).radius(3).background(t.success);
                      })
                         .gap(4)
                         .alignItems(Align::Center);
                     f.divider();
                     f.text("12").fontSize(10);
                     f.box().size(4, 4);
                   })
                   .gap(3)
                   .padding(1, 4)
                   .radius(3)
                   .fillWidth();
             }
           })
      .grow(1)
      .scrollbars(true);
}

// Full frames (view passes, layout, paint) of an unchanged tree, after a first one.
void runFrames(benchmark::State& state, testing::Harness& h) {
  h.frame();
  for (auto _ : state) {
    h.window.services().redraw();
    h.frame();
    benchmark::DoNotOptimize(h.painter.count);
  }
}

void BM_Frame10k(benchmark::State& state) {
  auto text = labels();
  testing::Harness h([&](Frame& f) { view(f, text); }, {1200, 800});
  h.painter.keepOps = state.range(0) != 0;
  runFrames(state, h);
  state.counters["ops"] = double(h.painter.count);
  state.counters["passes"] = h.passes();
}
BENCHMARK(BM_Frame10k)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// Every element on screen: 100 rows of 100 cells, each painted.
void BM_Frame10kAllVisible(benchmark::State& state) {
  testing::Harness h(
      [](Frame& f) {
        const Theme& t = f.theme();
        f.column([&] {
           for (int r = 0; r < 100; r++)
             f.row([&] {
                for (int c = 0; c < 99; c++)
                  f.box().size(11, 7).background((r + c) % 2 ? t.surface : t.border);
              }).gap(1);
         }).gap(1);
      },
      {1200, 800});
  runFrames(state, h);
  state.counters["ops"] = double(h.painter.count);
}
BENCHMARK(BM_Frame10kAllVisible)->Unit(benchmark::kMillisecond);

void BM_PaintOnly10k(benchmark::State& state) {
  auto text = labels();
  testing::Harness h([&](Frame& f) { view(f, text); }, {1200, 800});
  h.frame();
  for (auto _ : state) {
    h.painter.clear();
    h.window.paint(h.painter);
    benchmark::DoNotOptimize(h.painter.count);
  }
}
BENCHMARK(BM_PaintOnly10k)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
