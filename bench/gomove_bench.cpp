// Moving Go packages, each beside its peer in the same run:
// - the imports of the Go tree: goSourceFiles of GOROOT's src, test and misc (links resolved
//   first), every file read and scanned up to its imports, against `go list -f '{{.Imports}}'
//   std` with a warm build cache (targets: under 400 ms, and faster than go list);
// - planGoMoveEdits of a folder rename in a workspace of a go.mod beside a copy of GOROOT/src,
//   which reads and scans every file (target: under 600 ms);
// - applyGoMoveEdits of 500 planned files against writing the same bytes with
//   sys::WriteFileAtomic in a loop (target: at most 1.2x).
// The peer's CPU time is its child's, shown as the counter child_cpu_ms.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/testing/headless_app.h"
#include "base/log.h"
#include "bench/load.h"
#include "files/go_move.h"
#include "files/go_source.h"
#include "sys/files.h"

extern char** environ;

namespace {

using namespace kestrava;
namespace fs = std::filesystem;

std::string commandOutput(const std::string& cmd) {
  std::string out;
  FILE* f = popen(cmd.c_str(), "r");
  if (!f) return out;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
  pclose(f);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

const std::string& goroot() {
  static const std::string r = commandOutput("go env GOROOT 2>/dev/null");
  return r;
}

// GOROOT's folders with the links Debian puts there resolved: the walk follows none.
std::vector<std::string> goTreeFolders() {
  std::vector<std::string> out;
  for (const char* sub : {"src", "test", "misc"}) {
    std::error_code ec;
    const fs::path p = fs::canonical(fs::path(goroot()) / sub, ec);
    if (!ec) out.push_back(p.string());
  }
  return out;
}

double childCpuMs() {
  struct rusage ru{};
  getrusage(RUSAGE_CHILDREN, &ru);
  return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1e3 + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e3;
}

void BM_ScanGoTreeImports(benchmark::State& state) {
  const auto folders = goTreeFolders();
  if (folders.empty()) return state.SkipWithError("no go installed");
  size_t files = 0, imports = 0;
  for (auto _ : state) {
    files = imports = 0;
    for (const auto& dir : folders)
      for (const auto& f : files::goSourceFiles(dir)) {
        auto bytes = sys::ReadFile(f);
        if (!bytes) continue;
        files++;
        if (auto h = files::readGoImports(*bytes)) imports += h->imports.size();
      }
    benchmark::DoNotOptimize(imports);
  }
  state.counters["files"] = double(files);
  state.counters["imports"] = double(imports);
  recordLoad(state);
}

bool goListStd() {
  static const std::string cache = (fs::temp_directory_path() / "kestrava-gomove-bench-cache").string();
  std::vector<std::string> env;
  for (char** e = environ; *e; e++)
    if (!std::string_view(*e).starts_with("GOFLAGS=") && !std::string_view(*e).starts_with("GOCACHE=")) env.push_back(*e);
  env.push_back("GOCACHE=" + cache);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv = {"go", "list", "-f", "{{.Imports}}", "std"};
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, "go", &fa, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_GoListStdPeer(benchmark::State& state) {
  if (!goListStd()) return state.SkipWithError("cannot run go list");  // also warms the cache
  const double cpu0 = childCpuMs();
  for (auto _ : state)
    if (!goListStd()) return state.SkipWithError("go list failed");
  state.counters["child_cpu_ms"] = (childCpuMs() - cpu0) / double(state.iterations());
  recordLoad(state);
}

app::testing::HeadlessApp& bench() {
  static const bool quiet = (SetLogSink([](std::string_view) {}), true);
  static app::testing::HeadlessApp h;
  (void)quiet;
  return h;
}

// A workspace once per run: a go.mod beside a copy of GOROOT/src.
const std::string& stdWorkspace() {
  static const std::string root = [] {
    const std::string r = bench().home() + "/std";
    fs::create_directories(r);
    sys::WriteFileAtomic(r + "/go.mod", "module example.com/w\n\ngo 1.19\n");
    const auto folders = goTreeFolders();
    if (!folders.empty()) fs::copy(folders[0], r + "/src", fs::copy_options::recursive);
    bench()->setRoot(r);
    bench().settle();
    return r;
  }();
  return root;
}

void BM_PlanFolderRenameOverGoSrc(benchmark::State& state) {
  if (goTreeFolders().empty()) return state.SkipWithError("no go installed");
  const std::string& root = stdWorkspace();
  size_t planned = 0;
  for (auto _ : state) {
    auto plan = bench()->planGoMoveEdits(root + "/src/net", root + "/src/network");
    planned = plan.size();
    benchmark::DoNotOptimize(plan);
  }
  state.counters["files"] = double(files::goSourceFiles(root).size());
  state.counters["planned"] = double(planned);
  recordLoad(state);
}

// 500 Go files with their planned new content (the old bytes with one import changed).
const app::goMovePlan& plan500() {
  static const app::goMovePlan plan = [] {
    app::goMovePlan p;
    const std::string dir = bench().home() + "/apply";
    fs::create_directories(dir);
    for (int i = 0; i < 500; i++) {
      const std::string f = dir + "/f" + std::to_string(i) + ".go";
      std::string src = "package p\n\nimport (\n\t\"fmt\"\n\t\"example.com/m/util\"\n)\n\n";
      for (int k = 0; k < 40; k++) src += "func F" + std::to_string(k) + "() { fmt.Println(util.X) }\n";
      sys::WriteFileAtomic(f, src);
      p[f] = files::rewriteGoImports(src, "example.com/m/util", "example.com/m/lib/util").value().bytes;
    }
    return p;
  }();
  return plan;
}

void BM_Apply500(benchmark::State& state) {
  const auto& plan = plan500();
  for (auto _ : state)
    if (!bench()->applyGoMoveEdits(plan)) return state.SkipWithError("apply failed");
  recordLoad(state);
}

void BM_AtomicWrites500Peer(benchmark::State& state) {
  const auto& plan = plan500();
  for (auto _ : state)
    for (const auto& [p, data] : plan)
      if (!sys::WriteFileAtomic(p, data)) return state.SkipWithError("write failed");
  recordLoad(state);
}

BENCHMARK(BM_ScanGoTreeImports)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_GoListStdPeer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_PlanFolderRenameOverGoSrc)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_Apply500)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);
BENCHMARK(BM_AtomicWrites500Peer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);

}  // namespace

BENCHMARK_MAIN();
