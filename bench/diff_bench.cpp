// The line diff against git's histogram diff and GNU diff on the same two files.
// Lines is timed with splitting both texts into lines (and interning them); git and
// diff are timed as whole processes writing to /dev/null.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "diff/lines.h"

// Generates four pairs of texts from fixed seeds and times three ways of diffing each: an
// in-process call, a git process and a diff process. A pair is built on first request, written to
// a temporary folder for the processes and kept in memory for the in-process call, so the
// benchmarks share the same bytes. An index into one table of names selects the pair and becomes
// the run's label. The reporter gathers times by benchmark and label while runs finish, then
// prints the ratios at the end. The folder must outlive the runs, so main removes it last.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using kestrava::diff::Hunk;

// Source-like lines: indentation, a few very common lines and mostly distinct ones.
std::string randomLine(std::mt19937& rng) {
  static const char* common[] = {"}", "", "\treturn nil", "\tif err != nil {", "\t}", "\t\treturn err", ")"};
  static const char* words[] = {"func",
                                "var",
                                "x",
                                "y",
                                "err",
                                ":=",
                                "=",
                                "return",
                                "if",
                                "for",
                                "range",
                                "ctx",
                                "buf",
                                "n",
                                "len(s)",
                                "nil",
                                "&&",
                                "||",
                                "+",
                                "fmt.Println(x)",
                                "i++",
                                "make([]byte, n)",
                                "append(out, v)",
                                "{",
                                "}",
                                "0",
                                "1",
                                "\"text\"",
                                "map[string]int"};
  // One line in five comes from the short list, so it recurs throughout a text and matches in many
  // places.
  if (rng() % 5 == 0) return common[rng() % std::size(common)];
  std::string l(rng() % 4, '\t');
  int n = 2 + int(rng() % 7);
  for (int i = 0; i < n; i++) {
    if (i) l += ' ';
    l += words[rng() % std::size(words)];
  }
  // The number, 0 to 99999, is what makes most of the other lines distinct; the few words alone
  // would repeat more often.
  l += " // " + std::to_string(rng() % 100000);
  return l;
}

struct textPair {
  std::string a, b;
  std::string pathA, pathB;
};

void joinLines(const std::vector<std::string>& lines, std::string& out) {
  for (const auto& l : lines) {
    out += l;
    out += '\n';
  }
}

// About 1 % of the lines changed, inserted or deleted at scattered places.
textPair editedPair(size_t bytes, uint32_t seed) {
  // A fixed seed gives the same text on every run, so timings of separate runs compare.
  std::mt19937 rng(seed);
  std::vector<std::string> a;
  size_t size = 0;
  while (size < bytes) {
    a.push_back(randomLine(rng));
    size += a.back().size() + 1;
  }
  std::vector<std::string> b;
  b.reserve(a.size() + a.size() / 100);
  for (const auto& l : a) {
    // Three of 300 outcomes alter the line, one each for change, insertion and deletion, which
    // gives the 1 %.
    switch (rng() % 300) {
      case 0: b.push_back(randomLine(rng)); break;  // changed
      case 1:
        b.push_back(randomLine(rng));
        b.push_back(l);
        break;        // inserted
      case 2: break;  // deleted
      default: b.push_back(l);
    }
  }
  textPair p;
  joinLines(a, p.a);
  joinLines(b, p.b);
  return p;
}

// One generator runs on from the first text into the second, so they differ; only the common
// lines, and a rare chance repeat, can match.
textPair unrelatedPair(size_t bytes) {
  std::mt19937 rng(99);
  textPair p;
  while (p.a.size() < bytes) p.a += randomLine(rng) + "\n";
  while (p.b.size() < bytes) p.b += randomLine(rng) + "\n";
  return p;
}

// One line repeated, against a copy with 1 % of it changed: no line is rare enough to
// anchor on, so the Myers search and its cost limit do all the work.
textPair repeatedPair(size_t bytes) {
  std::mt19937 rng(5);
  textPair p;
  const std::string line = "\tx = append(x, y)\n";
  // Only the old text's size ends the loop, and each pass adds one line to both sides, so the line
  // counts are equal even where the byte sizes are not.
  while (p.a.size() < bytes) {
    p.a += line;
    p.b += rng() % 100 == 0 ? randomLine(rng) + "\n" : line;
  }
  return p;
}

const fs::path& dataDir() {
  // Built once, on the first call; the process id keeps runs at the same time out of each other's
  // folder.
  static fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("kestrava-diff-bench-" + std::to_string(::getpid()));
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

// Returns a reference into a static map, which stays valid as later pairs are added because map
// nodes don't move. A name not listed here gets the repeated pair.
const textPair& pairNamed(const std::string& name) {
  static std::map<std::string, textPair> pairs;
  auto it = pairs.find(name);
  if (it != pairs.end()) return it->second;
  textPair p = name == "5MB"            ? editedPair(5'000'000, 1)
               : name == "32MiB"        ? editedPair(32u << 20, 2)
               : name == "unrelated1MB" ? unrelatedPair(1'000'000)
                                        : repeatedPair(1'000'000);
  p.pathA = (dataDir() / (name + ".old")).string();
  p.pathB = (dataDir() / (name + ".new")).string();
  // The temporary stream closes at the end of the statement, so the file is complete before a
  // process reads it.
  std::ofstream(p.pathA, std::ios::binary) << p.a;
  std::ofstream(p.pathB, std::ios::binary) << p.b;
  return pairs.emplace(name, std::move(p)).first->second;
}

// The views point into s, which must outlive them. A final newline adds no empty line: "a\n\nb\n"
// gives "a", "" and "b", and an empty text gives none.
std::vector<std::string_view> splitLines(std::string_view s) {
  std::vector<std::string_view> out;
  out.reserve(size_t(std::count(s.begin(), s.end(), '\n')) + 1);
  size_t start = 0;
  while (start < s.size()) {
    size_t nl = s.find('\n', start);
    // A last line without a newline runs to the end; start then becomes size + 1, which ends the
    // loop.
    if (nl == std::string_view::npos) nl = s.size();
    out.push_back(s.substr(start, nl - start));
    start = nl + 1;
  }
  return out;
}

// The benchmarks' arguments 0 to 3 index this table, so a new entry needs a wider DenseRange and a
// case in pairNamed.
const char* names[] = {"5MB", "32MiB", "unrelated1MB", "repeated1MB"};

void BM_Lines(benchmark::State& state) {
  const textPair& p = pairNamed(names[state.range(0)]);
  size_t hunks = 0;
  for (auto _ : state) {
    // Inside the loop so that splitting is timed; building the pair above is not.
    auto a = splitLines(p.a), b = splitLines(p.b);
    auto hs =
        kestrava::diff::Lines(std::span<const std::string_view>(a), std::span<const std::string_view>(b));
    hunks = hs.size();
    benchmark::DoNotOptimize(hs.data());
  }
  state.SetLabel(names[state.range(0)]);
  state.counters["hunks"] = double(hunks);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(p.a.size() + p.b.size()));
}

// Runs a program with its output thrown away and waits for it.
bool runQuiet(std::vector<std::string> argv) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  // The pointers refer to argv's own strings, which therefore must not change until the spawn has
  // returned.
  for (auto& s : argv) args.push_back(s.data());
  args.push_back(nullptr);
  pid_t pid;
  int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  // A program that can't be started fails here or exits with 127, and both give false.
  if (rc != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) <= 1;  // 1: the files differ
}

void runPeer(benchmark::State& state, std::vector<std::string> argv) {
  const textPair& p = pairNamed(names[state.range(0)]);
  argv.push_back(p.pathA);
  argv.push_back(p.pathB);
  for (auto _ : state) {
    if (!runQuiet(argv)) {
      state.SkipWithError(("cannot run " + argv[0]).c_str());
      break;
    }
  }
  state.SetLabel(names[state.range(0)]);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(p.a.size() + p.b.size()));
}

void BM_GitHistogram(benchmark::State& state) {
  // Set in this process because runQuiet hands its environment to the child; this keeps the user's
  // and the system's git settings from changing what is timed.
  setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
  setenv("GIT_CONFIG_GLOBAL", "/dev/null", 1);
  runPeer(state, {"git", "--no-pager", "diff", "--no-index", "--histogram", "--no-color", "--no-ext-diff"});
}

void BM_GnuDiff(benchmark::State& state) { runPeer(state, {"diff"}); }

// Real time for all three, since the peers work in child processes whose CPU time this process's
// clock doesn't count, and the ratios need one measure.
BENCHMARK(BM_Lines)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_GitHistogram)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_GnuDiff)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// Prints the usual table, then Lines beside git and diff per input.
class comparingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.error_occurred || r.run_type != Run::RT_Iteration) continue;
      std::string name = r.benchmark_name();
      // Cuts "BM_Lines/0/..." to "BM_Lines"; the label tells the inputs apart. All runs report
      // milliseconds, so no conversion is needed.
      ms[name.substr(0, name.find('/'))][r.report_label] = r.GetAdjustedRealTime();
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-14s %12s %12s %12s %10s %10s\n", "input", "Lines ms", "git ms", "diff ms", "git/Lines",
                "diff/Lines");
    for (const char* n : names) {
      // A benchmark that was filtered out or failed reads as 0 here, and the ratios print 0 when
      // Lines has no time. With Lines at 20 ms and git at 50 ms, git/Lines is 2.50.
      double l = ms["BM_Lines"][n], g = ms["BM_GitHistogram"][n], d = ms["BM_GnuDiff"][n];
      std::printf("%-14s %12.1f %12.1f %12.1f %10.2f %10.2f\n", n, l, g, d, l > 0 ? g / l : 0,
                  l > 0 ? d / l : 0);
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
  // The error code overload keeps a failed removal from throwing.
  fs::remove_all(dataDir(), ec);
}
