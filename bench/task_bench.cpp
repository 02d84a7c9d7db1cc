// A 100 MB build log streamed by cat through a Task and drained from its line queue,
// beside the same cat into a pipe read with a plain read loop and split with memchr.
// Wall time is the measure (the reader runs on the task's own thread); the process's CPU
// time (all threads, and cat's) and the load average are reported beside it.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "bench/build_log.h"
#include "sys/process.h"
#include "task/task.h"

namespace {

using namespace kestrava;

using bench::buildLog;
using bench::cpuSeconds;
using bench::kLogBytes;

// The best run's wall seconds, by benchmark: on a loaded machine the least disturbed run.
std::map<std::string, double> bestWall;

// Times each run by hand and reports lines per second, CPU seconds and the load.
template <class Run>
void measure(benchmark::State& state, const char* name, Run run) {
  const std::string& log = buildLog();
  long lines = 0;
  double wall = 0, cpu = 0, best = 1e9;
  for (auto _ : state) {
    double c0 = cpuSeconds();
    auto t0 = std::chrono::steady_clock::now();
    lines = run(log);
    double w = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.SetIterationTime(w);
    wall += w;
    best = std::min(best, w);
    cpu += cpuSeconds() - c0;
  }
  double runs = double(state.iterations());
  double load[1] = {0};
  getloadavg(load, 1);
  state.SetItemsProcessed(int64_t(state.iterations()) * lines);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kLogBytes));
  state.counters["lines"] = double(lines);
  state.counters["lines_per_s"] = double(lines) * runs / wall;
  state.counters["best_ms"] = best * 1e3;
  state.counters["cpu_s"] = cpu / runs;
  state.counters["load1"] = load[0];
  bestWall[name] = best;
}

void BM_TaskLines(benchmark::State& state) {
  measure(state, "task", [](const std::string& log) {
    auto t = task::StartWith("", {}, "cat", {log});
    if (!t) std::abort();
    long n = 0;
    while (auto l = (*t)->Lines.Pop()) {
      benchmark::DoNotOptimize(l->data());
      ++n;
    }
    (*t)->Wait();
    return n;
  });
}

void BM_PlainSplitPeer(benchmark::State& state) {
  measure(state, "plain", [](const std::string& log) { return bench::catLines(log); });
}

BENCHMARK(BM_TaskLines)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_PlainSplitPeer)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (bestWall.count("task") && bestWall.count("plain")) {
    std::printf("task/plain wall time ratio, best runs: %.2f (target at most 2)\n", bestWall["task"] / bestWall["plain"]);
  }
  std::filesystem::remove(buildLog());
  return 0;
}
