// A 100 MB build log streamed by cat through a Task and drained from its line queue,
// beside the same cat into a pipe read with a plain read loop and split with memchr.
// Wall time is the measure (the reader runs on the task's own thread); the process's CPU
// time (all threads, and cat's) and the load average are reported beside it.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>

#include "sys/process.h"
#include "task/task.h"

namespace {

using namespace kestrava;

constexpr size_t kLogBytes = 100u << 20;

// Compiler locations, test verdicts and long lines, as a large go build and test prints them.
const std::string& buildLog() {
  static std::string path = [] {
    std::string p = (std::filesystem::temp_directory_path() / "kestrava-task-bench.log").string();
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    std::mt19937 rng(7101);
    size_t written = 0;
    std::string line;
    while (written < kLogBytes) {
      switch (rng() % 8) {
        case 0:
          line = "ok  \texample.org/kfix/app/pkg" + std::to_string(rng() % 500) + "\t0." + std::to_string(rng() % 999) + "s";
          break;
        case 1:
          line = "--- FAIL: TestCase" + std::to_string(rng() % 1000) + " (0.00s)";
          break;
        case 2:
          line = "FAIL\texample.org/kfix/app/pkg" + std::to_string(rng() % 500) + "\t0.101s";
          break;
        case 3:
          line = std::string(200 + rng() % 1848, 'x');  // a long line, up to 2 KB
          break;
        default:
          line = "./internal/pkg" + std::to_string(rng() % 300) + "/file" + std::to_string(rng() % 40) + ".go:" +
                 std::to_string(1 + rng() % 2000) + ":" + std::to_string(1 + rng() % 80) +
                 ": undefined: someIdentifier" + std::to_string(rng() % 100);
      }
      line += '\n';
      f << line;
      written += line.size();
    }
    return p;
  }();
  return path;
}

double cpuSeconds() {
  double s = 0;
  for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
    rusage u{};
    getrusage(who, &u);
    s += double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
  }
  return s;
}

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
  measure(state, "plain", [](const std::string& log) {
    sys::SpawnOptions o;
    o.program = "cat";
    o.args = {log};
    o.out = sys::Stdio::Pipe;
    auto p = sys::Process::Spawn(o);
    if (!p) std::abort();
    sys::Fd out = (*p)->TakeStdout();
    static char buf[65536];
    long n = 0;
    while (true) {
      auto got = sys::ReadSome(out.Get(), buf, sizeof buf);
      if (!got || *got == 0) break;
      const char* at = buf;
      const char* end = buf + *got;
      while (const void* nl = memchr(at, '\n', size_t(end - at))) {
        ++n;
        at = static_cast<const char*>(nl) + 1;
      }
    }
    (*p)->Reap();
    return n;
  });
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
