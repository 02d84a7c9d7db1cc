// The workbench's documents, each beside its peer in the same run:
// - loadDoc of the 32 MiB Go corpus to a registered, active document, against LoadBuffer of
//   the same file alone (target: at most 1.25x the loader, under 40 ms);
// - loadDoc of an 8 MiB GB18030 file, against iconv(3) of the same bytes to UTF-8 (target:
//   at most 1.5x);
// - entries of a folder of 5,000 entries uncached, against readdir and a sort of the names
//   (target: at most 1.5x), and cached (under 1 us);
// - a close request with 200 open documents of 1 MiB, 3 of them modified (the guard's scan
//   and refusal), against a loop reading one flag per document (target: under 50 us, at
//   most 10x the loop);
// - the welcome screen's recent rows with ten remembered folders, against reading
//   recent.json and ten stat calls (target: at most 1.5x).
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <iconv.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/testing/headless_app.h"
#include "bench/corpus.h"
#include "bench/load.h"
#include "editor/document/buffer.h"
#include "files/encoding.h"
#include "settings/recent.h"
#include "sys/config_dir.h"

namespace {

using namespace kestrava;
namespace fs = std::filesystem;

// One headless workbench with its temporary folders for the whole program.
app::testing::HeadlessApp& bench() {
  static app::testing::HeadlessApp h;
  return h;
}

std::string fileIn(const std::string& name, const std::string& bytes) {
  const std::string p = bench().home() + "/" + name;
  std::ofstream(p, std::ios::binary) << bytes;
  return p;
}

void BM_LoadDocCorpus(benchmark::State& state) {
  const std::string path = fileIn("corpus.go", bench::corpus32());
  app::App& a = bench().app();
  for (auto _ : state) {
    auto d = a.loadDoc(path);
    if (!d || a.active != path) state.SkipWithError("loadDoc failed");
    state.PauseTiming();
    a.removeDoc(path);
    state.ResumeTiming();
  }
  recordLoad(state);
}

void BM_LoadBufferCorpusPeer(benchmark::State& state) {
  const std::string path = fileIn("corpus.go", bench::corpus32());
  for (auto _ : state) benchmark::DoNotOptimize(editor::LoadBuffer(path));
  recordLoad(state);
}

std::string gb18030Bytes() {
  std::string text;
  while (text.size() < (size_t(8) << 20)) text += "func 打开(路径 string) error { // 中文注释，编码测试\n";
  return files::encodeFile(text, files::fileEncoding::GB18030).value();
}

void BM_LoadDocGB18030(benchmark::State& state) {
  const std::string path = fileIn("gb.txt", gb18030Bytes());
  app::App& a = bench().app();
  for (auto _ : state) {
    auto d = a.loadDoc(path);
    if (!d || (*d)->enc != files::fileEncoding::GB18030) state.SkipWithError("loadDoc failed");
    state.PauseTiming();
    a.removeDoc(path);
    state.ResumeTiming();
  }
  recordLoad(state);
}

void BM_IconvGB18030Peer(benchmark::State& state) {
  const std::string bytes = gb18030Bytes();
  std::string out(bytes.size() * 2, '\0');
  for (auto _ : state) {
    iconv_t cd = iconv_open("UTF-8", "GB18030");
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    char* o = out.data();
    size_t outLeft = out.size();
    iconv(cd, &in, &inLeft, &o, &outLeft);
    iconv_close(cd);
    benchmark::DoNotOptimize(o);
  }
  recordLoad(state);
}

std::string bigFolder() {
  const std::string dir = bench().home() + "/many";
  if (!fs::exists(dir)) {
    fs::create_directories(dir);
    for (int i = 0; i < 5000; i++) {
      if (i % 10 == 0)
        fs::create_directory(dir + "/Dir" + std::to_string(i));
      else
        std::ofstream(dir + "/file_" + std::to_string(i * 7919 % 5000) + ".go");
    }
  }
  return dir;
}

void BM_EntriesUncached(benchmark::State& state) {
  const std::string dir = bigFolder();
  app::App& a = bench().app();
  for (auto _ : state) {
    a.dirs.clear();
    benchmark::DoNotOptimize(a.entries(dir).size());
  }
  recordLoad(state);
}

void BM_ReaddirSortPeer(benchmark::State& state) {
  const std::string dir = bigFolder();
  for (auto _ : state) {
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    while (dirent* e = readdir(d)) names.emplace_back(e->d_name);
    closedir(d);
    std::sort(names.begin(), names.end());
    benchmark::DoNotOptimize(names.data());
  }
  recordLoad(state);
}

void BM_EntriesCached(benchmark::State& state) {
  const std::string dir = bigFolder();
  app::App& a = bench().app();
  a.entries(dir);
  for (auto _ : state) benchmark::DoNotOptimize(a.entries(dir).size());
}

// 200 documents of 1 MiB, 3 modified.
struct ManyDocs {
  std::vector<std::shared_ptr<app::Doc>> docs;
  ManyDocs() {
    const std::string text = bench::corpus32().substr(0, size_t(1) << 20);
    app::App& a = bench().app();
    for (int i = 0; i < 200; i++) {
      auto d = a.newDoc("/w/f" + std::to_string(i) + ".go", editor::NewBuffer(text));
      if (i % 70 == 5) d->buf->Edit({editor::Edit{0, 0, "x"}});
      docs.push_back(d);
    }
  }
};

void BM_CloseWithModifiedDocs(benchmark::State& state) {
  static ManyDocs many;
  app::App& a = bench().app();
  a.docs = many.docs;
  a.exitPending = true;  // as while the question is open: the refusal, no second question
  a.exitPending = false;
  for (auto _ : state) {
    benchmark::DoNotOptimize(a.dirtyDocs().size());
  }
  a.docs.clear();
  recordLoad(state);
}

void BM_FlagLoopPeer(benchmark::State& state) {
  std::vector<std::unique_ptr<bool>> flags;
  for (int i = 0; i < 200; i++) flags.push_back(std::make_unique<bool>(i % 70 == 5));
  for (auto _ : state) {
    int n = 0;
    for (const auto& f : flags) n += *f;
    benchmark::DoNotOptimize(n);
  }
}

void tenRecent() {
  static bool made = false;
  if (made) return;
  made = true;
  for (int i = 0; i < 10; i++) {
    const std::string dir = bench().home() + "/ws" + std::to_string(i);
    fs::create_directories(dir);
    settings::addRecent(dir);
  }
}

void BM_RecentEntries(benchmark::State& state) {
  tenRecent();
  app::App& a = bench().app();
  for (auto _ : state) benchmark::DoNotOptimize(a.recentEntries().size());
  recordLoad(state);
}

void BM_ReadRecentAndStatPeer(benchmark::State& state) {
  tenRecent();
  const std::string file = sys::sessionDir() + "/recent.json";
  std::vector<std::string> dirs;
  for (int i = 0; i < 10; i++) dirs.push_back(bench().home() + "/ws" + std::to_string(i));
  for (auto _ : state) {
    std::ifstream in(file);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    struct stat st {};
    for (const auto& d : dirs) benchmark::DoNotOptimize(stat(d.c_str(), &st));
    benchmark::DoNotOptimize(bytes.size());
  }
  recordLoad(state);
}

}  // namespace

BENCHMARK(BM_LoadDocCorpus)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadBufferCorpusPeer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadDocGB18030)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IconvGB18030Peer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EntriesUncached)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReaddirSortPeer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EntriesCached)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_CloseWithModifiedDocs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FlagLoopPeer)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RecentEntries)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadRecentAndStatPeer)->Unit(benchmark::kMicrosecond);
