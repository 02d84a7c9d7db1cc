// Watching open files, each beside its peer in the same run:
// - reaction from an outside write (another process: sh -c 'printf x >> f') to onDiskChange
//   running on the UI thread of a headless workbench, minus the 300 ms debounce, against a raw
//   inotify descriptor on the same folder read by a blocking read (target: within 5 ms of the
//   raw delivery at the median), with 1 watched file and with 1,000 in 50 folders;
// - onDiskChange for an unchanged 1 MiB CR LF file (its bytes compared, the stamp refreshed),
//   against memcmp of the same bytes (target: under 5 ms);
// - unchanged (one stat and the comparison), against a bare stat (target: at most 1.2x).
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/testing/headless_app.h"
#include "base/log.h"
#include "sys/path.h"
#include "bench/load.h"

extern char** environ;

namespace {

using namespace kestrava;
namespace fs = std::filesystem;
using clk = std::chrono::steady_clock;

constexpr auto kDebounce = std::chrono::milliseconds(300);

app::testing::HeadlessApp& bench() {
  // The reload notes would go to the log on every write.
  static const bool quiet = (SetLogSink([](std::string_view) {}), true);
  static app::testing::HeadlessApp h;
  (void)quiet;
  return h;
}

void writeBytes(const std::string& p, const std::string& bytes) {
  fs::create_directories(fs::path(p).parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// Starts sh -c 'printf x >> path' and returns at once; the child is reaped by reap.
pid_t appendOutside(const std::string& path) {
  const std::string cmd = "printf x >> '" + path + "'";
  const char* argv[] = {"/bin/sh", "-c", cmd.c_str(), nullptr};
  pid_t pid = -1;
  posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ);
  return pid;
}
void reap(pid_t pid) {
  int st = 0;
  if (pid > 0) waitpid(pid, &st, 0);
}

// The watched files: n of them in folders folders, opened as documents; the first is written.
std::string openWatched(int n, int folders) {
  app::App& a = bench().app();
  for (const auto& d : std::vector(a.docs)) a.removeDoc(d->path);
  const std::string root = bench().home() + "/w" + std::to_string(n);
  std::string first;
  for (int i = 0; i < n; i++) {
    const std::string p = root + "/d" + std::to_string(i % folders) + "/f" + std::to_string(i) + ".txt";
    writeBytes(p, "x");
    if (!a.loadDoc(p)) return "";
    if (first.empty()) first = p;
  }
  return first;
}

void BM_ReactionOurs(benchmark::State& state) {
  const int n = int(state.range(0));
  const std::string path = openWatched(n, n == 1 ? 1 : 50);
  if (path.empty()) return state.SkipWithError("open failed");
  auto& h = bench();
  for (auto _ : state) {
    h.drain();
    const int64_t before = h->diskChecks;
    const auto t0 = clk::now();
    const pid_t pid = appendOutside(path);
    while (h->diskChecks == before)
      if (h.drain() == 0) std::this_thread::yield();
    const auto t1 = clk::now();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0 - kDebounce).count());
    reap(pid);
  }
  recordLoad(state);
}

void BM_ReactionRawInotifyPeer(benchmark::State& state) {
  const int n = int(state.range(0));
  const std::string path = openWatched(n, n == 1 ? 1 : 50);
  if (path.empty()) return state.SkipWithError("open failed");
  const int fd = inotify_init1(IN_CLOEXEC);
  // The same folders as the workbench watches; only the first file's event ends a wait.
  for (int i = 0; i < std::min(n, 50); i++)
    inotify_add_watch(fd, fs::path(path).parent_path().parent_path().append("d" + std::to_string(i)).c_str(), IN_CLOSE_WRITE);
  const std::string name = fs::path(path).filename();
  alignas(inotify_event) char buf[4096];
  for (auto _ : state) {
    const auto t0 = clk::now();
    const pid_t pid = appendOutside(path);
    for (bool seen = false; !seen;) {
      const ssize_t got = read(fd, buf, sizeof buf);
      for (ssize_t at = 0; at < got;) {
        const auto* ev = reinterpret_cast<const inotify_event*>(buf + at);
        seen |= ev->len && name == ev->name;
        at += ssize_t(sizeof(inotify_event) + ev->len);
      }
      if (got <= 0) break;
    }
    const auto t1 = clk::now();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    reap(pid);
  }
  close(fd);
  // Events the workbench's watcher gathered meanwhile are handled before the next benchmark.
  std::this_thread::sleep_for(kDebounce * 2);
  bench().drain();
  recordLoad(state);
}

// A 1 MiB file of CR LF lines, opened as the only document (finding a document by path costs
// a path resolution per open document, which is not what is measured here).
std::shared_ptr<app::Doc> crlfDoc(std::string* bytes) {
  app::App& a = bench().app();
  for (const auto& d : std::vector(a.docs))
    if (sys::BaseName(d->path) != "big.txt") a.removeDoc(d->path);
  std::string s;
  for (int i = 0; s.size() < (1u << 20); i++) s += "line " + std::to_string(i) + " of a file with CR LF breaks\r\n";
  const std::string p = bench().home() + "/crlf/big.txt";
  if (!fs::exists(p)) writeBytes(p, s);
  auto d = bench()->loadDoc(p);
  if (bytes) *bytes = s;
  return d ? *d : nullptr;
}

void BM_OnDiskChangeUnchanged1MiB(benchmark::State& state) {
  auto d = crlfDoc(nullptr);
  if (!d || !d->watch) return state.SkipWithError("open failed");
  app::App& a = bench().app();
  const uint64_t version = d->buf->Version();
  for (auto _ : state) {
    d->watch->forget();  // so the bytes are compared each time
    a.onDiskChange(*d);
  }
  if (d->buf->Version() != version || !d->watch->at) state.SkipWithError("the file counted as changed");
  recordLoad(state);
}

void BM_MemcmpPeer1MiB(benchmark::State& state) {
  std::string bytes;
  crlfDoc(&bytes);
  const std::string copy = bytes;
  for (auto _ : state) benchmark::DoNotOptimize(memcmp(bytes.data(), copy.data(), bytes.size()));
  recordLoad(state);
}

void BM_Unchanged(benchmark::State& state) {
  auto d = crlfDoc(nullptr);
  if (!d || !d->watch) return state.SkipWithError("open failed");
  struct stat st{};
  for (auto _ : state) {
    stat(d->path.c_str(), &st);
    benchmark::DoNotOptimize(d->watch->unchanged(st));
  }
  recordLoad(state);
}

void BM_StatPeer(benchmark::State& state) {
  auto d = crlfDoc(nullptr);
  struct stat st{};
  for (auto _ : state) {
    stat(d->path.c_str(), &st);
    benchmark::DoNotOptimize(st.st_size);
  }
  recordLoad(state);
}

void reaction(benchmark::internal::Benchmark* b) {
  b->Arg(1)->Arg(1000)->UseManualTime()->Iterations(1)->Repetitions(15)->ReportAggregatesOnly(true);
  b->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(BM_ReactionOurs)->Apply(reaction);
BENCHMARK(BM_ReactionRawInotifyPeer)->Apply(reaction);
BENCHMARK(BM_OnDiskChangeUnchanged1MiB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcmpPeer1MiB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Unchanged)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StatPeer)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
