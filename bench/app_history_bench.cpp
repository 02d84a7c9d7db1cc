// The local history's part on the UI thread: snapshotAsync of the 32 MiB Go corpus (the
// buffer's immutable snapshot and the hand-over to a background task; the encoding, hashing
// and writing run there), beside taking the buffer's snapshot alone. Target: under 1 ms.
// And typing at 100 keys a second into a 1 MiB document, pausing 4 s after every 300 keys so
// that the pause's snapshot and the pending list are written while typing goes on, with the
// history on beside the history off: no frame over 16 ms (max_frame_ms).
#include <benchmark/benchmark.h>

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
  double maxMs = 0, sum = 0;
  int64_t keys = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    d->buf->Edit({{d->buf->Len() / 2, d->buf->Len() / 2, "x"}});
    w.redraw();
    w.h.advance(std::chrono::milliseconds(++keys % 300 == 0 ? 4000 : 10));
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    state.SetIterationTime(ms / 1000);
    maxMs = std::max(maxMs, ms);
    sum += ms;
  }
  waitForTasks();
  state.counters["max_frame_ms"] = maxMs;
  state.counters["mean_frame_ms"] = sum / double(keys);
  recordLoad(state);
}

// Each iteration waits for its background encoding (tens of ms): a fixed count keeps the run short.
BENCHMARK(BM_SnapshotAsyncUIPart)->Iterations(40)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_BufferSnapshotPeer)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TypingFrames)->Arg(1)->Arg(0)->Iterations(1200)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
