// Parsing a generated 100,000-block coverage profile, beside splitting its lines alone.
// Google Benchmark's CPU time is printed beside the wall time; the load average is a counter.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "task/coverage.h"
#include "load.h"

namespace {

using namespace kestrava;

std::string profile() {
  std::string s = "mode: set\n";
  for (int i = 0; i < 100000; ++i) {
    int line = 3 + (i % 5000) * 4;
    s += "example.org/big/pkg" + std::to_string(i % 40) + "/file" + std::to_string(i % 300) + ".go:" +
         std::to_string(line) + ".14," + std::to_string(line + 3) + ".2 " + std::to_string(1 + i % 4) + " " +
         std::to_string(i % 3) + "\n";
  }
  return s;
}

void BM_ParseCoverProfile100kBlocks(benchmark::State& state) {
  const std::string text = profile();
  for (auto _ : state) benchmark::DoNotOptimize(task::parseCoverProfile(text));
  recordLoad(state);
}
BENCHMARK(BM_ParseCoverProfile100kBlocks)->Unit(benchmark::kMillisecond);

void BM_SplitLinesAlone(benchmark::State& state) {
  const std::string text = profile();
  for (auto _ : state) {
    size_t n = 0;
    for (std::string_view t = text; !t.empty();) {
      size_t nl = t.find('\n');
      benchmark::DoNotOptimize(t.substr(0, nl));
      t = nl == std::string_view::npos ? std::string_view{} : t.substr(nl + 1);
      ++n;
    }
    benchmark::DoNotOptimize(n);
  }
  recordLoad(state);
}
BENCHMARK(BM_SplitLinesAlone)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
