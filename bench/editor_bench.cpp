// The editor object following its buffer: a sync after one edit of 10,000 changes with
// 10,000 carets and a full selection history (1,000,000 stored selections), beside a plain
// mapOffset loop over the same positions; an idle sync; caretRect and offsetAt on a
// 1,000,000-line file.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "bench/corpus.h"
#include "editor/core/editor.h"

namespace {

using namespace kestrava;
using namespace kestrava::editor;

constexpr int carets = 10000;

// 10,000 lines with a caret on each, and 100 history lists of 10,000 selections.
struct Setup {
  std::shared_ptr<Buffer> b;
  Editor e;
  std::vector<Edit> edits;  // one character inserted at every caret

  Setup() : b(NewBuffer(std::string(size_t(carets) * 40, 'x'))) {
    e.init(b, nullptr, {});
    std::vector<sel> list;
    for (int i = 0; i < carets; ++i) list.push_back({int64_t(i) * 40, int64_t(i) * 40, -1, i + 1});
    for (int h = 0; h < 101; ++h) {
      for (sel& s : list) s.goal = float(h);
      e.setSels(list, 0);
    }
    for (int i = 0; i < carets; ++i) edits.push_back({int64_t(i) * 40, int64_t(i) * 40, "y"});
  }
};

void BM_SyncAfterTenThousandChanges(benchmark::State& state) {
  Setup s;
  size_t stored = 0;
  for (const auto& l : s.e.selUndo) stored += l.size();
  for (auto _ : state) {
    state.PauseTiming();
    s.b->Edit(s.edits);
    state.ResumeTiming();
    s.e.sync();
  }
  state.counters["history"] = double(stored);
}
BENCHMARK(BM_SyncAfterTenThousandChanges)->Unit(benchmark::kMillisecond);

// The floor: the same positions mapped by a plain loop through the same change list.
void BM_PlainMapOffsetLoop(benchmark::State& state) {
  Setup s;
  s.b->Edit(s.edits);
  changeList changes = s.b->changesSince(s.b->Version() - 1).lists.at(0);
  std::vector<int64_t> positions;
  for (const sel& x : s.e.sels) positions.push_back(x.head);
  for (const auto& l : s.e.selUndo) {
    for (const sel& x : l) positions.push_back(x.head);
  }
  for (auto _ : state) {
    for (int64_t& p : positions) p = mapOffset(p, changes, Stick::After);
    benchmark::DoNotOptimize(positions.data());
  }
  state.counters["positions"] = double(positions.size());
}
BENCHMARK(BM_PlainMapOffsetLoop)->Unit(benchmark::kMillisecond);

void BM_IdleSync(benchmark::State& state) {
  Setup s;
  for (auto _ : state) s.e.sync();
}
BENCHMARK(BM_IdleSync);

struct Million {
  std::shared_ptr<Buffer> b = NewBuffer(bench::lines1M());
  Editor e;
  Million() {
    e.init(b, nullptr, {});
    e.viewH = 800;
  }
};

Million& million() {
  static Million m;
  return m;
}

// Carets on the visible lines of the middle of the file, as painting and input ask for them
// (their layouts are cached; the lookups run on the geometry of all 1,000,000 lines).
constexpr int firstShown = 500000, shown = 60;

void BM_CaretRect(benchmark::State& state) {
  Million& m = million();
  const Snapshot snap = m.b->Snapshot();
  const int64_t from = snap.LineStart(firstShown), to = snap.LineStart(firstShown + shown);
  int64_t at = from;
  for (auto _ : state) {
    at = from + (at - from + 7919) % (to - from);
    benchmark::DoNotOptimize(m.e.caretRect(at));
  }
}
BENCHMARK(BM_CaretRect);

void BM_OffsetAt(benchmark::State& state) {
  Million& m = million();
  const double top = m.e.view.heights.top(firstShown), height = shown * 20.0;
  double y = 0;
  for (auto _ : state) {
    y = std::fmod(y + 7.5 * 20 + 3, height);
    benchmark::DoNotOptimize(m.e.offsetAt(37, top + y));
  }
}
BENCHMARK(BM_OffsetAt);

}  // namespace

BENCHMARK_MAIN();
