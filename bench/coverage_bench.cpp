// Parsing the profile of go test -coverprofile over the standard library's strings package,
// beside go tool cover -func on the same profile (which also reads the sources); parsing a
// generated 100,000-block profile, beside splitting its lines alone; and the line colours of
// a 50,000-line file with 10,000 blocks, beside filling a vector of 50,000 backgrounds.
// Google Benchmark's CPU time is printed beside the wall time; the load average is a counter.
// The go tool's time is its child's, so the pair on the strings profile compares wall times.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "app/testing/headless_app.h"
#include "load.h"
#include "sys/files.h"
#include "sys/process.h"
#include "task/coverage.h"
#include "base/test_paths.h"

namespace {

using namespace kestrava;

std::string profile() {
  std::string s = "mode: set\n";
  for (int i = 0; i < 100000; ++i) {
    int line = 3 + (i % 5000) * 4;
    s += "example.org/big/pkg" + std::to_string(i % 40) + "/file" + std::to_string(i % 300) + ".go:" +
         std::to_string(line) + ".14," + std::to_string(line + 3) + ".2 " + std::to_string(1 + i % 4) + " " +
         std::to_string(i % 3) + "\n";
  }
  return s;
}

void BM_ParseCoverProfile100kBlocks(benchmark::State& state) {
  const std::string text = profile();
  for (auto _ : state) benchmark::DoNotOptimize(task::parseCoverProfile(text));
  recordLoad(state);
}
BENCHMARK(BM_ParseCoverProfile100kBlocks)->Unit(benchmark::kMillisecond);

void BM_SplitLinesAlone(benchmark::State& state) {
  const std::string text = profile();
  for (auto _ : state) {
    size_t n = 0;
    for (std::string_view t = text; !t.empty();) {
      size_t nl = t.find('\n');
      benchmark::DoNotOptimize(t.substr(0, nl));
      t = nl == std::string_view::npos ? std::string_view{} : t.substr(nl + 1);
      ++n;
    }
    benchmark::DoNotOptimize(n);
  }
  recordLoad(state);
}
BENCHMARK(BM_SplitLinesAlone)->Unit(benchmark::kMillisecond);

// go's environment with the build folder's cache, nothing fetched.
std::vector<std::string> goEnv() {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  return task::mergeEnv(env, {"GOCACHE=" + KESTRAVA_GOCACHE, "GOFLAGS=", "GOPROXY=off"});
}

// The profile of the strings package's own tests, made once; "" when go cannot make it.
const std::string& stringsProfile() {
  static const std::string path = [] {
    std::string dir = (std::filesystem::temp_directory_path() / "kestrava-cover-bench-XXXXXX").string();
    if (!mkdtemp(dir.data())) return std::string();
    const std::string out = dir + "/strings.out";
    sys::SpawnOptions o;
    o.program = "go";
    o.args = {"test", "-coverprofile=" + out, "strings"};
    o.dir = dir;
    o.env = goEnv();
    auto r = sys::RunToEnd(o, std::chrono::minutes(5));
    return r && r->exit.Success() ? out : std::string();
  }();
  return path;
}

void BM_ParseStringsProfile(benchmark::State& state) {
  const std::string& path = stringsProfile();
  if (path.empty()) return state.SkipWithError("go test -coverprofile strings failed");
  for (auto _ : state) {
    auto text = sys::ReadFile(path);
    benchmark::DoNotOptimize(task::parseCoverProfile(*text));
  }
  recordLoad(state);
}
BENCHMARK(BM_ParseStringsProfile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GoToolCoverFunc(benchmark::State& state) {
  const std::string& path = stringsProfile();
  if (path.empty()) return state.SkipWithError("go test -coverprofile strings failed");
  sys::SpawnOptions o;
  o.program = "go";
  o.args = {"tool", "cover", "-func=" + path};
  o.env = goEnv();
  o.out = sys::Stdio::Pipe;
  for (auto _ : state) {
    auto r = sys::RunToEnd(o);
    if (!r || !r->exit.Success()) return state.SkipWithError("go tool cover failed");
    benchmark::DoNotOptimize(r->out);
  }
  recordLoad(state);
}
BENCHMARK(BM_GoToolCoverFunc)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr int kLines = 50000, kBlocks = 10000;

void BM_CoverBackgrounds50kLines(benchmark::State& state) {
  app::testing::HeadlessApp h;
  const std::string root = h.home() + "/proj", mod = "example.org/big";
  std::string text;
  for (int i = 0; i < kLines; i++) text += "\tx := f(" + std::to_string(i) + ")\n";
  auto d = h->newDoc(root + "/big.go", editor::NewBuffer(text));
  task::coverFile f;
  for (int i = 0; i < kBlocks; i++) {
    const int first = 1 + i * (kLines / kBlocks);
    f.Blocks.push_back({first, first + kLines / kBlocks - 1, 2, i % 3});
  }
  h->cover.files[mod + "/big.go"] = f;
  h->cover.root = root;
  h->cover.mod = mod;
  for (auto _ : state) benchmark::DoNotOptimize(h->coverBackgrounds(*d));
  recordLoad(state);
}
BENCHMARK(BM_CoverBackgrounds50kLines)->Unit(benchmark::kMillisecond);

void BM_FillBackgrounds50k(benchmark::State& state) {
  const kit::Color a{40, 160, 80, 51}, b{200, 60, 60, 46};
  for (auto _ : state) {
    std::vector<editor::LineBackground> out;
    for (int i = 0; i < kLines; i++) out.push_back({i, i, i % 3 ? a : b});
    benchmark::DoNotOptimize(out);
  }
  recordLoad(state);
}
BENCHMARK(BM_FillBackgrounds50k)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
