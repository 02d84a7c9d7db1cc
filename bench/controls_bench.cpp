// Frames of the kit's controls: view passes, layout and paint with the recording painter.
// - A virtualised list of 1,000 and 100,000 rows scrolled by the wheel each frame (target:
//   under 0.5 ms at any row count), beside the same rows in a plain scroll container,
//   which builds every row (the baseline).
// - One keystroke into a text field and its frame (target: under 0.2 ms), with the fake
//   shaper and with the Qt shaper offscreen.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "kit/frame.h"
#include "kit/qt/offscreen.h"
#include "kit/testing/harness.h"

namespace {

using namespace kestrava::kit;

constexpr float RowH = 22;

std::vector<std::string> labels(int n) {
  std::vector<std::string> v;
  v.reserve(size_t(n));
  for (int i = 0; i < n; i++) v.push_back("row " + std::to_string(i) + " handler.go");
  return v;
}

void row(Frame& f, const std::string& label) {
  const Theme& t = f.theme();
  f.row([&] {
     f.box().size(12, 12).radius(3).background(t.accent);
     f.text(label).singleLine().grow();
     f.text("M").textColor(t.warning);
   })
      .gap(6)
      .padding(2, 8)
      .alignItems(Align::Center)
      .fillWidth()
      .height(RowH);
}

// Wheel steps of a few rows each frame, back to the top before the end.
void scrollFrames(benchmark::State& state, testing::Harness& h, int rows) {
  h.frame();
  h.window.services().redraw();
  h.frame();
  float at = 0, max = float(rows) * RowH - 800;
  for (auto _ : state) {
    float step = at + 3 * RowH > max ? -at : 3 * RowH;
    at += step;
    h.wheel({100, 100}, 0, step);
    h.frame();
    benchmark::DoNotOptimize(h.painter.count);
  }
}

void BM_ListFrame(benchmark::State& state) {
  int rows = int(state.range(0));
  auto text = labels(rows);
  ListState list;
  testing::Harness h(
      [&](Frame& f) {
        f.list(rows, RowH, list, [&](int i) { row(f, text[size_t(i)]); }).fillWidth().fillHeight();
      },
      {1000, 800});
  h.painter.keepOps = false;
  scrollFrames(state, h, rows);
  state.counters["rows built"] = double(list.end - list.first);
}
BENCHMARK(BM_ListFrame)->Arg(1000)->Arg(100'000)->Unit(benchmark::kMicrosecond);

void BM_PlainScrollFrame(benchmark::State& state) {
  int rows = int(state.range(0));
  auto text = labels(rows);
  ScrollState scroll;
  testing::Harness h(
      [&](Frame& f) {
        f.scroll(Axis::Vertical, scroll,
                 [&] {
                   for (int i = 0; i < rows; i++) {
                     f.key(int64_t(i));
                     row(f, text[size_t(i)]);
                   }
                 })
            .fillWidth()
            .fillHeight();
      },
      {1000, 800});
  h.painter.keepOps = false;
  scrollFrames(state, h, rows);
}
BENCHMARK(BM_PlainScrollFrame)->Arg(1000)->Arg(100'000)->Unit(benchmark::kMicrosecond);

// A keystroke: a letter typed, then Backspace on the next iteration, so the text stays
// about 60 characters long; each is one full frame.
void keystrokes(benchmark::State& state, testing::Harness& h) {
  h.frame();
  h.click(h.center("field"));
  bool type = true;
  for (auto _ : state) {
    if (type)
      h.key(Key::A, 0, "a").type("a");
    else
      h.key(Key::Backspace);
    type = !type;
    h.frame();
    benchmark::DoNotOptimize(h.painter.count);
  }
}

void fieldView(Frame& f, std::string& value) {
  f.column([&] {
     f.text("Name");
     f.key("field").textField(value).width(400);
     f.text("Press Enter to search the workspace");
   })
      .gap(6)
      .padding(12);
}

void BM_KeystrokeFrame(benchmark::State& state) {
  std::string value = "the quick brown fox jumps over the lazy dog, 敏捷的棕色狐狸";
  std::unique_ptr<kestrava::kit::qt::OffscreenApp> app;
  std::unique_ptr<Shaper> qtShaper;
  std::unique_ptr<testing::Harness> h;
  auto view = [&](Frame& f) { fieldView(f, value); };
  if (state.range(0)) {
    app = std::make_unique<kestrava::kit::qt::OffscreenApp>();
    qtShaper = kestrava::kit::qt::MakeQtShaper();
    h = std::make_unique<testing::Harness>(view, *qtShaper, Size{800, 200});
  } else {
    h = std::make_unique<testing::Harness>(view, Size{800, 200});
  }
  h->painter.keepOps = false;
  keystrokes(state, *h);
  state.SetLabel(state.range(0) ? "Qt shaper" : "fake shaper");
}
BENCHMARK(BM_KeystrokeFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
