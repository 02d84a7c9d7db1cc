// The local history's part on the UI thread: snapshotAsync of the 32 MiB Go corpus (the
// buffer's immutable snapshot and the hand-over to a background task; the encoding, hashing
// and writing run there), beside taking the buffer's snapshot alone. Target: under 1 ms.
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "app/testing/headless_app.h"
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

// Each iteration waits for its background encoding (tens of ms): a fixed count keeps the run short.
BENCHMARK(BM_SnapshotAsyncUIPart)->Iterations(40)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_BufferSnapshotPeer)->Unit(benchmark::kMicrosecond);

}  // namespace
