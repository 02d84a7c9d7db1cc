// The diff model after a keystroke in the new side, beside a full comparison of the same
// pair in this program and git's histogram diff of the two files as a process; and
// revertHunk over a selection touching 50 hunks. Pairs: the first 10,000 or 100,000 lines of
// the Go corpus against a copy with 200 or 500 scattered lines changed.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench/corpus.h"
#include "editor/core/hunks.h"
#include "editor/core/typing.h"
#include "editor/diffmodel/diff_model.h"
#include "editor/element/git_diff.h"

extern char** environ;

namespace {

using namespace kestrava;
using namespace kestrava::editor;
namespace fs = std::filesystem;

struct pairSpec {
  int lines, hunks;
};
const pairSpec specs[] = {{10000, 200}, {100000, 500}};

// The corpus's first lines, and a copy with every (lines / hunks)-th line changed.
struct textPair {
  std::string a, b;
  std::string pathA, pathB;
};

fs::path dataDir() {
  static const fs::path dir =
      fs::temp_directory_path() / ("kestrava-diffmodel-bench-" + std::to_string(getpid()));
  return dir;
}

const textPair& pairOf(int spec) {
  static std::map<int, textPair> pairs;
  if (auto it = pairs.find(spec); it != pairs.end()) return it->second;
  const pairSpec s = specs[spec];
  const std::string& src = bench::lines1M();
  textPair p;
  size_t at = 0;
  const int every = s.lines / s.hunks;
  for (int i = 0; i < s.lines; ++i) {
    const size_t nl = src.find('\n', at);
    const std::string line = src.substr(at, nl - at);
    at = nl + 1;
    p.a += line + "\n";
    p.b += (i % every == every / 2 ? line + " // edited" : line) + "\n";
  }
  fs::create_directories(dataDir());
  p.pathA = (dataDir() / (std::to_string(s.lines) + ".old")).string();
  p.pathB = (dataDir() / (std::to_string(s.lines) + ".new")).string();
  std::ofstream(p.pathA, std::ios::binary) << p.a;
  std::ofstream(p.pathB, std::ios::binary) << p.b;
  return pairs.emplace(spec, std::move(p)).first->second;
}

// Both sides in buffers and a model brought up to date; the keystroke goes into line
// lines / 2 + 1, which no hunk holds.
struct modelled {
  std::shared_ptr<Buffer> a, b;
  diffModel m;
  int64_t at = 0;
  explicit modelled(const textPair& p) : a(NewBuffer(p.a)), b(NewBuffer(p.b)) {
    m.set(a, b, false);
    m.update();
    const int64_t line = b->LineCount() / 2 + 1;
    at = b->Offset({line, 3});
  }
};

std::string label(int spec) {
  return std::to_string(specs[spec].lines) + " lines, " + std::to_string(specs[spec].hunks) + " hunks";
}

void BM_UpdateAfterKeystroke(benchmark::State& state) {
  modelled d(pairOf(int(state.range(0))));
  size_t hunks = 0;
  for (auto _ : state) {
    state.PauseTiming();
    d.b->Edit({{d.at, d.at, "x"}});
    state.ResumeTiming();
    benchmark::DoNotOptimize(d.m.update());
    state.PauseTiming();
    hunks = d.m.hunks().size();
    d.b->Edit({{d.at, d.at + 1, ""}});
    d.m.update();
    state.ResumeTiming();
  }
  if (d.m.fullDiffs() != 1) state.SkipWithError("a keystroke made a full diff");
  state.SetLabel(label(int(state.range(0))));
  state.counters["hunks"] = double(hunks);
}

void BM_CompareAfterKeystroke(benchmark::State& state) {
  modelled d(pairOf(int(state.range(0))));
  d.b->Edit({{d.at, d.at, "x"}});
  const rope::Text a = d.a->Snapshot().Text(), b = d.b->Snapshot().Text();
  for (auto _ : state) benchmark::DoNotOptimize(d.m.compare(a, b));
  state.SetLabel(label(int(state.range(0))));
}

// Runs a program with its output thrown away and waits for it.
bool runQuiet(std::vector<std::string> argv) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (auto& s : argv) args.push_back(s.data());
  args.push_back(nullptr);
  pid_t pid;
  const int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) <= 1;  // 1: the files differ
}

void BM_GitHistogram(benchmark::State& state) {
  const textPair& p = pairOf(int(state.range(0)));
  setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
  setenv("GIT_CONFIG_GLOBAL", "/dev/null", 1);
  for (auto _ : state) {
    if (!runQuiet({"git", "--no-pager", "diff", "--no-index", "--histogram", "--no-color", "--no-ext-diff",
                   p.pathA, p.pathB})) {
      state.SkipWithError("cannot run git");
      break;
    }
  }
  state.SetLabel(label(int(state.range(0))));
}

// An editor with the pair's old side as its diff base and a selection over the 50 hunks
// from the 100th on; each revert is undone outside the timing.
void BM_RevertHunks50(benchmark::State& state) {
  const textPair& p = pairOf(0);
  auto b = NewBuffer(p.b);
  Editor e;
  options o;
  o.diffBase = NewBuffer(p.a);
  e.init(b, nullptr, o);
  syncGitDiff(e);
  const std::vector<diff::Hunk>& hs = e.gitDiff->hunks();
  const int64_t from = b->Offset({hs[100].B0, 0}), to = b->Offset({hs[149].B1 - 1, 1});
  size_t reverted = 0;
  for (auto _ : state) {
    state.PauseTiming();
    e.setSels({e.newSel(from, to)}, 0);
    const size_t before = e.gitDiff->hunks().size();
    state.ResumeTiming();
    benchmark::DoNotOptimize(revertHunks(e));
    state.PauseTiming();
    syncGitDiff(e);
    reverted = before - e.gitDiff->hunks().size();
    undo(e, false);
    syncGitDiff(e);
    state.ResumeTiming();
  }
  state.counters["reverted"] = double(reverted);
}

BENCHMARK(BM_UpdateAfterKeystroke)->DenseRange(0, 1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CompareAfterKeystroke)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GitHistogram)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(BM_RevertHunks50)->Unit(benchmark::kMicrosecond);

// Prints the usual table, then the update beside the full comparisons per pair.
class comparingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.error_occurred || r.run_type != Run::RT_Iteration) continue;
      const std::string name = r.benchmark_name();
      // Real time for the process, CPU time for the work done in this one.
      ms[name.substr(0, name.find('/'))][r.report_label] =
          (name.starts_with("BM_Git") ? r.GetAdjustedRealTime() : r.GetAdjustedCPUTime()) /
          (r.time_unit == benchmark::kMicrosecond ? 1000 : 1);
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-26s %12s %12s %12s %14s %12s\n", "pair", "update ms", "compare ms", "git ms",
                "compare/update", "git/update");
    for (int s = 0; s < int(std::size(specs)); ++s) {
      const std::string n = label(s);
      const double u = ms["BM_UpdateAfterKeystroke"][n], c = ms["BM_CompareAfterKeystroke"][n],
                   g = ms["BM_GitHistogram"][n];
      std::printf("%-26s %12.4f %12.2f %12.2f %14.1f %12.1f\n", n.c_str(), u, c, g, u > 0 ? c / u : 0,
                  u > 0 ? g / u : 0);
    }
  }

 private:
  std::map<std::string, std::map<std::string, double>> ms;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  comparingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove_all(dataDir(), ec);
}
