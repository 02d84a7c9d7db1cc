// The workspace walk against find and git, and quick open's ranking against fzf, on the
// same generated tree and path list. Peers are timed as whole processes writing to
// /dev/null; fzf ranks differently, so only throughput is comparable.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "files/fuzzy.h"
#include "files/ignore.h"
#include "files/walk.h"

// Times a folder walk and a path ranking in this process, and runs find, git and fzf as child
// processes for comparison. The inputs are function-local statics, built on first use and then
// shared: a tree on disk, a path list in memory and the same list as a text file for fzf.
// Benchmarks fetch their input before entering the timed loop, so building it is not measured.
// Building the tree also changes this process's environment, which later children inherit through
// environ.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace kestrava::files;

// Order matters here, since in gitignore syntax the last matching pattern decides: "!keep.log"
// works only after "*.log". Some patterns hit the generated names, such as "*.o" and "*.log" for
// files and "cache[0-9]" for the top folder cache6, whose whole subtree git then leaves out.
constexpr const char* benchRules =
    "# build products\n*.o\n*.a\n*.so\n/bin/\n**/tmp\n*.log\n!keep.log\ncoverage/\n*.swp\n*~\n"
    "/dist-old\ndocs/**/*.png\n**/gen/*.pb.go\nscratch?\ncache[0-9]\n[Tt]emp*\n*.bak\n.DS_Store\n"
    "node?/\nsrc/**/testdata/big\n*.prof\n*.tmp\n/local.env\n*.cover\nold_*\n\\#*\n*.orig\n*.rej\nlogs/"
    "\n!logs/"
    "keep\n";

const char* words[] = {"server", "client", "internal", "api", "handler", "store", "cache", "config", "util",
                       "auth",   "model",  "router",   "db",  "proto",   "cmd",   "pkg",   "core",   "event",
                       "queue",  "worker", "metrics",  "log", "http",    "grpc",  "sql",   "file",   "index"};
// ".go" stands three times so that a uniform draw picks it for 3 of 11 names; ".log" and ".o" give
// the ignore rules something to drop.
const char* exts[] = {".go",   ".go",  ".go",  "_test.go", ".md",   ".json",
                      ".yaml", ".txt", ".log", ".o",       ".pb.go"};

// 100,000 files in 5,000 folders (50 x 100), made once per run.
const std::string& benchTree() {
  // Leftovers of an earlier run are removed first, otherwise they would add to the file count.
  static std::string root = [] {
    std::string r = (fs::temp_directory_path() / "kestrava-index-bench").string();
    fs::remove_all(r);
    std::mt19937 rng(5113);
    for (int a = 0; a < 50; a++) {
      // The 27 words repeat after a = 26, so the number keeps folder names apart: a = 0 gives
      // server0 and a = 27 gives server27.
      std::string top = r + "/" + words[a % std::size(words)] + std::to_string(a);
      for (int b = 0; b < 100; b++) {
        std::string dir = top + "/" + words[rng() % std::size(words)] + std::to_string(b);
        fs::create_directories(dir);
        for (int f = 0; f < 20; f++) {
          // The words hold no digits, so f alone makes the 20 names in a folder distinct, whatever
          // word and extension are drawn.
          std::string name =
              dir + "/" + words[rng() % std::size(words)] + std::to_string(f) + exts[rng() % std::size(exts)];
          close(open(name.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
        }
      }
    }
    std::ofstream(r + "/.gitignore") << benchRules;
    // An empty global configuration and no system one keep the machine's own git settings from
    // changing what git lists.
    std::ofstream(r + "/.gitconfig") << "";
    setenv("HOME", r.c_str(), 1);
    setenv("GIT_CONFIG_GLOBAL", (r + "/.gitconfig").c_str(), 1);
    setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
    // ls-files needs a repository. Nothing is ever added to it, so the generated files stay
    // untracked.
    std::system(("git -C '" + r + "' init -q").c_str());
    return r;
  }();
  return root;
}

// Takes argv by value because posix_spawnp wants mutable char pointers; they point into these
// strings, which must outlive the call. Returns false when the spawn fails, when a signal ends the
// child or when it exits above 1, as with 127 for a command that could not be executed.
bool runQuiet(std::vector<std::string> argv, const char* input = nullptr) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (input) posix_spawn_file_actions_addopen(&fa, 0, input, O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (auto& s : argv) args.push_back(s.data());
  args.push_back(nullptr);
  pid_t pid;
  int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) <= 1;  // fzf: 1 when nothing matched
}

void peer(benchmark::State& state, std::vector<std::string> argv, const char* input = nullptr) {
  for (auto _ : state)
    if (!runQuiet(argv, input)) {
      state.SkipWithError(("cannot run " + argv[0]).c_str());
      break;
    }
}

void walkWith(benchmark::State& state, size_t limit) {
  const std::string& root = benchTree();
  // Loaded outside the loop, so only the walk itself is timed.
  ignoreSet rules = loadIgnoreRules(root);
  size_t n = 0;
  for (auto _ : state) {
    auto w = walkWorkspace(root, rules, limit, {});
    n = w.files.size();
    benchmark::DoNotOptimize(w);
  }
  state.counters["files"] = double(n);
}

void BM_WalkUncapped(benchmark::State& state) { walkWith(state, SIZE_MAX); }
void BM_WalkCapped(benchmark::State& state) { walkWith(state, IndexFileLimit); }
// find applies no ignore rules and also enters .git, so it lists more files than git does.
void BM_FindPeer(benchmark::State& state) { peer(state, {"find", benchTree(), "-type", "f"}); }
void BM_GitLsFilesPeer(benchmark::State& state) {
  // -o lists untracked files, and --exclude-standard applies the tree's .gitignore.
  peer(state, {"git", "-C", benchTree(), "ls-files", "-o", "--exclude-standard"});
}

// Quick-open paths: two to five folders and a file name, like a large repository's.
std::vector<std::string> syntheticPaths(size_t n) {
  std::mt19937 rng(1000);
  std::vector<std::string> out;
  out.reserve(n);
  for (size_t i = 0; i < n; i++) {
    std::string p;
    // The remainder is 0 to 3, which gives 2 to 5 folders.
    int depth = 2 + int(rng() % 4);
    for (int d = 0; d < depth; d++) p += std::string(words[rng() % std::size(words)]) + "/";
    p += std::string(words[rng() % std::size(words)]) + "_" + std::to_string(rng() % 1000) +
         exts[rng() % std::size(exts)];
    out.push_back(std::move(p));
  }
  return out;
}

const std::vector<std::string>& million() {
  static const auto paths = syntheticPaths(1000000);
  return paths;
}

const std::string& millionFile() {
  static const std::string path = [] {
    std::string p = (fs::temp_directory_path() / "kestrava-index-bench-paths.txt").string();
    std::ofstream out(p);
    // One path per line, as fzf reads its candidates from standard input.
    for (const auto& s : million()) out << s << '\n';
    return p;
  }();
  return path;
}

// The query after 1 to 6 keystrokes.
std::string queryOf(benchmark::State& state) {
  // An argument of 3 gives "srv". The full query's letters occur in order in paths such as
  // server/handler.
  return std::string("srvhnd").substr(0, size_t(state.range(0)));
}

void rank(benchmark::State& state, const std::vector<std::string>& paths) {
  std::string q = queryOf(state);
  size_t hits = 0;
  for (auto _ : state) {
    auto r = rankPaths(paths, q, 60);
    hits = r.size();
    benchmark::DoNotOptimize(r);
  }
  // Counts paths, not calls, so the reported rate is paths per second; the fzf benchmark uses the
  // same formula.
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(paths.size()));
  state.SetLabel("\"" + q + "\"");
  state.counters["shown"] = double(hits);
}

void BM_RankMillion(benchmark::State& state) { rank(state, million()); }
void BM_FzfFilterMillion(benchmark::State& state) {
  std::string q = queryOf(state);
  // The first call writes the path file before the timing starts, but fzf's time still includes
  // its start and reading that file.
  peer(state, {"fzf", "--filter", q}, millionFile().c_str());
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(million().size()));
  state.SetLabel("\"" + q + "\"");
}
void BM_RankIndexLimit(benchmark::State& state) {
  // One path more than the index limit.
  static const auto paths = syntheticPaths(IndexFileLimit + 1);
  rank(state, paths);
}

BENCHMARK(BM_WalkUncapped)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_FindPeer)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_GitLsFilesPeer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_WalkCapped)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1);
// Ranking and its peer interleaved, query length by query length, so both see the same load.
const bool rankedBesideFzf = [] {
  // Registered by hand because a macro with a range would run all six lengths of one benchmark
  // before the other. Initializing the constant runs this loop before main, and its value serves
  // no other purpose.
  for (int n = 1; n <= 6; n++) {
    benchmark::RegisterBenchmark("BM_RankMillion", BM_RankMillion)->Arg(n)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("BM_FzfFilterMillion", BM_FzfFilterMillion)
        ->Arg(n)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
  }
  return true;
}();
BENCHMARK(BM_RankIndexLimit)->DenseRange(1, 6)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
