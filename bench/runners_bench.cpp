// parseArgs of a 4 KB argument line, beside splitting it at blanks. Google Benchmark's CPU
// time is printed beside the wall time; the load average is a counter.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <vector>

#include "task/run_config.h"
#include "load.h"

namespace {

using namespace kestrava;

std::string argLine() {
  std::string s;
  for (int i = 0; s.size() < 4096; ++i)
    s += i % 5 == 0 ? "-tags \"integration e2e\" " : "-flag" + std::to_string(i) + "=value ";
  return s;
}

void BM_ParseArgs4KB(benchmark::State& state) {
  const std::string line = argLine();
  for (auto _ : state) benchmark::DoNotOptimize(task::parseArgs(line));
  recordLoad(state);
}
BENCHMARK(BM_ParseArgs4KB);

void BM_SplitAtBlanks(benchmark::State& state) {
  const std::string line = argLine();
  for (auto _ : state) {
    std::vector<std::string> out;
    std::string_view t = line;
    for (size_t b = t.find_first_not_of(' '); b != std::string_view::npos; b = t.find_first_not_of(' ', b)) {
      size_t e = std::min(t.find(' ', b), t.size());
      out.emplace_back(t.substr(b, e - b));
      b = e;
    }
    benchmark::DoNotOptimize(out);
  }
  recordLoad(state);
}
BENCHMARK(BM_SplitAtBlanks);

}  // namespace

BENCHMARK_MAIN();
