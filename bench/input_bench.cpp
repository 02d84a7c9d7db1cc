// Input: a key press through the input handler beside the same command run directly (moving
// 10,000 carets), one pointer move of a selection drag over a 1,000,000-line buffer beside the
// offset lookup it rests on, and one composition step at 10,000 carets beside typing the same
// text there.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "editor/core/editor.h"
#include "editor/core/input.h"
#include "editor/core/run.h"
#include "editor/core/typing.h"
#include "kit/events.h"

namespace {

using namespace kestrava;
using namespace kestrava::editor;

// Line count and caret count in one: Carets builds a text of this many lines and puts one caret on
// each.
constexpr int carets = 10000;

// Every line is exactly width bytes plus a newline, because resize pads the short prefix with x.
// Line i therefore starts at i * (width + 1), and the reserve is exact: 10,000 lines of 80 take
// 810,000 bytes.
std::string linesOf(int n, int width) {
  std::string s;
  s.reserve(size_t(n) * size_t(width + 1));
  for (int i = 0; i < n; ++i) {
    std::string line = "line " + std::to_string(i) + " ";
    line.resize(size_t(width), 'x');
    s += line + "\n";
  }
  return s;
}

struct Carets {
  std::shared_ptr<Buffer> b = NewBuffer(linesOf(carets, 80));
  Editor e;
  Carets() {
    e.init(b, nullptr, {});
    e.viewH = 600;
    e.r = {0, 0, 800, 600};
    std::vector<sel> list;
    for (int i = 0; i < carets; ++i) {
      int64_t at = e.view.text.LineStart(i) + 40;
      list.push_back(e.newSel(at, at));
    }
    e.setSels(list, 0);
  }
};

void BM_KeyThroughInput(benchmark::State& state) {
  Carets c;
  const kit::InputEvent right{kit::KeyDown{Key::Right, 0, ""}, {}}, left{kit::KeyDown{Key::Left, 0, ""}, {}};
  bool flip = false;
  for (auto _ : state) {
    // Right first, then left: each pair brings the carets back, so a long run never drifts to the
    // line ends.
    benchmark::DoNotOptimize(input(c.e, (flip = !flip) ? right : left));
  }
}
BENCHMARK(BM_KeyThroughInput)->Unit(benchmark::kMicrosecond);

void BM_RunDirectly(benchmark::State& state) {
  Carets c;
  bool flip = false;
  for (auto _ : state) {
    Command cmd = (flip = !flip) ? Command::MoveRight : Command::MoveLeft;
    benchmark::DoNotOptimize(c.e.retry([&] { return run(c.e, cmd); }));
  }
}
BENCHMARK(BM_RunDirectly)->Unit(benchmark::kMicrosecond);

// What input adds above the command: the hook check, the sync, the key map and the chord.
void BM_DispatchWithoutCommand(benchmark::State& state) {
  Carets c;
  const kit::InputEvent right{kit::KeyDown{Key::Right, 0, ""}, {}};
  // Moves no caret itself, so the same key can repeat without alternating.
  auto nothing = [](Editor&, Command) { return true; };
  for (auto _ : state) benchmark::DoNotOptimize(input(c.e, right, nothing));
}
BENCHMARK(BM_DispatchWithoutCommand)->Unit(benchmark::kMicrosecond);

// An editor held in the middle of a drag: the constructor presses the button and no release
// follows. Size and scroll are set before the press, since the point is resolved against them.
struct Drag {
  std::shared_ptr<Buffer> b = NewBuffer(linesOf(1000000, 40));
  Editor e;
  Drag() {
    e.init(b, nullptr, {});
    e.viewH = 600;
    e.r = {0, 0, 800, 600};
    e.setScroll(10000000);
    input(e, {kit::PointerDown{{100, 100}, kit::PrimaryButton, 1, 0}, {}});
  }
};

void BM_DragStep(benchmark::State& state) {
  Drag d;
  bool flip = false;
  for (auto _ : state) {
    // Two distant points in turn, so that each move has a new selection end to find.
    kit::Point p = (flip = !flip) ? kit::Point{300, 500} : kit::Point{120, 140};
    benchmark::DoNotOptimize(input(d.e, {kit::PointerMove{p, 0}, {}}));
  }
  state.counters["sel_len"] = double(d.e.sels[0].end() - d.e.sels[0].start());
}
BENCHMARK(BM_DragStep)->Unit(benchmark::kMicrosecond);

void BM_DragOffsetLookupOnly(benchmark::State& state) {
  Drag d;
  bool flip = false;
  for (auto _ : state) {
    kit::Point p = (flip = !flip) ? kit::Point{300, 500} : kit::Point{120, 140};
    // Pointer positions are relative to the view while offsetAt counts y from the top of the text,
    // hence the added scroll.
    benchmark::DoNotOptimize(d.e.offsetAt(p.x, p.y + d.e.scrollY));
  }
}
BENCHMARK(BM_DragOffsetLookupOnly)->Unit(benchmark::kMicrosecond);

void BM_CompositionStep(benchmark::State& state) {
  Carets c;
  const kit::Utf16Range none{-1, -1};
  bool flip = false;
  for (auto _ : state) {
    // Alternating texts make each step a real replacement. Nothing commits, so the composition
    // stays open throughout.
    c.e.textInput.SetMarkedText((flip = !flip) ? "ni" : "nh", {2, 2}, none);
  }
}
BENCHMARK(BM_CompositionStep)->Unit(benchmark::kMillisecond);

void BM_InsertSameText(benchmark::State& state) {
  Carets c;
  // Nothing is undone, so the text grows by 20,000 bytes an iteration.
  for (auto _ : state) benchmark::DoNotOptimize(insert(c.e, "ni"));
}
BENCHMARK(BM_InsertSameText)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
