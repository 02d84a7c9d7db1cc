// One frame of a 10,000-element tree: view pass, layout and paint, with the fake shaper
// and the recording painter. The figure to watch is the time per frame (target < 2 ms).
// Beside it: the same frame right after one element was inserted at the top (target:
// within 1.3x of the unchanged frame), and a 27,000-element view of 6,000 distinct texts
// on the Qt shaper, offscreen (target: no frame above 12 ms once its texts are shaped).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "kit/frame.h"
#include "kit/qt/offscreen.h"
#include "kit/testing/harness.h"

namespace {

using namespace kestrava::kit;

constexpr int Rows = 1000;  // 1 + 1000 * 10 elements

std::vector<std::string> labels() {
  std::vector<std::string> v;
  for (int i = 0; i < Rows; i++) v.push_back("row " + std::to_string(i) + " main.go");
  return v;
}

// extraTop: an unkeyed element before the keyed rows.
void view(Frame& f, const std::vector<std::string>& text, bool extraTop = false) {
  const Theme& t = f.theme();
  f.scroll(Axis::Vertical,
           [&] {
             if (extraTop) f.text("inserted above the rows").padding(2);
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

// Frames that each follow an insertion (or the removal of the element inserted by the
// frame before): Arg 0 inserts a row into the data, so every row below shows the text of
// the one above it; Arg 1 inserts an unkeyed element above the keyed rows, moving them
// in the tree.
void BM_Frame10kInsertAtTop(benchmark::State& state) {
  std::vector<std::string> plain = labels(), shifted = labels();
  shifted.insert(shifted.begin(), "new row main.go");
  shifted.pop_back();
  bool inserted = false, element = state.range(0) == 1;
  testing::Harness h(
      [&](Frame& f) {
        if (element)
          view(f, plain, inserted);
        else
          view(f, inserted ? shifted : plain);
      },
      {1200, 800});
  h.painter.keepOps = false;
  h.frame();
  int shapes = h.shaper.shapeCalls();
  for (auto _ : state) {
    inserted = !inserted;
    h.window.services().redraw();
    h.frame();
    benchmark::DoNotOptimize(h.painter.count);
  }
  state.counters["shapes/frame"] = double(h.shaper.shapeCalls() - shapes) / double(state.iterations());
}
BENCHMARK(BM_Frame10kInsertAtTop)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// 3,000 rows of 9 elements with two distinct texts each, on the Qt shaper; every frame
// scrolls a little. "first_ms" is the frame that shapes every text; "max_ms" the slowest
// frame after it.
void BM_Frame27kQtShaper(benchmark::State& state) {
  static kestrava::kit::qt::OffscreenApp app;
  std::unique_ptr<Shaper> shaper = kestrava::kit::qt::MakeQtShaper();
  std::vector<std::string> names, details;
  for (int i = 0; i < 3000; i++) {
    names.push_back("package_" + std::to_string(i) + "/file_" + std::to_string(i * 7) + ".go");
    details.push_back(std::to_string(i * 13 % 997) + " lines, modified " + std::to_string(i) +
                      " minutes ago");
  }
  testing::Harness h(
      [&](Frame& f) {
        const Theme& t = f.theme();
        f.key("list")
            .scroll(Axis::Vertical,
                    [&] {
                      for (int i = 0; i < 3000; i++)
                        f.key(int64_t(i))
                            .button([&] {
                              f.box().size(14, 14).background(t.textMuted);
                              f.text(names[size_t(i)]).singleLine().grow(1);
                              f.text(details[size_t(i)]).singleLine().textColor(t.textMuted);
                              f.box().size(6, 6).radius(3).background(t.success);
                              f.row([&] {
                                f.box().size(4, 4);
                                f.box().size(4, 4);
                              });
                              f.divider();
                            })
                            .gap(4)
                            .padding(2, 6)
                            .fillWidth();
                    })
            .grow(1)
            .scrollbars(true);
      },
      *shaper, {1200, 800});
  h.painter.keepOps = false;
  using Clock = std::chrono::steady_clock;
  auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
  auto t0 = Clock::now();
  h.frame();
  double first = ms(Clock::now() - t0), worst = 0;
  float y = 0;
  for (auto _ : state) {
    y = y > 40000 ? 0 : y + 37;
    h.wheel({600, 400}, 0, 37);
    auto t = Clock::now();
    h.frame();
    worst = std::max(worst, ms(Clock::now() - t));
    benchmark::DoNotOptimize(h.painter.count);
  }
  state.counters["first_ms"] = first;
  state.counters["max_ms"] = worst;
}
BENCHMARK(BM_Frame27kQtShaper)->Unit(benchmark::kMillisecond);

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
