// The run page bar's work per frame: three cachedRunCmd hits against three plain
// std::unordered_map lookups; a cache miss for the go row (its file checks on the UI thread)
// against the same lstat calls made directly.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unordered_map>

#include "app/testing/headless_app.h"
#include "load.h"

namespace {

using namespace kestrava;

// A workbench on a Go module with its main file active, made once.
app::testing::HeadlessApp& workbench() {
  static app::testing::HeadlessApp* h = [] {
    auto* w = new app::testing::HeadlessApp;
    const std::string root = w->home() + "/mod";
    std::filesystem::create_directories(root);
    std::ofstream(root + "/go.mod") << "module example.com/m\n\ngo 1.19\n";
    std::ofstream(root + "/main.go") << "package main\n\nfunc main() {}\n";
    w->app().setRoot(root);
    (void)w->app().loadDoc(root + "/main.go");
    w->settle();
    return w;
  }();
  return *h;
}

void BM_PageBarHits(benchmark::State& state) {
  app::App& a = workbench().app();
  for (auto act : {app::actBuild, app::actRun, app::actTest}) a.cachedRunCmd(act);
  for (auto _ : state) {
    benchmark::DoNotOptimize(a.cachedRunCmd(app::actBuild));
    benchmark::DoNotOptimize(a.cachedRunCmd(app::actRun));
    benchmark::DoNotOptimize(a.cachedRunCmd(app::actTest));
  }
  recordLoad(state);
}
BENCHMARK(BM_PageBarHits);

void BM_PlainMapLookupsPeer(benchmark::State& state) {
  const std::string root = workbench().app().root;
  std::unordered_map<std::string, std::string> m{
      {"build" + root, "go build ./..."}, {"run" + root, "go run ."}, {"test" + root, "go test ./..."}};
  const std::string keys[] = {"build" + root, "run" + root, "test" + root};
  for (auto _ : state)
    for (const auto& k : keys) benchmark::DoNotOptimize(m.find(k));
  recordLoad(state);
}
BENCHMARK(BM_PlainMapLookupsPeer);

void BM_CacheMissGoRun(benchmark::State& state) {
  app::App& a = workbench().app();
  for (auto _ : state) {
    a.runCache.reset();
    benchmark::DoNotOptimize(a.cachedRunCmd(app::actRun));
  }
  recordLoad(state);
}
BENCHMARK(BM_CacheMissGoRun);

// The go row's file checks: go.mod for the workspace's Go, the active file's folder.
void BM_StatCallsPeer(benchmark::State& state) {
  const std::string root = workbench().app().root;
  const std::string paths[] = {root + "/go.mod", root + "/main.go", root};
  struct stat st;
  for (auto _ : state)
    for (const auto& p : paths) benchmark::DoNotOptimize(lstat(p.c_str(), &st));
  recordLoad(state);
}
BENCHMARK(BM_StatCallsPeer);

}  // namespace
