// The rescan of test functions after a keystroke in a generated 20 MB Go file, beside the
// same pattern run over the whole text. Google Benchmark's CPU time is printed beside the
// wall time; the load average is a counter, since the machine is shared.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "task/go_patterns.h"
#include "task/test_funcs.h"
#include "load.h"

namespace {

using namespace kestrava;

// Test functions among ordinary code, about 20 MB.
std::string goFile() {
  std::string s = "package big\n\nimport \"testing\"\n\n";
  std::mt19937 rng(81);
  for (int i = 0; s.size() < (20u << 20); ++i) {
    if (rng() % 4 == 0) s += "func TestCase" + std::to_string(i) + "(t *testing.T) {\n";
    else s += "func helper" + std::to_string(i) + "(a, b int) int {\n";
    for (int k = 0; k < 8; ++k) s += "\tx := a + b*" + std::to_string(k) + " // a line of ordinary code\n";
    s += "\treturn x\n}\n\n";
  }
  return s;
}

void BM_ScanTestFuncsAfterKeystroke(benchmark::State& state) {
  std::string text = goFile();
  size_t at = text.size() / 2;
  for (auto _ : state) {
    state.PauseTiming();
    text.insert(at, 1, 'x');  // the keystroke, not measured
    state.ResumeTiming();
    auto funcs = task::scanTestFuncs(text);
    benchmark::DoNotOptimize(funcs);
    state.PauseTiming();
    text.erase(at, 1);
    state.ResumeTiming();
  }
  recordLoad(state);
}
BENCHMARK(BM_ScanTestFuncsAfterKeystroke)->Unit(benchmark::kMillisecond);

void BM_PatternOverWholeText(benchmark::State& state) {
  std::string text = goFile();
  size_t at = text.size() / 2;
  for (auto _ : state) {
    state.PauseTiming();
    text.insert(at, 1, 'x');
    state.ResumeTiming();
    auto m = task::TestFuncPattern().FindAll(text);
    benchmark::DoNotOptimize(m);
    state.PauseTiming();
    text.erase(at, 1);
    state.ResumeTiming();
  }
  recordLoad(state);
}
BENCHMARK(BM_PatternOverWholeText)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
