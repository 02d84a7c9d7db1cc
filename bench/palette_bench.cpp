// Quick open's keystroke at the index's cap: the Go standard library's files under three
// prefixes, 20,000 paths. A keystroke is the rows ranked again for the longer query and the
// workbench frame with the palette open (view passes, layout, paint) on the Qt shaper; the
// peer is fzf --filter on the same 20,000 lines, a child process timed by the wall clock.
// Each query runs 200 rounds; the counters give the median and the 95th percentile in
// milliseconds, wall and CPU, and the palette's median against fzf's.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "app/testing/headless_app.h"
#include "files/walk.h"
#include "kit/qt/offscreen.h"
#include "kit/testing/harness.h"
#include "load.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace kestrava;

constexpr int kRounds = 200;
const char* const kQueries[] = {"n", "ne", "net", "net/", "net/ht", "net/http"};

std::string goroot() {
  std::string out;
  if (FILE* p = popen("go env GOROOT 2>/dev/null", "r")) {
    char buf[4096];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out.empty() ? "/usr/lib/go" : out;
}

// The workspace: the standard library's file names (empty files) under a/, b/ and c/.
const std::string& workspace() {
  static const std::string root = [] {
    std::error_code ec;
    const fs::path src = fs::canonical(fs::path(goroot()) / "src", ec);  // Debian links it
    std::vector<std::string> rel;
    for (auto it = fs::recursive_directory_iterator(src, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
      if (it->is_regular_file(ec)) rel.push_back(fs::relative(it->path(), src, ec).string());
    const std::string r = (fs::temp_directory_path() / "kestrava-palette-bench").string();
    fs::remove_all(r, ec);
    for (const char* prefix : {"a", "b", "c"})
      for (const std::string& p : rel) {
        const fs::path f = fs::path(r) / prefix / p;
        fs::create_directories(f.parent_path(), ec);
        close(open(f.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
      }
    return r;
  }();
  return root;
}

double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

struct Figures {
  std::vector<double> wall, cpu;
};

double quantile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(q * double(v.size() - 1) + 0.5))];
}

void report(benchmark::State& state, const Figures& f) {
  state.counters["p50_ms"] = quantile(f.wall, 0.5);
  state.counters["p95_ms"] = quantile(f.wall, 0.95);
  state.counters["cpu_p50_ms"] = quantile(f.cpu, 0.5);
  recordLoad(state);
  state.SetLabel(std::string("\"") + kQueries[state.range(0)] + "\"");
}

std::map<int64_t, double> fzfMedian;  // by query, for the ratio

// The workbench with quick open over the built index, drawn by the harness on the Qt shaper.
struct Bench {
  kit::qt::OffscreenApp qt;
  std::unique_ptr<kit::Shaper> shaper = kit::qt::MakeQtShaper();
  app::testing::HeadlessApp h;
  kit::testing::Harness frames{[this](kit::Frame& f) { h->view(f); }, *shaper, {1320, 860}};

  Bench() {
    frames.painter.keepOps = false;
    h->setRoot(workspace());
    h.settle();
    h->OpenQuick();
    frames.frame();
  }
  size_t indexed() { return h->index.indexSnapshot().files->size(); }
  // The index's paths, one a line, for fzf.
  std::string pathsFile() {
    const std::string p = (fs::temp_directory_path() / "kestrava-palette-bench-paths.txt").string();
    std::ofstream out(p);
    for (const std::string& s : *h->index.indexSnapshot().files) out << s << '\n';
    return p;
  }
};

Bench& bench() {
  static Bench* b = new Bench;  // lives for the run: the index walk's task refers to it
  return *b;
}

void BM_PaletteKeystroke(benchmark::State& state) {
  Bench& b = bench();
  const int64_t k = state.range(0);
  Figures fig;
  for (auto _ : state) {
    b.h->pal.query = k > 0 ? kQueries[k - 1] : "";
    b.frames.window.services().redraw();
    b.frames.frame();  // the previous keystroke, untimed
    b.h->pal.query = kQueries[k];
    b.frames.window.services().redraw();
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = threadCpuMs();
    b.frames.frame();
    const double cpu = threadCpuMs() - c0;
    const double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    state.SetIterationTime(wall / 1e3);
    fig.wall.push_back(wall);
    fig.cpu.push_back(cpu);
  }
  report(state, fig);
  state.counters["paths"] = double(b.indexed());
  state.counters["rows"] = double(b.h->pal.items.size());
  if (auto it = fzfMedian.find(k); it != fzfMedian.end() && it->second > 0)
    state.counters["x_fzf"] = quantile(fig.wall, 0.5) / it->second;
}

// fzf --filter QUERY < paths > /dev/null; answers the wall and CPU milliseconds.
bool runFzf(const std::string& query, const std::string& input, double& wall, double& cpu) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  std::string q = query;
  char fzf[] = "fzf", filter[] = "--filter";
  char* argv[] = {fzf, filter, q.data(), nullptr};
  const auto t0 = std::chrono::steady_clock::now();
  pid_t pid;
  const int rc = posix_spawnp(&pid, "fzf", &fa, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return false;
  int status = 0;
  rusage ru{};
  wait4(pid, &status, 0, &ru);
  wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  cpu = double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1e3 + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e3;
  return WIFEXITED(status) && WEXITSTATUS(status) <= 1;  // 1: nothing matched
}

void BM_FzfFilter(benchmark::State& state) {
  static const std::string input = bench().pathsFile();
  const int64_t k = state.range(0);
  Figures fig;
  for (auto _ : state) {
    double wall = 0, cpu = 0;
    if (!runFzf(kQueries[k], input, wall, cpu)) {
      state.SkipWithError("cannot run fzf");
      return;
    }
    state.SetIterationTime(wall / 1e3);
    fig.wall.push_back(wall);
    fig.cpu.push_back(cpu);
  }
  report(state, fig);
  fzfMedian[k] = quantile(fig.wall, 0.5);
}

// Each query's peer first, then the palette, so that the ratio sits in the palette's row.
void registerAll() {
  for (int64_t k = 0; k < int64_t(std::size(kQueries)); k++) {
    benchmark::RegisterBenchmark("BM_FzfFilter", BM_FzfFilter)
        ->Arg(k)
        ->Iterations(kRounds)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_PaletteKeystroke", BM_PaletteKeystroke)
        ->Arg(k)
        ->Iterations(kRounds)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
}

}  // namespace

int main(int argc, char** argv) {
  registerAll();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
