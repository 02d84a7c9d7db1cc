// The documentation collector, each beside its peer in the same run:
// - Docs over every listed package of the installed Go, against the go/doc helper program
//   (built beforehand) collecting the same in one run (targets: under 1 s, and at most the
//   helper's time); the helper's CPU time is its child's, the counter child_cpu_ms;
// - the Go scanner over every ".go" file under the installation's "src" folder, against
//   reading the same files into memory (target: at least 100 MB/s);
// - a pre-translation run of 1,000 texts against a stand-in service that answers after 50 ms
//   (the chat stand-in's delay mode), with six workers against one (target: at least 5x
//   faster); CPU time is the whole process's.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ai/testing.h"
#include "app/testing/headless_app.h"
#include "bench/load.h"
#include "files/go_source.h"
#include "godoc/docs.h"
#include "godoc/testing.h"
#include "sys/files.h"
#include "sys/testing.h"
#include "base/test_paths.h"

namespace {

using namespace kestrava;
namespace fs = std::filesystem;

const std::string& goRoot() {
  static const std::string r = godoc::GoRoot();
  return r;
}

std::vector<std::string> listed() { return {std::begin(godoc::PreheatPackages), std::end(godoc::PreheatPackages)}; }

double childCpuMs() {
  struct rusage ru{};
  getrusage(RUSAGE_CHILDREN, &ru);
  return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1e3 + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e3;
}

void BM_Docs(benchmark::State& state) {
  if (goRoot().empty()) return state.SkipWithError("no go installed");
  size_t texts = 0;
  for (auto _ : state) {
    texts = 0;
    for (const std::string& p : listed())
      if (auto d = godoc::Docs(p, goRoot())) texts += d->size();
  }
  state.counters["texts"] = double(texts);
  recordLoad(state);
}
BENCHMARK(BM_Docs)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DocsGoDocHelper(benchmark::State& state) {
  if (goRoot().empty()) return state.SkipWithError("no go installed");
  static sys::testing::TempDir dir;
  const std::string helper = dir / "docs_helper";
  if (!fs::exists(helper)) {
    auto built = godoc::testing::BuildDocsHelper(KESTRAVA_SOURCE_DIR + "/src/godoc/testdata/docs_helper", helper,
                                                 KESTRAVA_GOCACHE);
    if (!built) return state.SkipWithError(built.error().Text().c_str());
  }
  size_t texts = 0;
  const double cpu0 = childCpuMs();
  for (auto _ : state) {
    auto out = godoc::testing::RunDocsHelper(helper, goRoot(), listed());
    if (!out) return state.SkipWithError(out.error().Text().c_str());
    texts = 0;
    for (const auto& [path, docs] : *out) texts += docs.texts.size();
  }
  state.counters["texts"] = double(texts);
  state.counters["child_cpu_ms"] = (childCpuMs() - cpu0) / double(state.iterations());
  recordLoad(state);
}
BENCHMARK(BM_DocsGoDocHelper)->Unit(benchmark::kMillisecond)->UseRealTime();

// Every ".go" file of the installation's sources (Debian links "src" into another folder).
const std::vector<std::string>& goFiles() {
  static const std::vector<std::string> files = [] {
    std::vector<std::string> out;
    std::error_code ec;
    const fs::path src = fs::canonical(fs::path(goRoot()) / "src", ec);
    if (ec) return out;
    for (auto it = fs::recursive_directory_iterator(src, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
      if (it->is_regular_file() && it->path().extension() == ".go") out.push_back(it->path().string());
    return out;
  }();
  return files;
}

void BM_ReadGoTree(benchmark::State& state) {
  if (goFiles().empty()) return state.SkipWithError("no go sources");
  int64_t bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    for (const std::string& f : goFiles())
      if (auto b = sys::ReadFile(f)) bytes += int64_t(b->size());
  }
  state.SetBytesProcessed(bytes * int64_t(state.iterations()));
  state.counters["files"] = double(goFiles().size());
  recordLoad(state);
}
BENCHMARK(BM_ReadGoTree)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ScanGoTree(benchmark::State& state) {
  if (goFiles().empty()) return state.SkipWithError("no go sources");
  std::vector<std::string> sources;
  int64_t bytes = 0;
  for (const std::string& f : goFiles())
    if (auto b = sys::ReadFile(f)) {
      bytes += int64_t(b->size());
      sources.push_back(std::move(*b));
    }
  int64_t tokens = 0;
  for (auto _ : state) {
    tokens = 0;
    for (const std::string& s : sources) {
      files::goScanner sc(s);
      while (sc.next().kind != files::goTok::End) tokens++;
    }
    benchmark::DoNotOptimize(tokens);
  }
  state.SetBytesProcessed(bytes * int64_t(state.iterations()));
  state.counters["tokens"] = double(tokens);
  recordLoad(state);
}
BENCHMARK(BM_ScanGoTree)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PreheatRun(benchmark::State& state) {
  static ai::testing::FakeChat chat;
  if (chat.port() == 0) return state.SkipWithError("python3 is missing");
  sys::testing::TempDir root;
  fs::create_directories(root / "src/fmt");
  std::string src = "package fmt\n";
  for (int i = 0; i < 1000; i++) src += "// F" + std::to_string(i) + " is function number " + std::to_string(i) + ".\nfunc F" + std::to_string(i) + "() {}\n";
  sys::testing::WriteAll(root / "src/fmt/doc.go", src);
  sys::testing::ScopedEnv goroot("GOROOT", root.path());
  int64_t added = 0;
  for (auto _ : state) {
    state.PauseTiming();
    app::testing::HeadlessApp h;
    h->set.TranslateDocs = true;
    h->set.AIBaseURL = chat.url("delay/50");
    h->set.AIAPIKey = "sk-bench";
    h->set.AIModel = "model";
    h->preheatWorkers = int(state.range(0));
    state.ResumeTiming();
    h->PreheatDocs();
    auto finished = [&] { return !h->out.empty() && h->out.back().Text.starts_with("✔"); };
    while (!h.drainUntil(finished)) {
    }
    state.PauseTiming();
    added = int64_t(h->trans.size());
    state.ResumeTiming();
  }
  state.counters["translated"] = double(added);
  recordLoad(state);
}
BENCHMARK(BM_PreheatRun)->Arg(6)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

}  // namespace

BENCHMARK_MAIN();
