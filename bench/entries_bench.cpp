// New entries and renames, each beside its peer in the same run:
// - afterRename of a folder holding 200 open documents (watches stopped and started, paths,
//   tree, title, session; the language-server steps do nothing) against rename(2) of the same
//   folder plus 200 stat calls (target: under 20 ms);
// - createEntry of a Go file in a folder of 500 Go files (the package read from the first,
//   the example looked for in all) against `go list -f '{{.Name}}'` in that folder (targets:
//   under 5 ms and faster than go list).
// The peer's CPU time is its child's, shown as the counter child_cpu_ms.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/testing/headless_app.h"
#include "base/log.h"
#include "bench/load.h"
#include "sys/files.h"

extern char** environ;

namespace {

using namespace kestrava;
namespace fs = std::filesystem;

constexpr int kDocs = 200;
constexpr int kGoFiles = 500;

double childCpuMs() {
  struct rusage ru{};
  getrusage(RUSAGE_CHILDREN, &ru);
  return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1e3 + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e3;
}

app::testing::HeadlessApp& bench() {
  static const bool quiet = (SetLogSink([](std::string_view) {}), true);
  static app::testing::HeadlessApp h;
  (void)quiet;
  return h;
}

// The workspace once per run: a module with a folder of 200 files open as documents, and a
// folder of 500 Go files.
const std::string& workspace() {
  static const std::string root = [] {
    app::App& a = bench().app();
    const std::string r = bench().home() + "/w";
    fs::create_directories(r + "/pkg/sub");
    fs::create_directories(r + "/many");
    (void)sys::WriteFileAtomic(r + "/go.mod", "module example.com/w\n\ngo 1.19\n");
    for (int i = 0; i < kGoFiles; i++)
      (void)sys::WriteFileAtomic(r + "/many/f" + std::to_string(1000 + i) + ".go",
                                 "package many\n\nfunc F" + std::to_string(i) + "() int { return " + std::to_string(i) +
                                     " }\n");
    a.gitRun.load = [](const std::string&) { return git::Info{}; };  // no git runs behind the figures
    a.renSeams.lspClose = a.renSeams.lspOpen = [](app::Doc&) {};
    a.setRoot(r);
    bench().settle();
    for (int i = 0; i < kDocs; i++) {
      const std::string p = r + (i % 2 ? "/pkg/sub/d" : "/pkg/d") + std::to_string(i) + ".txt";
      (void)sys::WriteFileAtomic(p, "text " + std::to_string(i) + "\n");
      (void)a.loadDoc(p);
    }
    a.folderOpen(r + "/pkg") = true;
    a.folderOpen(r + "/pkg/sub") = true;
    bench().settle();
    return r;
  }();
  return root;
}

void BM_AfterRenameOf200OpenDocuments(benchmark::State& state) {
  const std::string& root = workspace();
  app::App& a = bench().app();
  // Each run goes on from where the previous one left the folder.
  std::string from = root + "/pkg", to = root + "/pkg2";
  if (!fs::exists(from)) std::swap(from, to);
  for (auto _ : state) {
    state.PauseTiming();
    if (std::rename(from.c_str(), to.c_str()) != 0) return state.SkipWithError("rename failed");
    state.ResumeTiming();
    a.afterRename(from, to);
    state.PauseTiming();
    bench().drain();
    std::swap(from, to);
    state.ResumeTiming();
  }
  state.counters["docs"] = double(a.docs.size());
  recordLoad(state);
}

void BM_RenameAndStat200Peer(benchmark::State& state) {
  const std::string& root = workspace();
  app::App& a = bench().app();
  std::vector<std::string> rels;
  for (const auto& d : a.docs) rels.push_back(d->path.substr(d->path.find("/", root.size() + 1)));
  std::string from = root + "/pkg", to = root + "/pkg2";
  if (!fs::exists(from)) std::swap(from, to);
  for (auto _ : state) {
    if (std::rename(from.c_str(), to.c_str()) != 0) return state.SkipWithError("rename failed");
    for (const std::string& rel : rels) {
      struct stat st;
      benchmark::DoNotOptimize(stat((to + rel).c_str(), &st));
    }
    std::swap(from, to);
  }
  recordLoad(state);
}

void BM_CreateGoFileIn500(benchmark::State& state) {
  const std::string dir = workspace() + "/many";
  app::App& a = bench().app();
  int n = 0;
  for (auto _ : state) {
    a.beginNew(dir, false);
    a.newName = "new" + std::to_string(n++) + ".go";
    a.createEntry();
    state.PauseTiming();
    if (a.newOpen) return state.SkipWithError("createEntry failed");
    bench().settle();  // the file opens; then it is closed and removed again
    const std::string made = dir + "/new" + std::to_string(n - 1) + ".go";
    a.removeDoc(made);
    fs::remove(made);
    state.ResumeTiming();
  }
  recordLoad(state);
}

bool goListName(const std::string& dir) {
  static const std::string cache = (fs::temp_directory_path() / "kestrava-entries-bench-cache").string();
  std::vector<std::string> env;
  for (char** e = environ; *e; e++)
    if (!std::string_view(*e).starts_with("GOFLAGS=") && !std::string_view(*e).starts_with("GOCACHE=")) env.push_back(*e);
  env.push_back("GOCACHE=" + cache);
  env.push_back("GOPROXY=off");
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv = {"go", "list", "-f", "{{.Name}}", "."};
  std::vector<char*> args;
  for (auto& arg : argv) args.push_back(arg.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, "go", &fa, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_GoListNamePeer(benchmark::State& state) {
  const std::string dir = workspace() + "/many";
  if (!goListName(dir)) return state.SkipWithError("cannot run go list");  // also warms the cache
  const double cpu0 = childCpuMs();
  for (auto _ : state)
    if (!goListName(dir)) return state.SkipWithError("go list failed");
  state.counters["child_cpu_ms"] = (childCpuMs() - cpu0) / double(state.iterations());
  recordLoad(state);
}

BENCHMARK(BM_AfterRenameOf200OpenDocuments)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenameAndStat200Peer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CreateGoFileIn500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GoListNamePeer)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
