// Replace across files on 400 files of 500 KiB (Go source cut from the toolchain's files)
// in a temporary folder (TMPDIR; the page cache warm): the plan (buildReplacePlan, up to
// four threads) for a literal, a case-insensitive literal and the regex \w+Err\b beside
// `rg -c` (every core) and `grep -c` on the same files; the application of the literal's
// plan (every file rewritten, each write synced and renamed into place) beside `sed -i` on
// a copy of the same tree. The tree is put back between iterations, outside the timing.
// Targets: literal plan under 400 ms, at most 1.5x grep -c and 4x rg -c; regex plan at most
// 2x grep -cE; apply at most 2x sed -i. Wall time is the figure; the cpu_ms counter is the
// process's and its children's CPU time per iteration, load1 the machine's load.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/testing/headless_app.h"
#include "bench/corpus.h"
#include "bench/load.h"

namespace {

using namespace kestrava;
namespace fs = std::filesystem;

constexpr int kFiles = 400;
constexpr size_t kFileSize = 500 * 1024;

struct pattern {
  const char* name;
  std::string find;
  bool regex, matchCase;
  std::string grep, rg;  // the peers' options and pattern, shell-quoted
};

const std::vector<pattern>& patterns() {
  static const std::vector<pattern> p = {
      {"literal", "return", false, true, "-c -F return", "-c -F return"},
      {"ci_literal", "Return", false, false, "-c -i -F Return", "-c -i -F Return"},
      {"regex", "\\w+Err\\b", true, true, "-c -E '\\w+Err\\b'", "-c '\\w+Err\\b'"},
  };
  return p;
}

double cpuSeconds() {
  double s = 0;
  for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
    struct rusage u;
    getrusage(who, &u);
    s += double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
  }
  return s;
}

// The pristine tree, a working copy for the workbench and one for sed.
struct Tree {
  fs::path top = fs::temp_directory_path() / ("kestrava-replace-bench-" + std::to_string(getpid()));
  fs::path pristine = top / "pristine", work = top / "work", sed = top / "sed";
  std::vector<std::string> names;
  std::string fileArgs;  // the work tree's files for the peers

  Tree() {
    const std::string& c = bench::corpus32();
    fs::create_directories(pristine);
    size_t at = 0;
    for (int i = 0; i < kFiles; i++) {
      // Whole lines only, so that every file is valid UTF-8.
      if (at + kFileSize >= c.size()) at = 0;
      size_t start = c.find('\n', at) + 1;
      size_t end = c.rfind('\n', start + kFileSize - 1) + 1;
      char name[32];
      snprintf(name, sizeof name, "f%03d.go", i);
      names.push_back(name);
      std::ofstream(pristine / name, std::ios::binary) << c.substr(start, end - start);
      at = start + kFileSize / 3;  // overlapping cuts: the corpus is repeated
    }
    restore(work);
    restore(sed);
    for (const auto& n : names) fileArgs += " '" + (work / n).string() + "'";
  }
  ~Tree() {
    std::error_code ec;
    fs::remove_all(top, ec);
  }
  void restore(const fs::path& to) {
    fs::create_directories(to);
    for (const auto& n : names) fs::copy_file(pristine / n, to / n, fs::copy_options::overwrite_existing);
  }
};

Tree& tree() {
  static Tree t;
  return t;
}

struct Workbench {
  app::testing::HeadlessApp h;
  Workbench() {
    h->setRoot(tree().work.string());
    h.settle();
  }
};

Workbench& bench() {
  static Workbench w;
  return w;
}

std::map<std::string, double> wall;  // seconds per iteration, by benchmark name

void timed(benchmark::State& state, const std::string& name, const std::function<void()>& fn,
           const std::function<void()>& reset = {}) {
  double cpu = 0, best = 1e9;
  for (auto _ : state) {
    if (reset) {
      state.PauseTiming();
      reset();
      state.ResumeTiming();
    }
    double c0 = cpuSeconds();
    auto t0 = std::chrono::steady_clock::now();
    fn();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    cpu += cpuSeconds() - c0;
  }
  wall[name] = best;
  state.counters["cpu_ms"] = cpu * 1000 / double(state.iterations());
  recordLoad(state);
}

void shell(const std::string& cmd) {
  if (std::system((cmd + " >/dev/null").c_str()) == -1) std::abort();
}

void BM_Plan(benchmark::State& state) {
  const pattern& p = patterns()[size_t(state.range(0))];
  state.SetLabel(p.name);
  Workbench& w = bench();
  int64_t total = 0;
  timed(state, std::string("plan ") + p.name, [&] {
    auto plan = w.h->buildReplacePlan(w.h->root, {}, p.find, "x", p.regex, p.matchCase, false);
    total = plan ? plan->Total : -1;
  });
  state.counters["matches"] = double(total);
}

void BM_Grep(benchmark::State& state) {
  const pattern& p = patterns()[size_t(state.range(0))];
  state.SetLabel(p.name);
  timed(state, std::string("grep ") + p.name, [&] { shell("grep " + p.grep + tree().fileArgs); });
}

void BM_Rg(benchmark::State& state) {
  const pattern& p = patterns()[size_t(state.range(0))];
  state.SetLabel(p.name);
  if (std::system("command -v rg >/dev/null") != 0) return state.SkipWithError("rg is not installed");
  timed(state, std::string("rg ") + p.name, [&] { shell("rg " + p.rg + tree().fileArgs); });
}

void BM_Apply(benchmark::State& state) {
  Workbench& w = bench();
  files::replacePlan plan;
  timed(
      state, "apply literal",
      [&] {
        auto r = w.h->applyReplacePlan("return", "retorn", false, true, false, plan);
        state.counters["changed"] = double(r.changed);
      },
      [&] {
        tree().restore(tree().work);
        plan = *w.h->buildReplacePlan(w.h->root, {}, "return", "retorn", false, true, false);
      });
}

void BM_Sed(benchmark::State& state) {
  std::string args;
  for (const auto& n : tree().names) args += " '" + (tree().sed / n).string() + "'";
  timed(
      state, "sed literal", [&] { shell("sed -i s/return/retorn/g" + args); },
      [&] { tree().restore(tree().sed); });
}

BENCHMARK(BM_Plan)->DenseRange(0, 2)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Grep)->DenseRange(0, 2)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rg)->DenseRange(0, 2)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Apply)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sed)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

void ratio(const char* what, const std::string& ours, const std::string& peer, double target) {
  if (!wall.count(ours) || !wall.count(peer) || wall[peer] <= 0) return;
  double r = wall[ours] / wall[peer];
  std::printf("%-34s %8.1f ms / %8.1f ms = %5.2fx (target %.1fx)\n", what, wall[ours] * 1000, wall[peer] * 1000, r,
              target);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  tree();
  benchmark::RunSpecifiedBenchmarks();
  std::printf("\nbest wall times, ours / peer:\n");
  for (const auto& p : patterns()) {
    ratio((std::string("plan ") + p.name + " / grep -c").c_str(), std::string("plan ") + p.name,
          std::string("grep ") + p.name, p.regex ? 2 : 1.5);
    ratio((std::string("plan ") + p.name + " / rg -c").c_str(), std::string("plan ") + p.name,
          std::string("rg ") + p.name, 4);
  }
  ratio("apply literal / sed -i", "apply literal", "sed literal", 2);
  benchmark::Shutdown();
}
