// The vertical geometry of a million-line document with wrap on: a frame's queries, the
// painting pattern (counts recorded one line at a time between queries) and an edit followed
// by the first query, each beside a plain prefix-sum array rebuilt after every count change.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "editor/view/heights.h"

namespace {

using kestrava::editor::block;
using kestrava::editor::heights;
using kestrava::editor::lineSpan;

constexpr int lines = 1'000'000;
constexpr float lh = 20;

int rowsOf(int k) { return 1 + (k * 7) % 3; }

// Folds spread over the document, each hiding the 50 lines after its first line.
std::vector<lineSpan> folds(int count) {
  std::vector<lineSpan> s;
  const int step = lines / count;
  for (int i = 0; i < count; i++) s.push_back({i * step + 1, i * step + 50});
  return s;
}

std::vector<block> blocks(int count) {
  std::vector<block> b;
  const int step = lines / count;
  for (int i = 0; i < count; i++)
    b.push_back(
        {.line = i * step + (i % 4 == 0 ? 7 : 0), .below = i % 2 == 1, .height = 60, .sticky = i % 3 == 0});
  return b;
}

heights makeIndex(int foldCount, int blockCount) {
  heights h;
  h.lh = lh;
  h.setLines(lines);
  h.wraps.reset(lines, true);
  for (int k = 0; k < lines; k++) h.wraps.set(k, rowsOf(k));
  h.setHidden(folds(foldCount));
  h.setBlocks(std::make_shared<const std::vector<block>>(blocks(blockCount)));
  (void)h.total();
  return h;
}

// The peer: the top of every line in one array, rebuilt whole whenever anything changes.
struct prefixArray {
  std::vector<uint16_t> rows;
  std::vector<uint8_t> hidden;
  std::vector<lineSpan> spans;
  std::vector<float> above, below;
  std::vector<double> tops;

  prefixArray(int foldCount, int blockCount)
      : rows(lines), hidden(lines), spans(folds(foldCount)), above(lines), below(lines) {
    for (int k = 0; k < lines; k++) rows[size_t(k)] = uint16_t(rowsOf(k));
    for (const lineSpan& s : spans)
      for (int k = s.from; k <= s.to; k++) hidden[size_t(k)] = 1;
    for (const block& b : blocks(blockCount))
      if (b.sticky || !hidden[size_t(b.line)]) (b.below ? below : above)[size_t(b.line)] += b.height;
    rebuild();
  }
  void rebuild() {
    tops.resize(rows.size() + 1);
    double y = 0;
    for (size_t k = 0; k < rows.size(); k++) {
      tops[k] = y;
      y += above[k] + below[k] + (hidden[k] ? 0.0 : double(lh) * rows[k]);
    }
    tops[rows.size()] = y;
  }
  double top(int k) const { return tops[size_t(std::clamp(k, 0, int(rows.size())))]; }
  int lineAt(double y) const {
    auto it = std::upper_bound(tops.begin(), tops.end() - 1, y);
    int k = std::max(int(it - tops.begin()) - 1, 0);
    while (k > 0 && hidden[size_t(k)]) k--;
    return k;
  }
  double bottom(int k) const { return tops[size_t(k) + 1]; }
};

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "geometry_bench: the index and the array disagree on %s\n", what);
  std::abort();
}

// Both sides must give the same answers, or the comparison means nothing.
void sameResults(heights& h, const prefixArray& a) {
  for (int k = 0; k < lines; k += 997) {
    check(h.top(k) == a.top(k), "top");
    check(h.geometry(k).bottom == a.bottom(k), "bottom");
    check(h.lineAt(a.top(k) + 1) == a.lineAt(a.top(k) + 1), "lineAt");
  }
}

// 2,000 tops and 200 line lookups around a scroll position that moves every frame.
template <typename Index>
double frameQueries(Index& x, int frame) {
  const int first = (frame * 7919) % (lines - 3000);
  double sum = 0;
  for (int i = 0; i < 2000; i++) sum += x.top(first + i);
  const double y0 = x.top(first);
  for (int i = 0; i < 200; i++) sum += x.lineAt(y0 + i * 37.0);
  return sum;
}

void BM_FrameQueries(benchmark::State& state) {
  heights h = makeIndex(100, 100);
  int frame = 0;
  for (auto _ : state) benchmark::DoNotOptimize(frameQueries(h, frame++));
}
BENCHMARK(BM_FrameQueries)->Unit(benchmark::kMicrosecond);

void BM_FrameQueriesArray(benchmark::State& state) {
  prefixArray a(100, 100);
  int frame = 0;
  for (auto _ : state) benchmark::DoNotOptimize(frameQueries(a, frame++));
}
BENCHMARK(BM_FrameQueriesArray)->Unit(benchmark::kMicrosecond);

// The 60 visible lines from a start, skipping hidden ones.
std::vector<int> visibleFrom(const heights& h, int start) {
  std::vector<int> out;
  for (int k = start; out.size() < 60; k++)
    if (!h.isHidden(k)) out.push_back(k);
  return out;
}

void BM_PaintCounts(benchmark::State& state) {
  heights h = makeIndex(10000, 100);
  prefixArray a(10000, 100);
  sameResults(h, a);
  const std::vector<int> shown = visibleFrom(h, 500'000);
  int frame = 0;
  for (auto _ : state) {
    frame++;
    double sum = 0;
    for (int k : shown) {
      h.wraps.set(k, 2 + (k + frame) % 2);  // a newly measured count each time
      sum += h.geometry(k).bottom;
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_PaintCounts)->Unit(benchmark::kMicrosecond);

void BM_PaintCountsArray(benchmark::State& state) {
  heights h = makeIndex(10000, 100);
  prefixArray a(10000, 100);
  const std::vector<int> shown = visibleFrom(h, 500'000);
  int frame = 0;
  for (auto _ : state) {
    frame++;
    double sum = 0;
    for (int k : shown) {
      a.rows[size_t(k)] = uint16_t(2 + (k + frame) % 2);
      a.rebuild();
      sum += a.bottom(k);
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_PaintCountsArray)->Unit(benchmark::kMillisecond);

// An edit over 1,000 lines, then the frame's first query. Arg 0: a paste over as many lines
// (the count stays); arg 1: the lines joined into one, then split again, frame by frame.
void BM_SpliceThenQuery(benchmark::State& state) {
  heights h = makeIndex(100, 100);
  bool joined = false;
  for (auto _ : state) {
    if (state.range(0) == 0)
      h.wraps.splice(400'000, 1000, 1000);
    else
      h.wraps.splice(400'000, joined ? 1 : 1000, joined ? 1000 : 1);
    joined = !joined && state.range(0) == 1;
    h.setLines(h.wraps.count());
    h.dirty = true;  // as the view marks it after an edit
    benchmark::DoNotOptimize(h.top(700'000));
  }
}
BENCHMARK(BM_SpliceThenQuery)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_SpliceThenQueryArray(benchmark::State& state) {
  prefixArray a(100, 100);
  bool joined = false;
  for (auto _ : state) {
    const size_t removed = state.range(0) == 0 || !joined ? 1000 : 1;
    const size_t inserted = state.range(0) == 0 || joined ? 1000 : 1;
    a.rows.erase(a.rows.begin() + 400'000, a.rows.begin() + 400'000 + long(removed));
    a.rows.insert(a.rows.begin() + 400'000, inserted, uint16_t(1));
    a.hidden.erase(a.hidden.begin() + 400'000, a.hidden.begin() + 400'000 + long(removed));
    a.hidden.insert(a.hidden.begin() + 400'000, inserted, uint8_t(0));
    a.above.erase(a.above.begin() + 400'000, a.above.begin() + 400'000 + long(removed));
    a.above.insert(a.above.begin() + 400'000, inserted, 0.0f);
    a.below.erase(a.below.begin() + 400'000, a.below.begin() + 400'000 + long(removed));
    a.below.insert(a.below.begin() + 400'000, inserted, 0.0f);
    joined = !joined && state.range(0) == 1;
    a.rebuild();
    benchmark::DoNotOptimize(a.top(700'000));
  }
}
BENCHMARK(BM_SpliceThenQueryArray)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
