// The test result tree: a live go test -json run of the standard library's strings package
// through the workbench's test run, beside the same command read to its end through a pipe;
// its recorded stream replayed to 200,000 events through the event handling, beside parsing
// the lines with nlohmann-json alone; frames of the tests page; and the rescan of test
// functions after a keystroke in a generated 20 MB Go file, beside the pattern over the whole
// text. Google Benchmark's CPU time is printed beside the wall time; the load average is a
// counter, since the machine is shared.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>
#include <string>

#include "app/run/output.h"
#include "app/testing/headless_app.h"
#include "bench/load.h"
#include "kit/qt/offscreen.h"
#include "kit/window.h"
#include "sys/process.h"
#include "task/go_patterns.h"
#include "task/task.h"
#include "task/test_funcs.h"

namespace {

using namespace kestrava;
using namespace std::chrono_literals;

const std::vector<std::string> kArgs = {"test", "-count=1", "-json", "strings"};

// One workbench for every benchmark, its workspace a scratch folder.
app::testing::HeadlessApp& headless() {
  static app::testing::HeadlessApp h;
  static bool opened = [] {
    const std::string root = h.home() + "/ws";
    std::filesystem::create_directories(root);
    h->setRoot(root);
    h.settle();
    return true;
  }();
  (void)opened;
  return h;
}

std::vector<std::string> runToEnd() {
  auto t = task::StartWith(headless()->root, {}, "go", kArgs);
  std::vector<std::string> lines;
  if (!t) return lines;
  while (auto l = (*t)->Lines.Pop()) lines.push_back(std::move(*l));
  (*t)->Wait();
  return lines;
}

// The recorded stream of one run (which also warms go's cache).
const std::vector<std::string>& recorded() {
  static const std::vector<std::string> lines = runToEnd();
  return lines;
}

void BM_LiveRunThroughTheTree(benchmark::State& state) {
  if (!sys::LookPath("go")) return state.SkipWithError("no go on PATH");
  auto& h = headless();
  recorded();
  for (auto _ : state) {
    h->startTest(kArgs);
    h.drainUntil([&] { return !h->test.running; });
  }
  state.counters["rows"] = double(h->test.nodes.size());
  recordLoad(state);
}
BENCHMARK(BM_LiveRunThroughTheTree)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_LiveRunThroughAPipe(benchmark::State& state) {
  if (!sys::LookPath("go")) return state.SkipWithError("no go on PATH");
  recorded();
  size_t n = 0;
  for (auto _ : state) n = runToEnd().size();
  state.counters["lines"] = double(n);
  recordLoad(state);
}
BENCHMARK(BM_LiveRunThroughAPipe)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// The recorded lines repeated with the package renamed in each copy, to 200,000 events.
const std::vector<std::string>& replay() {
  static const std::vector<std::string> lines = [] {
    std::vector<std::string> events;
    for (const auto& l : recorded())
      if (l.starts_with("{")) events.push_back(l);
    std::vector<std::string> out;
    for (int copy = 0; !events.empty() && out.size() < 200000; copy++)
      for (const auto& e : events) {
        if (out.size() == 200000) break;
        std::string l = e;
        if (size_t at = l.find("\"Package\":\"strings\""); at != std::string::npos)
          l.replace(at, 19, "\"Package\":\"strings" + std::to_string(copy) + "\"");
        out.push_back(std::move(l));
      }
    return out;
  }();
  return lines;
}

void BM_ReplayThroughTheTree(benchmark::State& state) {
  auto& h = headless();
  const auto& lines = replay();
  if (lines.empty()) return state.SkipWithError("no recorded stream (go missing)");
  for (auto _ : state) {
    h->test = app::testState{};
    std::vector<task::TestEvent> events;
    std::deque<std::string> plain;
    events.reserve(app::kOutBatch);
    for (const auto& l : lines) {
      app::testEvent(l, events, plain);
      if (events.size() >= app::kOutBatch) {
        for (const auto& e : events) h->applyTestEvent(e);
        events.clear();
      }
    }
    for (const auto& e : events) h->applyTestEvent(e);
  }
  state.counters["events"] = double(lines.size());
  state.counters["rows"] = double(h->test.nodes.size());
  recordLoad(state);
}
BENCHMARK(BM_ReplayThroughTheTree)->Unit(benchmark::kMillisecond);

void BM_ReplayParsedByNlohmannAlone(benchmark::State& state) {
  const auto& lines = replay();
  if (lines.empty()) return state.SkipWithError("no recorded stream (go missing)");
  for (auto _ : state)
    for (const auto& l : lines) benchmark::DoNotOptimize(nlohmann::json::parse(l, nullptr, false));
  state.counters["events"] = double(lines.size());
  recordLoad(state);
}
BENCHMARK(BM_ReplayParsedByNlohmannAlone)->Unit(benchmark::kMillisecond);

// ---- frames of the tests page ----

constexpr kit::Size kPage{1200, 300};

struct Qt {
  kit::qt::OffscreenApp app;
  std::unique_ptr<kit::Shaper> shaper = kit::qt::MakeQtShaper();
  static Qt& get() {
    static Qt q;
    return q;
  }
};

struct Page {
  app::testing::HeadlessApp& h = headless();
  kit::Window win{[this](kit::Frame& f) {
                    f.setTheme(h->th);
                    f.column([&] { h->testView(f); }).fillWidth().fillHeight().minHeight(0);
                  },
                  *Qt::get().shaper};
  kit::qt::OffscreenCanvas canvas{kPage, 1, *Qt::get().shaper};
  void frame() {
    win.services().redraw();
    win.runFrame({kPage, 1, {}, {}});
    canvas.paint([&](kit::Painter& p, kit::Rect) { win.paint(p); });
  }
};

void pageFrames(benchmark::State& state, const std::function<void(app::App&)>& fill) {
  Page page;
  page.h->test = app::testState{};
  fill(page.h.app());
  page.h->test.sel = int64_t(page.h->test.nodes.size() / 2);
  page.frame();
  page.frame();
  for (auto _ : state) page.frame();
  state.counters["rows"] = double(page.h->test.nodes.size());
  recordLoad(state);
}

void BM_TestsPageFrameStrings(benchmark::State& state) {
  const auto& lines = recorded();
  if (lines.empty()) return state.SkipWithError("no recorded stream (go missing)");
  pageFrames(state, [&](app::App& a) {
    for (const auto& l : lines)
      if (auto e = task::decodeTestEvent(l)) a.applyTestEvent(*e);
  });
}
BENCHMARK(BM_TestsPageFrameStrings)->Unit(benchmark::kMicrosecond);

void BM_TestsPageFrame10000Rows(benchmark::State& state) {
  pageFrames(state, [](app::App& a) {
    for (int i = 0; i < 10000; i++) {
      const std::string pkg = "example.org/big/pkg" + std::to_string(i / 500);
      const std::string name = "TestCase" + std::to_string(i) + (i % 3 ? "/sub_" + std::to_string(i % 7) : "");
      a.applyTestEvent({"run", pkg, name, 0, ""});
      a.applyTestEvent({"output", pkg, name, 0, "    case_test.go:12: checked\n"});
      a.applyTestEvent({i % 11 ? "pass" : "fail", pkg, name, 0.01 * (i % 9), ""});
    }
  });
}
BENCHMARK(BM_TestsPageFrame10000Rows)->Unit(benchmark::kMicrosecond);

// ---- test functions after a keystroke ----

// Test functions among ordinary code, about 20 MB.
std::string goFile() {
  std::string s = "package big\n\nimport \"testing\"\n\n";
  std::mt19937 rng(81);
  for (int i = 0; s.size() < (20u << 20); ++i) {
    if (rng() % 4 == 0) s += "func TestCase" + std::to_string(i) + "(t *testing.T) {\n";
    else s += "func helper" + std::to_string(i) + "(a, b int) int {\n";
    for (int k = 0; k < 8; ++k) s += "\tx := a + b*" + std::to_string(k) + " // a line of ordinary code\n";
    s += "\treturn x\n}\n\n";
  }
  return s;
}

void BM_ScanTestFuncsAfterKeystroke(benchmark::State& state) {
  std::string text = goFile();
  size_t at = text.size() / 2;
  for (auto _ : state) {
    state.PauseTiming();
    text.insert(at, 1, 'x');  // the keystroke, not measured
    state.ResumeTiming();
    auto funcs = task::scanTestFuncs(text);
    benchmark::DoNotOptimize(funcs);
    state.PauseTiming();
    text.erase(at, 1);
    state.ResumeTiming();
  }
  recordLoad(state);
}
BENCHMARK(BM_ScanTestFuncsAfterKeystroke)->Unit(benchmark::kMillisecond);

void BM_PatternOverWholeText(benchmark::State& state) {
  std::string text = goFile();
  size_t at = text.size() / 2;
  for (auto _ : state) {
    state.PauseTiming();
    text.insert(at, 1, 'x');
    state.ResumeTiming();
    auto m = task::TestFuncPattern().FindAll(text);
    benchmark::DoNotOptimize(m);
    state.PauseTiming();
    text.erase(at, 1);
    state.ResumeTiming();
  }
  recordLoad(state);
}
BENCHMARK(BM_PatternOverWholeText)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
