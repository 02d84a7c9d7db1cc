// The output panel, each figure beside its peer in the same run:
// - a 100 MB build log shown with cat through startTaskIn, the pump and appendOut on a
//   workbench without a window, whose UI loop (the posted closures) runs on this thread, until
//   the summary line is appended; beside it the same cat into a pipe read to its end and split
//   into lines with memchr. Targets: the whole ingest under 1 s and at most 4x the pipe; no
//   applied closure above 2 ms on the UI thread (max_closure_ms, slow_closures; the thread's
//   CPU time of the longest, max_closure_cpu_ms, tells preemption on a loaded machine apart);
// - one frame of the run page holding 8,000 lines (view pass, layout and paint, fake shaper
//   and recording painter), beside a frame of the empty page. Target: under 2 ms.
// Wall time is the measure; CPU seconds (all threads and cat's) and the load stand beside it.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <string.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include "app/testing/headless_app.h"
#include "base/log.h"
#include "bench/build_log.h"
#include "bench/load.h"
#include "kit/testing/harness.h"
#include "sys/process.h"

namespace {

using namespace kestrava;
using Clock = std::chrono::steady_clock;

std::map<std::string, double> bestWall;
bool logMade = false;

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

struct closureTimes {
  double longest = 0, longestCpu = 0;  // ms: wall (preemption included) and this thread's CPU
  int slow = 0;                        // closures over 2 ms of wall time
};

// The UI loop of a windowless workbench: runs what the pump posts, one closure at a time, until
// the command's summary is there.
void runUntilSummary(app::testing::HeadlessApp& h, closureTimes& t) {
  while (h->running) {
    const auto t0 = Clock::now();
    const double c0 = threadCpuMs();
    if (!h.window().runNext()) {
      std::this_thread::sleep_for(std::chrono::microseconds(100));
      continue;
    }
    const double ms = msSince(t0);
    t.longest = std::max(t.longest, ms);
    t.longestCpu = std::max(t.longestCpu, threadCpuMs() - c0);
    if (ms > 2) t.slow++;
  }
}

template <class Run>
void timed(benchmark::State& state, const char* name, Run run) {
  double best = 1e9, cpu = 0;
  for (auto _ : state) {
    const double c0 = bench::cpuSeconds();
    const auto t0 = Clock::now();
    run(state);
    const double s = msSince(t0) / 1e3;
    state.SetIterationTime(s);
    best = std::min(best, s);
    cpu += bench::cpuSeconds() - c0;
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bench::kLogBytes));
  state.counters["best_ms"] = best * 1e3;
  state.counters["cpu_s"] = cpu / double(state.iterations());
  recordLoad(state);
  bestWall[name] = best;
}

void BM_CatThroughThePanel(benchmark::State& state) {
  const std::string& log = bench::buildLog();
  logMade = true;
  closureTimes times;
  size_t kept = 0;
  timed(state, "panel", [&](benchmark::State&) {
    app::testing::HeadlessApp h;
    h->startTaskIn("cat", "", nullptr, "cat", {log});
    runUntilSummary(h, times);
    kept = h->out.size();
  });
  state.counters["max_closure_ms"] = times.longest;
  state.counters["max_closure_cpu_ms"] = times.longestCpu;
  state.counters["slow_closures"] = times.slow;
  state.counters["lines_kept"] = double(kept);
}

void BM_CatIntoAPipe(benchmark::State& state) {
  const std::string& log = bench::buildLog();
  long lines = 0;
  timed(state, "pipe", [&](benchmark::State&) {
    lines = bench::catLines(log);
  });
  state.counters["lines"] = double(lines);
}

BENCHMARK(BM_CatThroughThePanel)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_CatIntoAPipe)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// The run page in a panel of its usual size, with the page bar.
void runPageFrames(benchmark::State& state, size_t lines) {
  app::testing::HeadlessApp h;
  app::App& a = h.app();
  for (size_t i = 0; i < lines; i++)
    a.appendOut("./internal/pkg" + std::to_string(i % 300) + "/file.go:" + std::to_string(i % 2000 + 1) +
                ":7: undefined: someIdentifier");
  a.panel = true;
  a.panelTab = 0;
  a.panelH = 260;
  kit::testing::Harness frames(
      [&](kit::Frame& f) {
        f.setTheme(a.th);
        f.column([&] { a.panelBody(f); }).fillWidth();  // as the bottom card holds it
      },
      {1200, 400});
  frames.painter.keepOps = false;
  for (int i = 0; i < 3; i++) {
    frames.window.services().redraw();
    frames.frame();
  }
  for (auto _ : state) {
    frames.window.services().redraw();
    frames.frame();
    benchmark::DoNotOptimize(frames.painter.count);
  }
  int built = 0;
  for (const auto& n : frames.window.accessibilityTree()) built += n.role == kit::Role::ListItem;
  state.counters["lines"] = double(a.out.size());
  state.counters["rows_built"] = built;
  recordLoad(state);
}

void BM_RunPageOf8000Lines(benchmark::State& state) { runPageFrames(state, 8000); }
void BM_EmptyRunPage(benchmark::State& state) { runPageFrames(state, 0); }
BENCHMARK(BM_RunPageOf8000Lines)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EmptyRunPage)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  SetLogSink([](std::string_view) {});  // the command's log line per run
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (bestWall.count("panel") && bestWall.count("pipe"))
    std::printf("panel/pipe wall time ratio, best runs: %.2f (target at most 4; panel under 1 s)\n",
                bestWall["panel"] / bestWall["pipe"]);
  if (logMade) std::filesystem::remove(bench::buildLog());
  return 0;
}
