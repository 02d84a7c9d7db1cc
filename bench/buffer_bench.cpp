// The text buffer: loading, editing, writing back and Modified on 32 MiB
// documents, each beside the plain operation it builds on.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "editor/buffer.h"

namespace {

namespace fs = std::filesystem;
using kestrava::editor::Buffer;
using kestrava::editor::NewBuffer;

constexpr size_t docSize = 32 << 20;

// Go-like source lines up to docSize bytes, with the given line break.
std::string makeDoc(std::string_view brk) {
  static const char* lines[] = {"func (s *server) handle(w http.ResponseWriter, r *http.Request) {",
                                "\tif err := s.db.Ping(r.Context()); err != nil {",
                                "\t\treturn fmt.Errorf(\"ping: %w\", err)",
                                "\t}",
                                "",
                                "// 注释：处理请求",
                                "\tfor i, v := range values { total += v * i }"};
  std::string out;
  out.reserve(docSize + 128);
  for (size_t i = 0; out.size() < docSize; ++i) {
    out += lines[i % std::size(lines)];
    out += brk;
  }
  out.resize(docSize);
  return out;
}

// The two files, written once per run into a temporary folder.
struct files {
  fs::path dir, lf, crlf;
  files() {
    dir = fs::temp_directory_path() / ("kestrava-buffer-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    lf = dir / "lf.go";
    crlf = dir / "crlf.go";
    std::ofstream(lf, std::ios::binary) << makeDoc("\n");
    std::ofstream(crlf, std::ios::binary) << makeDoc("\r\n");
  }
  ~files() { fs::remove_all(dir); }
};

const files& theFiles() {
  static files f;
  return f;
}

std::string readFile(const fs::path& p) {
  std::string out(fs::file_size(p), '\0');
  FILE* f = std::fopen(p.c_str(), "rb");
  size_t n = std::fread(out.data(), 1, out.size(), f);
  std::fclose(f);
  out.resize(n);
  return out;
}

const fs::path& pathOf(int64_t crlf) { return crlf ? theFiles().crlf : theFiles().lf; }

// Reading the file and building the buffer, as opening a document does.
void BM_LoadBuffer(benchmark::State& state) {
  const fs::path& p = pathOf(state.range(0));
  for (auto _ : state) {
    std::string bytes = readFile(p);
    auto b = NewBuffer(bytes);
    benchmark::DoNotOptimize(b->LineCount());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(docSize));
  state.SetLabel(state.range(0) ? "CRLF" : "LF");
}
BENCHMARK(BM_LoadBuffer)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The peer: reading the file and counting its lines with memchr.
void BM_LoadMemchrLines(benchmark::State& state) {
  const fs::path& p = pathOf(state.range(0));
  for (auto _ : state) {
    std::string bytes = readFile(p);
    size_t lines = 1;
    for (const char *at = bytes.data(), *end = at + bytes.size();
         (at = static_cast<const char*>(std::memchr(at, '\n', size_t(end - at)))) != nullptr; ++at) {
      ++lines;
    }
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(docSize));
  state.SetLabel(state.range(0) ? "CRLF" : "LF");
}
BENCHMARK(BM_LoadMemchrLines)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// 100,000 random one-character edits (two inserts to one delete), each timed
// alone; the counters give the median and the 99th percentile.
void BM_RandomEdits(benchmark::State& state) {
  auto b = NewBuffer(readFile(theFiles().lf));
  std::mt19937_64 rng(42);
  std::vector<double> us;
  constexpr int edits = 100000;
  us.reserve(edits);
  for (auto _ : state) {
    us.clear();
    for (int i = 0; i < edits; ++i) {
      int64_t len = b->Len();
      int64_t at = int64_t(rng() % uint64_t(len));
      std::vector<kestrava::editor::Edit> e;
      if (i % 3 == 2)
        e = {{at, at + 1, ""}};
      else
        e = {{at, at, std::string(1, char('a' + rng() % 26))}};
      auto t0 = std::chrono::steady_clock::now();
      b->Edit(e);
      auto t1 = std::chrono::steady_clock::now();
      us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    }
  }
  std::sort(us.begin(), us.end());
  state.counters["median_us"] = us[us.size() / 2];
  state.counters["p99_us"] = us[us.size() * 99 / 100];
  state.counters["max_us"] = us.back();
}
BENCHMARK(BM_RandomEdits)->Iterations(1)->Unit(benchmark::kMillisecond);

// Writing a CRLF document back, every "\n" restored to "\r\n".
void BM_WriteCRLF(benchmark::State& state) {
  auto b = NewBuffer(readFile(theFiles().crlf));
  fs::path out = theFiles().dir / "out.go";
  for (auto _ : state) {
    FILE* f = std::fopen(out.c_str(), "wb");
    auto r = b->WriteTo([&](std::string_view p) {
      return kestrava::rope::WriteResult{int64_t(std::fwrite(p.data(), 1, p.size(), f))};
    });
    std::fclose(f);
    benchmark::DoNotOptimize(r.n);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(docSize));
}
BENCHMARK(BM_WriteCRLF)->Unit(benchmark::kMillisecond);

// The peer: one plain write of the same bytes.
void BM_WritePlain(benchmark::State& state) {
  std::string bytes = readFile(theFiles().crlf);
  fs::path out = theFiles().dir / "out.go";
  for (auto _ : state) {
    FILE* f = std::fopen(out.c_str(), "wb");
    benchmark::DoNotOptimize(std::fwrite(bytes.data(), 1, bytes.size(), f));
    std::fclose(f);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(docSize));
}
BENCHMARK(BM_WritePlain)->Unit(benchmark::kMillisecond);

// Modified after an edit and its undo: the text is a new rope with the saved
// content, so the first call compares the bytes; the second is answered from
// the cache.
void BM_ModifiedAfterUndo(benchmark::State& state) {
  auto b = NewBuffer(readFile(theFiles().lf));
  double first = 0, second = 0;
  for (auto _ : state) {
    b->Edit({{1000, 1000, "x"}});
    b->Undo();
    auto t0 = std::chrono::steady_clock::now();
    bool m1 = b->Modified();
    auto t1 = std::chrono::steady_clock::now();
    bool m2 = b->Modified();
    auto t2 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(m1 || m2);
    first += std::chrono::duration<double, std::milli>(t1 - t0).count();
    second += std::chrono::duration<double, std::micro>(t2 - t1).count();
  }
  state.counters["compare_ms"] = first / double(state.iterations());
  state.counters["cached_us"] = second / double(state.iterations());
}
BENCHMARK(BM_ModifiedAfterUndo)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
