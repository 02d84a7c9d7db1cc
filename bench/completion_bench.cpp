// Filtering a completion list per keystroke: 20,000 identifiers of the Go standard
// library sources, patterns of 1 to 6 characters typed one by one. The editor's filter
// (fuzzyScore and the stable ranking) beside a plain case-insensitive subsequence filter
// with std::stable_sort, and fzf --filter over the same labels as a whole process.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unordered_set>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench/corpus.h"
#include "editor/core/assist.h"

namespace {

namespace fs = std::filesystem;
using namespace kestrava;

constexpr size_t itemCount = 20000;

bool identStart(char c) { return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool identPart(char c) { return identStart(c) || (c >= '0' && c <= '9'); }

// The first 20,000 distinct identifiers of the corpus, in the order they appear.
const std::vector<std::string>& labels() {
  static const std::vector<std::string> out = [] {
    const std::string& text = bench::corpus32();
    std::vector<std::string> list;
    std::unordered_set<std::string> seen;
    for (size_t i = 0; i < text.size() && list.size() < itemCount;) {
      if (!identStart(text[i])) {
        // Skip the rest of a number or other word so that "0x1F" gives no "x1F".
        bool word = identPart(text[i]);
        ++i;
        while (word && i < text.size() && identPart(text[i])) ++i;
        continue;
      }
      size_t j = i;
      while (j < text.size() && identPart(text[j])) ++j;
      std::string id = text.substr(i, j - i);
      if (id.size() > 1 && seen.insert(id).second) list.push_back(std::move(id));
      i = j;
    }
    return list;
  }();
  return out;
}

// The keystrokes: each word typed one character at a time, 1 to 6 characters.
const std::vector<std::string>& patterns() {
  static const std::vector<std::string> out = [] {
    std::vector<std::string> list;
    for (const char* word : {"NewRea", "fmtErr", "Sprint", "bufsiz", "ctxDon", "writeH", "strcon", "httpRe"})
      for (size_t n = 1; n <= 6; ++n) list.push_back(std::string(word, n));
    return list;
  }();
  return out;
}

// The editor's filter: every item scored, matches ranked best first.
void BM_FilterFuzzy(benchmark::State& state) {
  editor::completions c;
  for (const std::string& l : labels()) c.items.push_back({.Label = l});
  const auto& pats = patterns();
  size_t k = 0, matched = 0;
  for (auto _ : state) {
    editor::filter(c, pats[k++ % pats.size()]);
    matched += c.filtered.size();
    benchmark::DoNotOptimize(c.filtered.data());
  }
  state.counters["items"] = double(c.items.size());
  state.counters["matches_per_key"] = double(matched) / double(state.iterations());
  state.SetLabel("per keystroke");
}
BENCHMARK(BM_FilterFuzzy)->Unit(benchmark::kMillisecond);

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }

// The baseline: a case-insensitive subsequence test, shorter labels first.
void BM_FilterSubsequence(benchmark::State& state) {
  const auto& items = labels();
  const auto& pats = patterns();
  size_t k = 0, matched = 0;
  std::vector<int> kept;
  for (auto _ : state) {
    const std::string& p = pats[k++ % pats.size()];
    kept.clear();
    for (int i = 0; i < int(items.size()); ++i) {
      const std::string& s = items[size_t(i)];
      size_t at = 0;
      for (char ch : s)
        if (at < p.size() && lowerAscii(ch) == lowerAscii(p[at])) ++at;
      if (at == p.size()) kept.push_back(i);
    }
    std::stable_sort(kept.begin(), kept.end(),
                     [&](int a, int b) { return items[size_t(a)].size() < items[size_t(b)].size(); });
    matched += kept.size();
    benchmark::DoNotOptimize(kept.data());
  }
  state.counters["matches_per_key"] = double(matched) / double(state.iterations());
  state.SetLabel("per keystroke");
}
BENCHMARK(BM_FilterSubsequence)->Unit(benchmark::kMillisecond);

bool installed(const char* program) {
  return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

fs::path labelPath() {
  return fs::temp_directory_path() / ("kestrava-completion-bench-" + std::to_string(::getpid()) + ".txt");
}

// The labels one per line, as fzf reads them; written once per run.
const fs::path& labelFile() {
  static const fs::path p = [] {
    std::ofstream out(labelPath(), std::ios::binary);
    for (const std::string& l : labels()) out << l << '\n';
    return labelPath();
  }();
  return p;
}

// Runs fzf --filter with the labels on its input; false when it could not be run.
bool runFzf(const std::string& pattern) {
  std::string arg = "--filter=" + pattern;
  char* argv[] = {const_cast<char*>("fzf"), arg.data(), nullptr};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, labelFile().c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  int rc = posix_spawnp(&pid, "fzf", &fa, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return false;
  int status = 0;
  // fzf exits with 1 when nothing matches.
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) <= 1;
}

// The peer: fzf filtering the same labels by the same keystrokes, a process each.
void BM_FilterFzf(benchmark::State& state) {
  if (!installed("fzf")) {
    state.SkipWithError("fzf is not installed (scripts/setup installs it)");
    return;
  }
  const auto& pats = patterns();
  labelFile();
  size_t k = 0;
  for (auto _ : state) {
    if (!runFzf(pats[k++ % pats.size()])) {
      state.SkipWithError("fzf failed");
      break;
    }
  }
  state.SetLabel("per keystroke, whole process");
}
BENCHMARK(BM_FilterFzf)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove(labelPath(), ec);
  return 0;
}
