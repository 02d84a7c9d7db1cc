// The local history store beside the plain work it wraps, in one folder of the same disk:
// the snapshot writer on 32 MiB (hash, snapshot file with fsync, folder sync, index) against a
// bare write and fsync of the same bytes; saveSnapshot of 4 MiB against the same for 4 MiB;
// the refusal of a document over the limit; listHistoryUnder over 5,000 document folders.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "history/store.h"
#include "sys/testing.h"

namespace {

namespace kh = kestrava::history;
namespace fs = std::filesystem;
using kestrava::sys::testing::TempDir;

struct Env {
  TempDir dir;
  Env() {
    setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
    // 5,000 stored documents with two snapshots each, written without syncing to save time.
    auto prev = kh::setFileWriter([](const std::string& p, std::string_view data, kestrava::sys::WriteOptions) {
      kestrava::sys::testing::WriteAll(p, data);
      return kestrava::Ok();
    });
    for (int i = 0; i < 5000; ++i) {
      std::string path = "/home/dev/ws/pkg" + std::to_string(i % 100) + "/file" + std::to_string(i) + ".go";
      std::string d = kh::historyDir(path);
      fs::create_directories(d);
      kh::histIndex idx{path, {{1000 + i, std::string(24, 'a'), 10, "save", false},
                               {2000 + i, std::string(24, 'b'), 12, "auto", true}}};
      (void)kh::writeHistIndex(d, idx);
    }
    kh::setFileWriter(prev);
  }
};

Env& env() {
  static Env e;
  return e;
}

std::string document(size_t size) {
  std::string s;
  s.reserve(size);
  while (s.size() < size) s += "func f() { return fmt.Sprintf(\"%d\", 42) } // 中文注释\n";
  s.resize(size);
  return s;
}

// Removes a document's stored files between iterations, so each store is a real write.
void clearDoc(const std::string& path) {
  std::error_code ec;
  for (auto& e : fs::directory_iterator(kh::historyDir(path), ec)) fs::remove(e.path(), ec);
}

void storeBench(benchmark::State& state, bool viaSave) {
  env();
  std::string doc = document(size_t(state.range(0)));
  const std::string path = "/home/dev/ws/big" + std::to_string(state.range(0)) + ".txt";
  uint64_t n = 0;
  for (auto _ : state) {
    std::memcpy(doc.data(), &++n, sizeof n);  // new content every time
    auto r = viaSave ? kh::saveSnapshot(path, doc, "save", false) : kh::storeSnapshot(path, doc, "save", false);
    if (!r) state.SkipWithError(r.error().Text().c_str());
    state.PauseTiming();
    clearDoc(path);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_StoreWriter(benchmark::State& state) { storeBench(state, false); }
void BM_SaveSnapshot(benchmark::State& state) { storeBench(state, true); }

// The peer: the same bytes written once and synced, in the same folder.
void BM_PlainWriteFsync(benchmark::State& state) {
  env();
  std::string doc = document(size_t(state.range(0)));
  std::string path = env().dir / "plain.bin";
  for (auto _ : state) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    size_t off = 0;
    while (off < doc.size()) {
      ssize_t w = write(fd, doc.data() + off, doc.size() - off);
      if (w <= 0) break;
      off += size_t(w);
    }
    fsync(fd);
    close(fd);
    state.PauseTiming();
    unlink(path.c_str());
    state.ResumeTiming();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

// A document over the limit is refused before anything is hashed or written.
void BM_RefuseOverLimit(benchmark::State& state) {
  env();
  std::string doc = document(32 << 20);
  for (auto _ : state) benchmark::DoNotOptimize(kh::saveSnapshot("/home/dev/ws/huge.txt", doc, "auto", true));
}

void BM_ListHistoryUnder(benchmark::State& state) {
  env();
  size_t rows = 0;
  for (auto _ : state) rows = kh::listHistoryUnder("/home/dev/ws").size();
  state.counters["rows"] = double(rows);
}

BENCHMARK(BM_StoreWriter)->Arg(32 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainWriteFsync)->Arg(32 << 20)->Arg(4 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SaveSnapshot)->Arg(4 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RefuseOverLimit)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListHistoryUnder)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
