// Search in files on the Go toolchain's sources (about 8,000 files; the index built and
// the page cache warm first): searchInWorkspace for a common word (the 200-hit early stop),
// a rare literal and a case-blind one (full scans with few hits) and a regular expression,
// beside `git grep --no-index --exclude-standard -n -I` and `rg -n --no-require-git` run as
// child processes on the same folder. Then ten searches started 100 ms apart, as typing
// the rare literal starts them, each superseding the one before.
// Targets: rare literal at most 2x git grep's and 3x rg's wall time; the common word under
// 20 ms; the typed searches done within 1.5x one full scan after the last one started.
// Wall time is the figure; cpu_ms is the process's and its children's CPU time per
// iteration, load1 the machine's load. The index leaves vendor folders out, the peers do
// not: the files each searched are printed at the end.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "app/search/search.h"
#include "app/testing/headless_app.h"
#include "app/testing/test_files.h"
#include "bench/load.h"

namespace {

using namespace kestrava;
namespace fs = std::filesystem;

struct query {
  const char* name;
  std::string text;
  app::searchOpts opts;
  std::string git, rg;  // the peers' options and pattern, shell-quoted
};

const std::vector<query>& queries() {
  static const std::vector<query> q = {
      {"common", "func", {.matchCase = true}, "-F -e func", "-F -e func"},
      {"rare", "deadbeef", {.matchCase = true}, "-F -e deadbeef", "-F -e deadbeef"},
      {"caseblind", "DeadBeef", {}, "-F -i -e DeadBeef", "-F -i -e DeadBeef"},
      {"regex", "\\bErr[A-Z]\\w*", {.useRegex = true, .matchCase = true}, "-E -e '\\bErr[A-Z]\\w*'",
       "-e '\\bErr[A-Z]\\w*'"},
  };
  return q;
}

std::string goSources() {
  for (const char* root : {"/usr/lib/go-1.19/src", "/usr/share/go-1.19/src", "/usr/lib/go/src"})
    if (fs::is_directory(root)) return root;
  return {};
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

struct Workbench {
  app::testing::HeadlessApp h;
  std::string root = goSources();
  Workbench() {
    h->setRoot(root);
    h.settle();
  }
};

Workbench& bench() {
  static Workbench w;
  return w;
}

std::map<std::string, double> wall;  // best seconds per iteration, by benchmark name

void timed(benchmark::State& state, const std::string& name, const std::function<void()>& fn) {
  fn();  // the page cache warm
  double cpu = 0, best = 1e9;
  for (auto _ : state) {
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
  if (std::system(("cd '" + bench().root + "' && " + cmd + " >/dev/null 2>&1").c_str()) == -1) std::abort();
}

void BM_Search(benchmark::State& state) {
  const query& q = queries()[size_t(state.range(0))];
  state.SetLabel(q.name);
  Workbench& w = bench();
  if (w.root.empty()) return state.SkipWithError("no Go sources installed (golang-go)");
  size_t hits = 0;
  timed(state, std::string("ours ") + q.name,
        [&] { hits = w.h->searchInWorkspace(w.root, q.text, app::kSearchHits, q.opts).hits.size(); });
  state.counters["hits"] = double(hits);
}

void BM_GitGrep(benchmark::State& state) {
  const query& q = queries()[size_t(state.range(0))];
  state.SetLabel(q.name);
  timed(state, std::string("git ") + q.name,
        [&] { shell("git grep --no-index --exclude-standard -n -I " + q.git); });
}

void BM_Rg(benchmark::State& state) {
  const query& q = queries()[size_t(state.range(0))];
  state.SetLabel(q.name);
  if (std::system("command -v rg >/dev/null") != 0) return state.SkipWithError("rg is not installed");
  timed(state, std::string("rg ") + q.name, [&] { shell("rg -n --no-require-git " + q.rg); });
}

// Ten searches for the growing prefixes of the rare literal, started 100 ms apart, each
// a new generation; the time from the last start until all ten are done.
void BM_Typing(benchmark::State& state) {
  Workbench& w = bench();
  const query& rare = queries()[1];
  double cpu = 0, best = 1e9;
  for (auto _ : state) {
    const double c0 = cpuSeconds();
    std::vector<std::thread> searches;
    std::chrono::steady_clock::time_point last;
    for (int i = 1; i <= 10; i++) {
      if (i > 1) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      const int64_t gen = w.h->searchLatest.load() + 1;
      w.h->searchLatest.store(gen);
      const std::string text = rare.text.substr(0, std::min<size_t>(size_t(i), rare.text.size()));
      last = std::chrono::steady_clock::now();
      searches.emplace_back([&w, &rare, text, gen] {
        w.h->searchInWorkspace(w.root, text, app::kSearchHits, rare.opts, gen);
      });
    }
    for (auto& t : searches) t.join();
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - last).count();
    state.SetIterationTime(t);
    best = std::min(best, t);
    cpu += cpuSeconds() - c0;
  }
  wall["typing"] = best;
  state.counters["cpu_ms"] = cpu * 1000 / double(state.iterations());
  recordLoad(state);
}

BENCHMARK(BM_Search)->DenseRange(0, 3)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GitGrep)->DenseRange(0, 3)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rg)->DenseRange(0, 3)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Typing)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void ratio(const char* what, const std::string& ours, const std::string& peer, double target) {
  if (!wall.count(ours) || !wall.count(peer) || wall[peer] <= 0) return;
  const double r = wall[ours] / wall[peer];
  std::printf("%-30s %8.1f ms / %8.1f ms = %5.2fx (target %.1fx)\n", what, wall[ours] * 1000, wall[peer] * 1000, r,
              target);
}

size_t lines(const std::string& cmd) {
  const std::string out = app::testing::runCommand("cd '" + bench().root + "' && " + cmd + " 2>/dev/null");
  return size_t(std::count(out.begin(), out.end(), '\n'));
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench();
  benchmark::RunSpecifiedBenchmarks();
  std::printf("\nbest wall times, ours / peer:\n");
  ratio("rare / git grep", "ours rare", "git rare", 2);
  ratio("rare / rg", "ours rare", "rg rare", 3);
  if (wall.count("ours common"))
    std::printf("%-30s %8.1f ms (target under 20 ms)\n", "common (200-hit stop)", wall["ours common"] * 1000);
  ratio("typing / rare full scan", "typing", "ours rare", 1.5);
  std::printf("\nfiles searched: ours %zu (the index), git grep %zu, rg %zu (text files with a line)\n",
              bench().h->workspaceFiles(bench().root)->size(),
              lines("git grep --no-index --exclude-standard -I -l -e ''"), lines("rg -l --no-require-git ''"));
  benchmark::Shutdown();
}
