// The latency a user feels, in the program's own window on the Qt shell (offscreen), from
// the input event to the paint of the first frame that shows its result, each beside its
// peer in the same run:
// - Ctrl+P to the painted frame with quick open's rows (target: under 20 ms), beside a
//   redraw of the same workbench (the floor of any frame);
// - quick open's Enter on a 1,300-line Go file to the painted frame showing it, beside a
//   click on the same file in the project tree (target: no slower than the tree).
// The workspace is a Go module of 60 files; the document is closed again between rounds.
// Each figure is the median of its rounds (p50_ms), with the 95th percentile.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/app.h"
#include "bench/corpus.h"
#include "bench/load.h"
#include "kit/qt/shell.h"
#include "kit/qt/shell_testing.h"

namespace {

namespace fs = std::filesystem;
using namespace kestrava;
using Clock = std::chrono::steady_clock;
using kit::Key;

constexpr int kRounds = 30;
constexpr auto kHangGuard = std::chrono::seconds(30);

app::App* a = nullptr;
kit::qt::ShellWindow win;
std::string target;  // the file both ways open

// The first n lines of the corpus.
std::string corpusLines(int n) {
  const std::string& c = bench::corpus32();
  size_t at = 0;
  for (int i = 0; i < n && at != std::string::npos; i++) at = c.find('\n', at + 1);
  return c.substr(0, at + 1);
}

// A Go module: go.mod, the target file at the root and 59 files in ten packages.
std::string makeWorkspace(const std::string& home) {
  const fs::path ws = fs::path(home) / "ws";
  fs::create_directories(ws);
  std::ofstream(ws / "go.mod") << "module example.com/ws\n\ngo 1.19\n";
  const std::string text = corpusLines(1300);
  std::ofstream(ws / "target.go", std::ios::binary) << text;
  for (int i = 0; i < 59; i++) {
    const fs::path dir = ws / ("pkg" + std::to_string(i % 10));
    fs::create_directories(dir);
    std::ofstream(dir / ("file" + std::to_string(i) + ".go"), std::ios::binary) << text.substr(0, 4000);
  }
  return (ws / "target.go").string();
}

// Runs the loop until done answers true; false after the hang guard.
bool until(const std::function<bool()>& done) {
  const auto end = Clock::now() + kHangGuard;
  bool late = false;
  kit::qt::ProcessEventsUntil([&] { return done() || (late = Clock::now() > end); });
  return !late || done();
}

// The time from start() to the end of the first paint after which shown() answers true.
double timeToPaint(const std::function<void()>& start, const std::function<bool()>& shown) {
  bool seen = false;
  Clock::time_point at;
  kit::qt::OnPainted(win, [&] {
    if (!seen && shown()) {
      seen = true;
      at = Clock::now();
    }
  });
  const auto t0 = Clock::now();
  start();
  const bool ok = until([&] { return seen; });
  kit::qt::OnPainted(win, {});
  return ok ? std::chrono::duration<double, std::milli>(at - t0).count() : -1;
}

// Waits until the workbench is idle: nothing queued, no frame due, no background task.
void settle() {
  until([] { return app::App::tasksRunning() == 0; });
  const auto end = Clock::now() + std::chrono::milliseconds(150);
  kit::qt::ProcessEventsUntil([&] { return Clock::now() > end; });
}

double quantile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(q * double(v.size() - 1) + 0.5))];
}

std::map<std::string, double> medians;

// Rounds of prepare (untimed), then the timed input to its painted frame.
void rounds(benchmark::State& state, const std::string& key, const std::function<void()>& prepare, const std::function<void()>& input,
            const std::function<bool()>& shown, const std::function<void()>& after) {
  std::vector<double> ms;
  for (auto _ : state) {
    prepare();
    const double t = timeToPaint(input, shown);
    if (t < 0) {
      state.SkipWithError("no painted frame showed the result");
      break;
    }
    state.SetIterationTime(t / 1e3);
    ms.push_back(t);
    after();
  }
  state.counters["first_ms"] = ms.empty() ? 0 : ms.front();  // the process's first, cold
  state.counters["p50_ms"] = quantile(ms, 0.5);
  state.counters["p95_ms"] = quantile(ms, 0.95);
  medians[key] = quantile(ms, 0.5);
  recordLoad(state);
}

bool paletteShown() { return a->pal.open && !a->pal.items.empty() && win.Kit()->modalOpen(); }

void closePalette() {
  if (a->pal.open) kit::qt::PressKey(win, Key::Escape);
  until([] { return !a->pal.open && !win.Kit()->modalOpen(); });
  settle();
}

void BM_PaletteOpen(benchmark::State& state) {
  rounds(
      state, "BM_PaletteOpen", [] { settle(); }, [] { kit::qt::PressKey(win, Key::P, kit::ModCtrl); }, paletteShown, closePalette);
}

void BM_RedrawPeer(benchmark::State& state) {
  rounds(
      state, "BM_RedrawPeer", [] { settle(); }, [] { win.Services().redraw(); }, [] { return true; }, [] {});
}

bool targetShown() {
  const app::Doc* d = a->doc();
  return d && d->path == target && !a->pal.open && !win.Kit()->modalOpen();
}

void closeTarget() {
  until(targetShown);
  settle();
  a->removeDoc(target);
  a->refresh();
  settle();
}

void typeText(std::string_view s) {
  for (char c : s) kit::qt::PressKey(win, Key(int(Key::A) + (c - 'a')), 0, std::string(1, c));
}

void BM_QuickOpenEnter(benchmark::State& state) {
  rounds(
      state, "BM_QuickOpenEnter",
      [] {
        kit::qt::PressKey(win, Key::P, kit::ModCtrl);
        typeText("target");
        until([] { return paletteShown() && a->pal.items.front().Path == target; });
        settle();
      },
      [] { kit::qt::PressKey(win, Key::Enter); }, targetShown, closeTarget);
}

// The tree row's centre, read from the accessibility tree of the last frame.
std::optional<kit::Point> treeRow(const std::string& name) {
  for (const kit::AccessibleNode& n : win.Kit()->accessibilityTree())
    if (n.name == name && n.bounds.w > 0)
      return kit::Point{float(n.bounds.x + n.bounds.w / 2), float(n.bounds.y + n.bounds.h / 2)};
  return std::nullopt;
}

void BM_TreeClickOpen(benchmark::State& state) {
  kit::Point at{};
  rounds(
      state, "BM_TreeClickOpen",
      [&] {
        settle();
        if (auto p = treeRow("target.go")) at = *p;
      },
      [&] { kit::qt::Click(win, at); }, targetShown, closeTarget);
}

// Prints the usual table, then each figure beside its peer and target.
class comparingReporter : public benchmark::ConsoleReporter {
 public:
  void Finalize() override {
    ConsoleReporter::Finalize();
    auto row = [](const char* what, const std::string& name, const std::string& peer, const char* target) {
      const double v = medians[name], p = medians[peer];
      std::printf("%-40s %8.2f ms  %6.2fx of %-30s %s\n", what, v, p > 0 ? v / p : 0, peer.c_str(), target);
    };
    std::printf("\n");
    row("Ctrl+P to the palette's painted frame", "BM_PaletteOpen",
        "BM_RedrawPeer", "< 20 ms");
    row("quick open's Enter to the file's frame", "BM_QuickOpenEnter",
        "BM_TreeClickOpen", "<= 1x");
  }
};

void registerAll() {
  for (auto [name, fn] : std::initializer_list<std::pair<const char*, void (*)(benchmark::State&)>>{
           {"BM_RedrawPeer", BM_RedrawPeer},
           {"BM_PaletteOpen", BM_PaletteOpen},
           {"BM_TreeClickOpen", BM_TreeClickOpen},
           {"BM_QuickOpenEnter", BM_QuickOpenEnter}})
    benchmark::RegisterBenchmark(name, fn)->Iterations(kRounds)->UseManualTime()->Unit(benchmark::kMillisecond);
}

// Fresh configuration, cache and data folders, and Qt's offscreen platform.
std::string makeHome() {
  std::string tmpl = (fs::temp_directory_path() / "kestrava-felt-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) return {};
  for (const char* sub : {"config", "cache", "data"}) fs::create_directories(fs::path(tmpl) / sub);
  fs::create_directories(fs::path(tmpl) / "run");
  fs::permissions(fs::path(tmpl) / "run", fs::perms::owner_all);
  setenv("XDG_CONFIG_HOME", (tmpl + "/config").c_str(), 1);
  setenv("XDG_CACHE_HOME", (tmpl + "/cache").c_str(), 1);
  setenv("XDG_DATA_HOME", (tmpl + "/data").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (tmpl + "/run").c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  return tmpl;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string home = makeHome();
  if (home.empty()) return 1;
  target = makeWorkspace(home);
  registerAll();
  benchmark::Initialize(&argc, argv);
  a = app::App::New().release();  // lives for the process, as in the program
  int rc = kit::qt::Shell::Run(argc, argv, [&] {
    a->Start({fs::path(target).parent_path().string()});
    win = a->win->shell();
    if (until([] { return a->index.indexSnapshot().ready && !a->docs.size() && treeRow("target.go"); })) {
      settle();
      comparingReporter reporter;
      benchmark::RunSpecifiedBenchmarks(&reporter);
    } else {
      std::fprintf(stderr, "felt_latency_bench: the workspace did not open\n");
    }
    benchmark::Shutdown();
    kit::qt::Shell::Quit();
  });
  std::error_code ec;
  fs::remove_all(home, ec);
  return rc;
}
