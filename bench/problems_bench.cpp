// The problems page.
// - allProblems with ten open documents of 1,000 rows each and 10,000 check rows (it runs on
//   every frame of the page), beside copying the same rows into one vector. Targets: under
//   2 ms and at most 5x the copy.
// - parseVetOutput of a generated 100,000-line vet output, beside splitting the same text
//   into lines alone. Target: under 100 ms.
// - One frame (view pass, layout and paint with the recording painter, the Qt shaper
//   offscreen) of the problems page with 20,000 rows, of which only those in view are built.
//   Target: under 2 ms.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "app/testing/headless_app.h"
#include "bench/load.h"
#include "editor/document/buffer.h"
#include "kit/qt/offscreen.h"
#include "kit/testing/harness.h"
#include "task/vet_output.h"

namespace {

using namespace kestrava;
using app::testing::HeadlessApp;

task::Problem row(int file, int line, const char* source) {
  return {"/bench/ws/pkg" + std::to_string(file % 100) + "/file" + std::to_string(file) + ".go", line, 5,
          "undefined: name" + std::to_string(line), 0, source};
}

// Ten open documents of 1,000 language-server rows each, and 10,000 check rows of which a
// tenth repeat a document's row.
struct Rows {
  HeadlessApp h;
  Rows() {
    app::App& a = h.app();
    a.root = "/bench/ws";
    for (int d = 0; d < 10; d++) {
      auto doc = a.newDoc(row(d, 1, "").Path, editor::NewBuffer("package p\n"));
      for (int l = 1; l <= 1000; l++) doc->problems.push_back(row(d, l, ""));
      a.docs.push_back(doc);
    }
    for (int i = 0; i < 10000; i++) a.wsState.items.push_back(i % 10 == 0 ? row(i % 10, i % 1000 + 1, "vet") : row(100 + i, i, "vet"));
  }
};

void BM_AllProblems(benchmark::State& state) {
  Rows r;
  for (auto _ : state) benchmark::DoNotOptimize(r.h->allProblems());
  recordLoad(state);
}
BENCHMARK(BM_AllProblems)->Unit(benchmark::kMicrosecond);

void BM_CopyRows(benchmark::State& state) {
  Rows r;
  for (auto _ : state) {
    std::vector<task::Problem> rows;
    for (const auto& d : r.h->docs) rows.insert(rows.end(), d->problems.begin(), d->problems.end());
    rows.insert(rows.end(), r.h->wsState.items.begin(), r.h->wsState.items.end());
    benchmark::DoNotOptimize(rows);
  }
  recordLoad(state);
}
BENCHMARK(BM_CopyRows)->Unit(benchmark::kMicrosecond);

const std::string& vetText() {
  static const std::string text = [] {
    std::string t;
    for (int i = 0; i < 100000; i++) {
      if (i % 50 == 0) t += "# example.org/m/pkg" + std::to_string(i / 50) + "\n";
      t += "./pkg" + std::to_string(i % 100) + "/f.go:" + std::to_string(i + 1) + ":2: self-assignment of s to s\n";
    }
    return t;
  }();
  return text;
}

void BM_ParseVetOutput(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(task::parseVetOutput("/bench/ws", vetText()));
  recordLoad(state);
}
BENCHMARK(BM_ParseVetOutput)->Unit(benchmark::kMillisecond);

void BM_SplitLines(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<std::string_view> lines;
    std::string_view s = vetText();
    for (size_t nl; (nl = s.find('\n')) != std::string_view::npos; s.remove_prefix(nl + 1)) lines.push_back(s.substr(0, nl));
    benchmark::DoNotOptimize(lines);
  }
  recordLoad(state);
}
BENCHMARK(BM_SplitLines)->Unit(benchmark::kMillisecond);

void BM_ProblemsPageFrame(benchmark::State& state) {
  static kit::qt::OffscreenApp qtApp;
  static std::unique_ptr<kit::Shaper> shaper = kit::qt::MakeQtShaper();
  HeadlessApp h;
  app::App& a = h.app();
  a.root = "/bench/ws";
  for (int i = 0; i < 20000; i++) a.wsState.items.push_back(row(i, i + 1, "vet"));
  kit::testing::Harness frames(
      [&](kit::Frame& f) {
        f.setTheme(a.th);
        f.key("page").column([&] { a.problemView(f); }).fillWidth().height(300);
      },
      *shaper, {1000, 300});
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
  recordLoad(state);
}
BENCHMARK(BM_ProblemsPageFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
