// The project tree's operations, each beside its peer in the same run:
// - visiblePaths of a fully expanded tree of 20,000 entries in 1,000 folders (listings
//   cached) against `find -type f | sort` of the same tree and against a plain recursive walk
//   of the cached listings (targets: under 5 ms, at most 2x the plain walk);
// - selectRange from the first row to the last of that tree (target: under 8 ms);
// - deletePaths to the trash of 1,000 small files, the question answered by the script,
//   against `gio trash` of 1,000 equal files (target: at most 1.2x).
// The peers' CPU time is their children's, shown as the counter child_cpu_ms.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/testing/headless_app.h"
#include "base/log.h"
#include "bench/load.h"
#include "sys/files.h"

namespace {

using namespace kestrava;
namespace fs = std::filesystem;

constexpr int kTop = 10, kSub = 99, kFilesPerFolder = 20, kTrashFiles = 1000;

double childCpuMs() {
  struct rusage ru{};
  getrusage(RUSAGE_CHILDREN, &ru);
  return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1e3 + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e3;
}

// The workbench once per run; its data folder (the trash) lies beside the workspaces.
app::testing::HeadlessApp& bench() {
  static const bool quiet = (SetLogSink([](std::string_view) {}), true);
  static app::testing::HeadlessApp h;
  (void)quiet;
  return h;
}

void writeFiles(const std::string& dir, int n, const std::string& prefix) {
  fs::create_directories(dir);
  for (int i = 0; i < n; i++) {
    FILE* f = std::fopen((dir + "/" + prefix + std::to_string(i) + ".go").c_str(), "w");
    if (!f) continue;
    std::fputs("package x\n", f);
    std::fclose(f);
  }
}

// 10 folders of 99 folders each (1,000 in all with the root's), 20 files in every one but
// the root: 20,000 entries. Opened fully expanded, its listings read once.
const std::string& bigTree() {
  static const std::string root = [] {
    const std::string r = bench().home() + "/tree";
    for (int t = 0; t < kTop; t++) {
      const std::string top = r + "/d" + std::to_string(t);
      writeFiles(top, kFilesPerFolder, "f");
      for (int s = 0; s < kSub; s++) writeFiles(top + "/s" + std::to_string(s), kFilesPerFolder, "f");
    }
    app::App& a = bench().app();
    a.setRoot(r);
    bench().settle();
    for (const auto& e : fs::recursive_directory_iterator(r))
      if (e.is_directory()) a.folderOpen(e.path().string()) = true;
    (void)a.visiblePaths();
    return r;
  }();
  return root;
}

void BM_VisiblePathsExpanded20k(benchmark::State& state) {
  bigTree();
  app::App& a = bench().app();
  size_t n = 0;
  for (auto _ : state) {
    auto v = a.visiblePaths();
    n = v.size();
    benchmark::DoNotOptimize(v.data());
  }
  state.counters["rows"] = double(n);
  recordLoad(state);
}

void plainWalk(const app::App& a, const std::string& folder, std::vector<std::string>& out) {
  for (const app::dirEntry& e : a.dirs.at(folder)) {
    out.push_back(folder + "/" + e.name);
    if (e.dir) plainWalk(a, std::string(out.back()), out);  // a copy: out grows meanwhile
  }
}

void BM_PlainWalkOfCachedListings(benchmark::State& state) {
  const std::string& root = bigTree();
  app::App& a = bench().app();
  size_t n = 0;
  for (auto _ : state) {
    std::vector<std::string> v;
    plainWalk(a, root, v);
    n = v.size();
    benchmark::DoNotOptimize(v.data());
  }
  state.counters["rows"] = double(n);
  recordLoad(state);
}

void BM_FindSortPeer(benchmark::State& state) {
  const std::string cmd = "find '" + bigTree() + "' -type f | sort > /dev/null";
  const double cpu0 = childCpuMs();
  for (auto _ : state)
    if (std::system(cmd.c_str()) != 0) return state.SkipWithError("find | sort failed");
  state.counters["child_cpu_ms"] = (childCpuMs() - cpu0) / double(state.iterations());
  recordLoad(state);
}

void BM_SelectRangeAcross20k(benchmark::State& state) {
  bigTree();
  app::App& a = bench().app();
  const std::vector<std::string> visible = a.visiblePaths();
  for (auto _ : state) {
    a.selAnchor = visible.front();
    a.selectRange(visible.back(), visible);
    benchmark::DoNotOptimize(a.sel.size());
  }
  state.counters["selected"] = double(a.sel.size());
  a.sel.clear();
  a.selAnchor.clear();
  recordLoad(state);
}

std::string trashDir() { return bench().home() + "/data/Trash"; }

// 1,000 small files in a fresh folder, the trash emptied first.
std::vector<std::string> trashBatch(const std::string& dir) {
  fs::remove_all(trashDir());
  fs::remove_all(dir);
  writeFiles(dir, kTrashFiles, "t");
  std::vector<std::string> out;
  for (int i = 0; i < kTrashFiles; i++) out.push_back(dir + "/t" + std::to_string(i) + ".go");
  return out;
}

void BM_DeleteToTrash1000(benchmark::State& state) {
  app::testing::HeadlessApp& h = bench();
  bigTree();
  h.window().script.messageBox = [](const kit::qt::MessageBoxOptions&) -> Result<int> { return 0; };
  const std::string dir = h.home() + "/tree/trashme";
  for (auto _ : state) {
    state.PauseTiming();
    const std::vector<std::string> targets = trashBatch(dir);
    state.ResumeTiming();
    h->deletePaths(targets);
    h.drain();
    state.PauseTiming();
    if (fs::exists(targets.back())) return state.SkipWithError("the files are still there");
    state.ResumeTiming();
  }
  recordLoad(state);
}

void BM_GioTrashPeer(benchmark::State& state) {
  app::testing::HeadlessApp& h = bench();
  bigTree();
  const std::string dir = h.home() + "/tree/trashme";
  const std::string cmd = "cd '" + dir + "' && XDG_DATA_HOME='" + h.home() + "/data' gio trash t*.go";
  const double cpu0 = childCpuMs();
  for (auto _ : state) {
    state.PauseTiming();
    const std::vector<std::string> targets = trashBatch(dir);
    state.ResumeTiming();
    if (std::system(cmd.c_str()) != 0) return state.SkipWithError("gio trash failed");
    state.PauseTiming();
    if (fs::exists(targets.back())) return state.SkipWithError("the files are still there");
    state.ResumeTiming();
  }
  state.counters["child_cpu_ms"] = (childCpuMs() - cpu0) / double(state.iterations());
  recordLoad(state);
}

BENCHMARK(BM_VisiblePathsExpanded20k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainWalkOfCachedListings)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindSortPeer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SelectRangeAcross20k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeleteToTrash1000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_GioTrashPeer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
