// Soft-wrap measuring over the 1,000,000-line Go corpus at 4 ms per frame, against one plain
// width sum per line with no bookkeeping; the same over Chinese text, which takes the path
// that looks at every character; and the near pass after an edit on a 5 MiB minified line at
// the anchor. The fixed-advance test shaper: ASCII is 8 px wide, CJK 16.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

#include "bench/corpus.h"
#include "editor/document/buffer.h"
#include "editor/view/view.h"
#include "kit/testing/fake_shaper.h"

namespace {

using namespace kestrava;
using editor::view;
using std::chrono::steady_clock;

constexpr float wrapWidth = 800;  // 100 columns
constexpr auto frameBudget = std::chrono::milliseconds(4);

struct wrapped {
  kit::testing::FakeShaper shaper;
  std::shared_ptr<editor::Buffer> buf;
  view v;

  explicit wrapped(std::string_view text) : buf(editor::NewBuffer(text)) {
    v.sys = &shaper;
    v.setBuffer(buf);
    v.setStyle(4, 1.5f, 1, {});
  }
  void unmeasure() {
    v.setWrap(false, wrapWidth);
    v.setWrap(true, wrapWidth);
  }
};

wrapped& corpus() {
  static wrapped w(bench::lines1M());
  return w;
}

double ms(steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void BM_MeasureWraps_Frames(benchmark::State& state) {
  wrapped& w = corpus();
  int frames = 0;
  double worst = 0, total = 0;
  for (auto _ : state) {
    w.unmeasure();
    frames = 0;
    worst = 0;
    total = 0;
    for (bool done = false; !done;) {
      const auto t0 = steady_clock::now();
      done = w.v.measureWraps(0, frameBudget);
      const double f = ms(steady_clock::now() - t0);
      worst = std::max(worst, f);
      total += f;
      ++frames;
    }
  }
  state.counters["frames"] = frames;
  state.counters["worst_ms"] = worst;
  state.counters["total_ms"] = total;
  state.counters["rows"] = w.v.heights.rowsOf(0, w.v.heights.n);
}
BENCHMARK(BM_MeasureWraps_Frames)->Unit(benchmark::kMillisecond)->Iterations(5);

// The baseline: one plain width sum per line, nothing recorded.
void plainWidthSumPerLine(benchmark::State& state, wrapped& w) {
  int64_t rows = 0;
  for (auto _ : state) {
    rows = 0;
    w.v.text.EachLine(0, w.v.text.LineCount(), [&](int64_t, int64_t, std::string_view t) {
      rows += 1 + int64_t(w.v.widths.width(t) / wrapWidth);
      return true;
    });
    benchmark::DoNotOptimize(rows);
  }
  state.counters["rows"] = double(rows);
}
void BM_PlainWidthSumPerLine(benchmark::State& state) { plainWidthSumPerLine(state, corpus()); }
BENCHMARK(BM_PlainWidthSumPerLine)->Unit(benchmark::kMillisecond)->Iterations(5);

// 200,000 lines of Chinese comments and strings with some accents, flags and emoji.
wrapped& cjkCorpus() {
  static wrapped w([] {
    const char* parts[] = {"    // 从缓存中读取结果；缓存未命中时查询数据库，然后把结果写回缓存",
                           "    fmt.Println(\"处理完成：\", n, \"条记录\")",
                           "，名称 := \"cafe\u0301\u3000东京\U0001F1EF\U0001F1F5\"",
                           "「错误」的参数会被忽略，请检查配置文件中的“超时”设置",
                           " \U0001F44D\U0001F3FD 完成 ok"};
    std::string text;
    for (int i = 0; i < 200000; ++i) {
      for (int k = 0; k <= i % 4; ++k) text += parts[(i + k * 3) % std::size(parts)];
      text += '\n';
    }
    return text;
  }());
  return w;
}

// Measuring every line at once.
void BM_MeasureWrapsCJK(benchmark::State& state) {
  wrapped& w = cjkCorpus();
  for (auto _ : state) {
    w.unmeasure();
    benchmark::DoNotOptimize(w.v.measureWraps(0, std::chrono::seconds(60)));
  }
  state.counters["rows"] = w.v.heights.rowsOf(0, w.v.heights.n);
}
BENCHMARK(BM_MeasureWrapsCJK)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PlainWidthSumPerLineCJK(benchmark::State& state) { plainWidthSumPerLine(state, cjkCorpus()); }
BENCHMARK(BM_PlainWidthSumPerLineCJK)->Unit(benchmark::kMillisecond)->Iterations(5);

// A 5 MiB minified line at line 100, edited, then measured around it.
void BM_NearPassAfterEditOnMinifiedLine(benchmark::State& state) {
  std::string text;
  for (int i = 0; i < 100; i++) text += "\tx := fmt.Sprintf(\"%d\", n) // count\n";
  const std::string chunk = "function(a,b){return a.map(function(c){return c*b+1})},var q=[1,2,3];";
  while (text.size() < 5 * bench::mib) text += chunk;
  text += "\n";
  for (int i = 0; i < 100; i++) text += "\tx := fmt.Sprintf(\"%d\", n) // count\n";
  static wrapped w(text);
  w.unmeasure();
  while (!w.v.measureWraps(100, std::chrono::seconds(1))) {
  }
  const int64_t at = w.v.text.LineStart(100) + 1000;
  double worst = 0;
  for (auto _ : state) {
    state.PauseTiming();
    w.buf->Edit({{at, at, "x"}});
    w.v.sync([](const editor::changeList&) {});
    state.ResumeTiming();
    const auto t0 = steady_clock::now();
    w.v.measureWraps(100, frameBudget);
    worst = std::max(worst, ms(steady_clock::now() - t0));
  }
  state.counters["rows"] = w.v.heights.wraps.rows(100);
  state.counters["worst_ms"] = worst;
}
BENCHMARK(BM_NearPassAfterEditOnMinifiedLine)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
