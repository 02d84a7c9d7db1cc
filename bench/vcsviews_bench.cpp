// The workbench's git diff and history views on Qt's offscreen backend, over a repository
// holding a 4 MiB Go file of the corpus with 300 lines changed in the working tree:
// OpenDiff to the first painted frame that shows hunks, beside git show of the committed
// file and the line diff of the pair; previewHistorySel of a 4 MiB snapshot (read, check,
// decode, two buffers, the comparison), beside reading the snapshot file; one frame of the
// history view with 60 rows and its comparison, beside the diff view of that comparison alone.
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "bench/corpus.h"
#include "bench/diff_pair.h"
#include "bench/offscreen_frames.h"
#include "diff/lines.h"
#include "editor/diffview/diff_view.h"
#include "history/store.h"
#include "sys/files.h"

namespace {

namespace fs = std::filesystem;
namespace bn = kestrava::bench;
using kestrava::app::testing::HeadlessApp;
namespace kit = kestrava::kit;
namespace ed = kestrava::editor;
namespace history = kestrava::history;

constexpr int kChanged = 300;

// The committed text and the working tree's, with kChanged lines edited at even steps.
struct texts {
  std::string old = bn::goCorpus(4 * bn::mib), now;
  texts() {
    int lines = 0;
    for (char c : old) lines += c == '\n';
    const int every = lines / kChanged;
    int i = 0;
    for (size_t at = 0; at < old.size(); ++i) {
      size_t nl = old.find('\n', at);
      if (nl == std::string::npos) nl = old.size();
      now.append(old, at, nl - at);
      if (i % every == every / 2) now += " // edited";
      if (nl < old.size()) now += '\n';
      at = nl + 1;
    }
  }
};

struct repo {
  texts t;
  std::string dir = (fs::temp_directory_path() / ("kestrava-vcsviews-" + std::to_string(getpid()))).string();
  std::string file = dir + "/big.go";
  repo() {
    for (auto [k, v] : {std::pair{"GIT_CONFIG_NOSYSTEM", "1"}, {"GIT_CONFIG_GLOBAL", "/dev/null"},
                        {"GIT_AUTHOR_NAME", "Ann"}, {"GIT_AUTHOR_EMAIL", "ann@example.org"},
                        {"GIT_COMMITTER_NAME", "Ann"}, {"GIT_COMMITTER_EMAIL", "ann@example.org"}})
      setenv(k, v, 1);
    fs::create_directories(dir);
    std::ofstream(file, std::ios::binary) << t.old;
    const std::string cmd = "cd '" + dir + "' && git init -q && git add big.go && git commit -qm big >/dev/null";
    if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "vcsviews_bench: cannot make the repository\n");
    std::ofstream(file, std::ios::binary | std::ios::trunc) << t.now;
  }
  ~repo() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

repo& world() {
  static repo r;
  return r;
}

HeadlessApp& bench() {
  HeadlessApp& h = bn::workbench();
  if (h->root != world().dir) h->setRoot(world().dir);
  return h;
}

// A window on the offscreen Qt backend whose frames are painted.
struct window {
  kit::Window win;
  kit::qt::OffscreenCanvas canvas{bn::kWindow, 1, *bn::qt().shaper};
  std::mutex mu;
  std::condition_variable woke;
  bool wakeup = false;
  explicit window(kit::ViewFn view) : win(std::move(view), *bn::qt().shaper) {
    win.setWakeup([this] {
      std::lock_guard lock(mu);
      wakeup = true;
      woke.notify_one();
    });
  }
  void frame() {
    win.services().redraw();
    win.runFrame({bn::kWindow, 1, std::chrono::steady_clock::now(), {}});
    canvas.paint([&](kit::Painter& p, kit::Rect) { win.paint(p); });
  }
  // Sleeps until the window has a frame due, as the program's window does between frames.
  void waitForFrame() {
    std::unique_lock lock(mu);
    while (!win.pending(std::chrono::steady_clock::now())) {
      woke.wait_for(lock, std::chrono::milliseconds(1), [&] { return wakeup; });
      wakeup = false;
    }
  }
};

// Arg 0: a frame whenever the window has one due, as the program's window runs them (the
// comparison's end asks for one); arg 1: frames back to back, each painting the whole
// window while the comparison runs beside it.
void BM_OpenDiffToHunks(benchmark::State& state) {
  HeadlessApp& h = bench();
  const bool busy = state.range(0) == 1;
  int frames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto w = std::make_unique<window>([&](kit::Frame& f) {
      f.column([&] { h->renderDiff(f); }).fillWidth().fillHeight();
    });
    state.ResumeTiming();
    h->OpenDiff(world().file);
    frames = 0;
    do {
      if (frames > 0 && !busy) w->waitForFrame();
      w->frame();
      frames++;
    } while ((h->diff.st->Comparing() || h->diff.st->model.hunks().empty()) && frames < 100000);
    state.PauseTiming();
    state.counters["comparisons"] = double(h->diff.st->model.fullDiffs());
    w.reset();
    h->diff = {};
    h.drain();
    state.ResumeTiming();
  }
  state.counters["frames"] = frames;
  recordLoad(state);
}
BENCHMARK(BM_OpenDiffToHunks)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_PeerGitShow(benchmark::State& state) {
  for (auto _ : state)
    if (!bn::runQuiet({"git", "-C", world().dir, "show", "HEAD:big.go"})) {
      state.SkipWithError("cannot run git");
      break;
    }
  recordLoad(state);
}
BENCHMARK(BM_PeerGitShow)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

std::vector<std::string_view> linesOf(std::string_view s) {
  std::vector<std::string_view> out;
  for (size_t at = 0; at <= s.size();) {
    size_t nl = s.find('\n', at);
    if (nl == std::string_view::npos) nl = s.size();
    out.push_back(s.substr(at, nl - at));
    at = nl + 1;
  }
  return out;
}

// The line diff of the pair, with the splitting into lines (as the diff benchmark times it).
void BM_PeerLineDiff(benchmark::State& state) {
  const texts& t = world().t;
  size_t hunks = 0;
  for (auto _ : state) {
    auto a = linesOf(t.old), b = linesOf(t.now);
    hunks = kestrava::diff::Lines(a, b).size();
  }
  state.counters["hunks"] = double(hunks);
  recordLoad(state);
}
BENCHMARK(BM_PeerLineDiff)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1);

// The big file's local history: one snapshot of the committed text, the view open on it.
void openBigHistory(HeadlessApp& h) {
  static bool stored = false;
  if (!stored) {
    auto r = history::saveSnapshot(world().file, world().t.old, "save", false);
    if (!r) std::fprintf(stderr, "vcsviews_bench: %s\n", r.error().Text().c_str());
    stored = true;
  }
  h->OpenHistoryView(world().file, false, true);
}

// Arg 0: the call alone (a large comparison then runs in the background); 1: until its
// hunks are known. The first call of the process is a counter of its own.
void BM_PreviewHistorySel(benchmark::State& state) {
  HeadlessApp& h = bench();
  openBigHistory(h);
  size_t hunks = 0;
  static bool first = true;  // the process's first preview reads into memory never touched
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    h->previewHistorySel();
    if (std::exchange(first, false))
      state.counters["first_ms"] = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    if (state.range(0) == 0) continue;
    ed::DiffState& d = *h->histView.diff;
    hunks = d.Hunks().size();
    while (d.Comparing()) {
      std::this_thread::sleep_for(std::chrono::microseconds(100));
      hunks = d.Hunks().size();
    }
  }
  state.counters["hunks"] = double(hunks);
  h->closeHistoryView();
  recordLoad(state);
}
BENCHMARK(BM_PreviewHistorySel)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_PeerReadSnapshot(benchmark::State& state) {
  bench();
  openBigHistory(bench());
  const std::string snap = history::historyDir(world().file) + "/" + history::snapshotHash(world().t.old) + ".snap";
  for (auto _ : state) benchmark::DoNotOptimize(kestrava::sys::ReadFile(snap));
  recordLoad(state);
}
BENCHMARK(BM_PeerReadSnapshot)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// A file of 2,000 corpus lines with 60 snapshots, each with one more line edited.
std::string smallFile() {
  std::string s;
  int lines = 0;
  for (char c : world().t.old) {
    s += c;
    if (c == '\n' && ++lines == 2000) break;
  }
  return s;
}

void openSmallHistory(HeadlessApp& h) {
  const std::string path = world().dir + "/small.go";
  static bool stored = false;
  if (!stored) {
    const std::string text = smallFile();
    std::ofstream(path, std::ios::binary) << text;
    for (int i = 0; i < 60; i++) {
      history::setHistoryClock([i] { return int64_t(1767603600000) + i * 60000; });
      std::string v = text.substr(0, size_t(i) * 30) + "// v" + std::to_string(i) + "\n" + text.substr(size_t(i) * 30);
      if (auto r = history::saveSnapshot(path, v, i % 3 ? "auto" : "save", i % 2); !r)
        std::fprintf(stderr, "vcsviews_bench: %s\n", r.error().Text().c_str());
    }
    history::setHistoryClock({});
    stored = true;
  }
  h->OpenHistoryView(path, false, true);
}

void BM_HistoryViewFrame(benchmark::State& state) {
  HeadlessApp& h = bench();
  openSmallHistory(h);
  state.counters["rows"] = double(h->histView.items.size());
  bn::frames(state, [&](kit::Frame& f) {
    f.setTheme(h->th);
    f.column([&] { h->historyView(f); }).fillWidth().fillHeight();
  });
}
BENCHMARK(BM_HistoryViewFrame)->Unit(benchmark::kMillisecond);

void BM_PeerDiffViewFrame(benchmark::State& state) {
  HeadlessApp& h = bench();
  openSmallHistory(h);
  auto d = h->histView.diff;
  bn::frames(state, [&](kit::Frame& f) {
    f.setTheme(h->th);
    f.column([&] { ed::DiffView(f, *d).grow(1).fillWidth(); }).fillWidth().fillHeight();
  });
}
BENCHMARK(BM_PeerDiffViewFrame)->Unit(benchmark::kMillisecond);

// Prints the usual table, then each figure beside its peer and target.
class comparingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.error_occurred || r.run_type != Run::RT_Iteration) continue;
      std::string name = r.benchmark_name();
      const bool hunks = name.starts_with("BM_PreviewHistorySel/1");
      const bool busy = name.starts_with("BM_OpenDiffToHunks/1");
      name = name.substr(0, name.find('/')) + (hunks ? " hunks" : busy ? " busy" : "");
      wall[name] = r.GetAdjustedRealTime();
      cpu[name] = r.GetAdjustedCPUTime();
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    auto row = [&](const char* what, const std::string& name, const std::string& peer, const std::string& target) {
      const double p = wall[peer];
      std::printf("%-36s %9.3f ms wall %9.3f ms CPU  %6.2fx of %-22s %s\n", what, wall[name], cpu[name],
                  p > 0 ? wall[name] / p : 0, peer.c_str(), target.c_str());
    };
    std::printf("\n");
    const double limit = wall["BM_PeerGitShow"] + 1.5 * wall["BM_PeerLineDiff"];
    row("OpenDiff to the frame with hunks", "BM_OpenDiffToHunks", "BM_PeerGitShow",
        "<= git show + 1.5x line diff = " + std::to_string(limit) + " ms");
    row("  with frames back to back", "BM_OpenDiffToHunks busy", "BM_PeerGitShow", "");
    row("previewHistorySel, 4 MiB snapshot", "BM_PreviewHistorySel", "BM_PeerReadSnapshot", "< 30 ms");
    row("  until its hunks are known", "BM_PreviewHistorySel hunks", "BM_PeerLineDiff", "");
    row("history view frame, 60 rows", "BM_HistoryViewFrame", "BM_PeerDiffViewFrame", "< 6 ms");
  }

 private:
  std::map<std::string, double> wall, cpu;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  comparingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
}
