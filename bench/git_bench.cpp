// The git runner beside git run alone, on one generated repository of 100,000 files in 1,000
// folders with 2,000 modified and 2,000 untracked files (made once, outside the timing): Load
// against "git status --porcelain", Numstat against "git diff --numstat", and the status parser
// on a synthetic output of 100,000 records.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "git/git.h"
#include "sys/process.h"
#include "sys/testing.h"

namespace {

namespace kg = kestrava::git;
namespace fs = std::filesystem;
using kestrava::sys::testing::TempDir;

struct Repo {
  TempDir dir;
  std::string path = dir / "repo";
  Repo() {
    setenv("HOME", dir.path().c_str(), 1);
    setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
    setenv("GIT_CONFIG_GLOBAL", (dir / "gitconfig").c_str(), 1);
    setenv("GIT_AUTHOR_NAME", "Bench", 1);
    setenv("GIT_AUTHOR_EMAIL", "bench@example.org", 1);
    setenv("GIT_COMMITTER_NAME", "Bench", 1);
    setenv("GIT_COMMITTER_EMAIL", "bench@example.org", 1);
    auto file = [&](int d, int f, const char* what) {
      std::ofstream(path + "/d" + std::to_string(d) + "/f" + std::to_string(f) + ".go")
          << "package d" << d << "\n\n// " << what << "\nfunc F" << f << "() int { return " << f << " }\n";
    };
    for (int d = 0; d < 1000; ++d) {
      fs::create_directories(path + "/d" + std::to_string(d));
      for (int f = 0; f < 100; ++f) file(d, f, "committed");
    }
    std::string init = "cd '" + path + "' && git init -q && git add -A && git commit -qm init";
    if (std::system(init.c_str()) != 0) abort();
    for (int i = 0; i < 2000; ++i) {
      file(i % 1000, i / 1000, "modified");         // two modified files in each folder
      file(i % 1000, 100 + i / 1000, "untracked");  // and two new ones
    }
    // Past the index's timestamp, then one status that refreshes it, so that every timed run
    // sees the same index and no run pays for the first refresh.
    std::string refresh = "sleep 1.1 && cd '" + path + "' && git status --porcelain >/dev/null";
    if (std::system(refresh.c_str()) != 0) abort();
  }
};

Repo& repo() {
  static Repo r;
  return r;
}

// git alone through the same process layer, its output collected and dropped.
void runGit(const std::vector<std::string>& args) {
  kestrava::sys::SpawnOptions o;
  o.program = "git";
  o.args = {"-C", repo().path};
  o.args.insert(o.args.end(), args.begin(), args.end());
  o.out = kestrava::sys::Stdio::Pipe;
  auto r = kestrava::sys::RunToEnd(o);
  benchmark::DoNotOptimize(r);
}

void BM_Load(benchmark::State& state) {
  repo();
  for (auto _ : state) {
    auto info = kg::Load(repo().path);
    if (info.Dirty != 4000) state.SkipWithError("unexpected status");
  }
}

void BM_PlainStatus(benchmark::State& state) {
  repo();
  for (auto _ : state) runGit({"status", "--porcelain"});
}

void BM_Numstat(benchmark::State& state) {
  repo();
  for (auto _ : state) {
    auto counts = kg::Numstat(repo().path);
    if (!counts || counts->size() != 2000) state.SkipWithError("unexpected numstat");
  }
}

void BM_PlainNumstat(benchmark::State& state) {
  repo();
  for (auto _ : state) runGit({"diff", "--numstat"});
}

void BM_ParsePorcelain(benchmark::State& state) {
  std::string out;
  for (int i = 0; i < 100000; ++i) {
    out += i % 3 == 0 ? "?? " : i % 3 == 1 ? " M " : "A  ";
    out += "pkg" + std::to_string(i / 100) + "/file" + std::to_string(i) + ".go";
    out += '\0';
  }
  for (auto _ : state) benchmark::DoNotOptimize(kg::parsePorcelain(out));
  state.SetItemsProcessed(int64_t(state.iterations()) * 100000);
}

// Each git run takes a good part of a second: a few runs each, alternating is left to repeats.
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_PlainStatus)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_Numstat)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_PlainNumstat)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_ParsePorcelain)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
