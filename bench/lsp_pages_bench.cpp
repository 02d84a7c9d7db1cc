// The language-server pages of the settings dialog and PHP discovery, each beside its peer
// in the same run:
// - one idle frame of the dialog on each language page and tab (15 frames; view passes,
//   layout and paint with the Qt painter offscreen) with the PATH lookups cached, beside a
//   frame of the dialog's Appearance page. Targets: under 2 ms and at most 1.5x Appearance;
// - scanPHPInstalls over a scratch tree of 20 versioned folders, beside find listing the
//   same tree. Targets: under 5 ms and at most 2x find;
// - probeServerPath answered from its cache, beside a LookPath miss over a PATH of 20
//   folders.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/testing/headless_app.h"
#include "bench/load.h"
#include "bench/offscreen_frames.h"
#include "kit/qt/offscreen.h"
#include "kit/window.h"
#include "lsp/php_installs.h"
#include "sys/process.h"

namespace {

using namespace kestrava;
using bench::frames;
using bench::qt;
using bench::workbench;

void dialogOn(benchmark::State& state, int64_t page, int64_t tab) {
  app::App& a = workbench().app();
  a.langTab = tab;
  a.setTab = page;
  a.OpenSettings();
  frames(state, [&](kit::Frame& f) {
    f.setTheme(a.th);
    a.settingsDialog(f);
  });
  a.setOpen = false;
}

void BM_DialogAppearancePage(benchmark::State& state) { dialogOn(state, 0, 0); }
// Arguments: the language row (0 go ... 4 rust) and the tab (0 General, 1 Server, 2 Diagnostics).
void BM_DialogLanguagePage(benchmark::State& state) { dialogOn(state, 4 + state.range(0), state.range(1)); }

BENCHMARK(BM_DialogAppearancePage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DialogLanguagePage)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1, 2}})
    ->ArgNames({"lang", "tab"})
    ->Unit(benchmark::kMicrosecond);

// The scratch tree, removed when the program ends.
struct scratch {
  std::string root;
  ~scratch() {
    if (!root.empty()) std::filesystem::remove_all(root);
  }
};

// 20 versioned folders, each with an interpreter, under one root.
const std::string& phpTree() {
  static const scratch tree = [] {
    char tmpl[] = "/tmp/lsp-pages-bench-XXXXXX";
    std::string r = ::mkdtemp(tmpl);
    for (int i = 0; i < 20; i++) {
      const std::string dir = r + "/php-8." + std::to_string(i) + ".1";
      std::filesystem::create_directories(dir);
      std::ofstream(dir + "/php") << "#!/bin/sh\necho 8.0\n";
      ::chmod((dir + "/php").c_str(), 0755);
    }
    return scratch{r};
  }();
  return tree.root;
}

void BM_ScanPHPInstalls(benchmark::State& state) {
  const std::vector<std::string> roots{phpTree()};
  size_t n = 0;
  for (auto _ : state) n = lsp::scanPHPInstalls(roots).size();
  state.counters["found"] = double(n);
  recordLoad(state);
}

void BM_FindListingTheTree(benchmark::State& state) {
  sys::SpawnOptions o;
  o.program = "find";
  o.args = {phpTree()};
  o.out = sys::Stdio::Pipe;
  for (auto _ : state) {
    auto r = sys::RunToEnd(o);
    if (!r || !r->exit.Success()) state.SkipWithError("find failed");
  }
  recordLoad(state);
}

BENCHMARK(BM_ScanPHPInstalls)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FindListingTheTree)->Unit(benchmark::kMicrosecond);

// A PATH of 20 existing folders, none holding the program.
std::string twentyFolders() {
  std::string path;
  for (int i = 0; i < 20; i++) {
    const std::string dir = phpTree() + "/path" + std::to_string(i);
    std::filesystem::create_directories(dir);
    path += (path.empty() ? "" : ":") + dir;
  }
  return path;
}

void BM_ProbeServerPathHit(benchmark::State& state) {
  app::App& a = workbench().app();
  a.dropProbeCache();
  a.probeServerPath("gopls");
  for (auto _ : state) benchmark::DoNotOptimize(a.probeServerPath("gopls"));
  recordLoad(state);
}

void BM_LookPathMissOver20Folders(benchmark::State& state) {
  const std::string old = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", twentyFolders().c_str(), 1);
  for (auto _ : state) benchmark::DoNotOptimize(sys::LookPath("no-such-server"));
  ::setenv("PATH", old.c_str(), 1);
  recordLoad(state);
}

BENCHMARK(BM_ProbeServerPathHit);
BENCHMARK(BM_LookPathMissOver20Folders);

}  // namespace

BENCHMARK_MAIN();
