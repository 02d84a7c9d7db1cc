// The local history's part on the UI thread: snapshotAsync of the 32 MiB Go corpus (the
// buffer's immutable snapshot and the hand-over to a background task; the encoding, hashing
// and writing run there), beside taking the buffer's snapshot alone. Target: under 1 ms.
// And typing at 100 keys a second into a 1 MiB document, pausing 4 s after every 300 keys so
// that the pause's snapshot and the pending list are written while typing goes on, with the
// history on beside the history off: no frame over 16 ms (max_frame_ms; the longest frame's
// processor time, waits and preemptions beside it tell the workbench's part from the system's).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "app/testing/headless_app.h"
#include "app/views/workbench_fixture.h"
#include "history/store.h"
#include "bench/corpus.h"
#include "bench/load.h"

namespace {

using namespace kestrava;

app::testing::HeadlessApp& workbench() {
  static app::testing::HeadlessApp h;
  return h;
}

app::Doc* corpusDoc() {
  static app::Doc* doc = [] {
    const std::string path = workbench().home() + "/history-corpus.go";
    std::ofstream(path, std::ios::binary) << bench::corpus32();
    auto d = workbench().app().loadDoc(path);
    return d ? d->get() : nullptr;
  }();
  return doc;
}

// The calling thread's clocks: wall and processor time, and its context switches.
struct threadTimes {
  double wallMs = 0, cpuMs = 0;
  long waits = 0, preempted = 0;
  static threadTimes Now() {
    timespec cpu{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    const double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
    return {wall, double(cpu.tv_sec) * 1e3 + double(cpu.tv_nsec) / 1e6, u.ru_nvcsw, u.ru_nivcsw};
  }
  threadTimes operator-(const threadTimes& o) const {
    return {wallMs - o.wallMs, cpuMs - o.cpuMs, waits - o.waits, preempted - o.preempted};
  }
};

void waitForTasks() {
  while (app::App::tasksRunning() != 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
}

void BM_SnapshotAsyncUIPart(benchmark::State& state) {
  app::Doc* d = corpusDoc();
  if (!d) return state.SkipWithError("loadDoc failed");
  for (auto _ : state) {
    workbench().app().snapshotAsync(*d, "auto", true);
    state.PauseTiming();
    waitForTasks();
    state.ResumeTiming();
  }
  recordLoad(state);
}

// The floor: the buffer's snapshot that the task keeps.
void BM_BufferSnapshotPeer(benchmark::State& state) {
  app::Doc* d = corpusDoc();
  if (!d) return state.SkipWithError("loadDoc failed");
  for (auto _ : state) benchmark::DoNotOptimize(d->buf->Snapshot());
  recordLoad(state);
}

// One frame per key: the key, the frame built for it and the 10 ms until the next key (the
// window's clock), in which due delays run. Every 300th key is followed by a 4 s pause.
void BM_TypingFrames(benchmark::State& state) {
  static app::testing::Workbench w;
  static app::Doc* d = [] {
    const std::string path = w.h.home() + "/typing.go";
    const std::string& all = bench::corpus32();
    std::ofstream(path, std::ios::binary) << all.substr(0, all.find('\n', 1 << 20) + 1);
    w.openWorkspace();
    auto opened = w->loadDoc(path);
    w.redraw();
    return opened ? opened->get() : nullptr;
  }();
  if (!d) return state.SkipWithError("loadDoc failed");
  static history::NowFn clock = history::setHistoryClock([] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(w.h.window().clock.Now().time_since_epoch()).count();
  });
  w->set.History = w->set.AutoSnapshot = state.range(0) == 1;
  state.SetLabel(state.range(0) == 1 ? "history on" : "history off (peer)");
  double sum = 0, maxCpu = 0;
  threadTimes worst{};
  int64_t keys = 0;
  for (auto _ : state) {
    const threadTimes t0 = threadTimes::Now();
    d->buf->Edit({{d->buf->Len() / 2, d->buf->Len() / 2, "x"}});
    w.redraw();
    w.h.advance(std::chrono::milliseconds(++keys % 300 == 0 ? 4000 : 10));
    const threadTimes frame = threadTimes::Now() - t0;
    state.SetIterationTime(frame.wallMs / 1000);
    if (frame.wallMs > worst.wallMs) worst = frame;
    maxCpu = std::max(maxCpu, frame.cpuMs);
    sum += frame.wallMs;
  }
  waitForTasks();
  state.counters["max_frame_ms"] = worst.wallMs;
  state.counters["mean_frame_ms"] = sum / double(keys);
  // Whether the longest frame was the workbench's work or the system's: its own processor
  // time, and the times the thread waited (for a lock, the disk) or was preempted.
  state.counters["max_frame_cpu_ms"] = worst.cpuMs;
  state.counters["max_frame_waits"] = double(worst.waits);
  state.counters["max_frame_preempted"] = double(worst.preempted);
  state.counters["max_cpu_ms"] = maxCpu;
  recordLoad(state);
}

// Each iteration waits for its background encoding (tens of ms): a fixed count keeps the run short.
BENCHMARK(BM_SnapshotAsyncUIPart)->Iterations(40)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_BufferSnapshotPeer)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TypingFrames)->Arg(1)->Arg(0)->Iterations(1200)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
