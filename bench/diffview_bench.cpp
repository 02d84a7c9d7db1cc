// The diff view as a kit window runs it, painted offscreen by the Qt painter at 1,920 x 1,080,
// over the 32 MiB Go corpus and a copy with 2,000 hunks: a full frame (view pass, the draw
// callback's two layouts and prepare, paint) side by side and unified, scrolled to the
// middle, warm; one wheel step; a keystroke on the editable new side to its painted frame;
// the first frame that shows hunks after the view opens (the comparison runs in the
// background). Peers in the same run: one plain editor on the new text, two plain editors
// side by side sharing one scroll offset, and git's histogram diff of the two files.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/diff_pair.h"
#include "editor/core/state.h"
#include "editor/diffview/diff_view.h"
#include "editor/element/element.h"
#include "editor/syntax/language.h"
#include "kit/frame.h"
#include "kit/qt/offscreen.h"
#include "kit/window.h"

namespace {

using namespace std::chrono_literals;
namespace kit = kestrava::kit;
namespace ed = kestrava::editor;
using Clock = std::chrono::steady_clock;

constexpr kit::Size screen{1920, 1080};

struct env {
  kit::qt::OffscreenApp app;
  std::unique_ptr<kit::Shaper> shaper = kit::qt::MakeQtShaper();
  kit::qt::OffscreenCanvas canvas{screen, 1, *shaper};
  kestrava::bench::diffPair pair{2000};
};

env& world() {
  static env e;
  return e;
}

kit::Font codeFont() {
  kit::Font f;
  f.family = "DejaVu Sans Mono";
  f.size = 13;
  return f;
}

std::shared_ptr<ed::Buffer> goBuffer(const std::string& text) {
  auto b = ed::NewBuffer(text);
  b->SetLanguage(kestrava::syntax::LanguageFor("corpus.go"));
  return b;
}

// A kit window of the screen's size running a view, with frames 16 ms apart.
struct window {
  kit::Window win;
  kestrava::TimePoint now = Clock::now();
  explicit window(kit::ViewFn view) : win(std::move(view), *world().shaper) {}
  void frame(std::vector<kit::InputEvent> in = {}) {
    now += 16ms;
    win.services().redraw();
    win.runFrame({screen, 1, now, std::move(in)});
    world().canvas.paint([&](kit::Painter& p, kit::Rect) { win.paint(p); }, now);
  }
  // Frames until the view asks for none (highlighting and wrapping caught up).
  void settle() {
    for (int i = 0; i < 1000 && win.pending(now + 16ms); ++i) frame();
  }
};

// Brings an editor's highlighting up to the lines around `line`.
void highlightTo(ed::Editor& e, int line) {
  e.view.followHighlighter();
  while (!e.view.advanceSyntax(line + 100, 10s)) {
  }
}

// The diff view over the pair, its comparison done, scrolled to the middle.
struct diffWindow {
  ed::DiffState s;
  window w{[this](kit::Frame& f) {
    f.column([&] { ed::DiffView(f, s).grow(1).fillWidth(); }).fillWidth().fillHeight();
  }};
  int middle = 0;

  // away: scrolled 5,000 lines above the middle, clear of the removed run's filler there.
  explicit diffWindow(ed::DiffLayout layout, bool editable = false, bool away = false) {
    s.Old = goBuffer(world().pair.a);
    s.New = goBuffer(world().pair.b);
    s.Layout = layout;
    s.Editable = editable;
    s.Font = codeFont();
    w.frame();
    for (int i = 0; i < 10000 && (s.Comparing() || s.Hunks().empty()); ++i) w.frame();
    // Laid out with the hunks first: line tops read the last layout, and one taken before
    // the runs collapsed lies far below the end of the collapsed document.
    w.frame();
    middle = int(s.New->LineCount() / 2) - (away ? 5000 : 0);
    s.SetScrollY(s.LineTop(ed::DiffNew, middle));
    w.frame();
    // Collapsed runs put thousands of lines in view; warm frames find them all highlighted.
    for (auto& e : s.eds)
      if (e) highlightTo(*e, e->shown.to);
    w.settle();
  }
};

// Frames of a view, with the hunks and how often the layout was rebuilt per frame.
void frames(benchmark::State& state, diffWindow& d) {
  const uint64_t before = d.s.blocksV;
  for (auto _ : state) d.w.frame();
  state.counters["hunks"] = double(d.s.Hunks().size());
  state.counters["layouts"] = benchmark::Counter(double(d.s.blocksV - before), benchmark::Counter::kAvgIterations);
}

// Arg 0: at the middle, where the new side shows the 200 removed lines' striped filler;
// arg 1: 5,000 lines above it.
void BM_SideBySideFrame(benchmark::State& state) {
  diffWindow d(ed::DiffSideBySide, false, state.range(0) != 0);
  frames(state, d);
}
BENCHMARK(BM_SideBySideFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_UnifiedFrame(benchmark::State& state) {
  diffWindow d(ed::DiffUnified, false, state.range(0) != 0);
  frames(state, d);
}
BENCHMARK(BM_UnifiedFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Three lines down, then three up, so that the view stays in the middle.
void BM_WheelStep(benchmark::State& state) {
  diffWindow d(ed::DiffSideBySide);
  float dy = 60;
  for (auto _ : state) {
    d.w.frame({{kit::Wheel{{1400, 500}, 0, dy, 0}, d.w.now}});
    dy = -dy;
  }
}
BENCHMARK(BM_WheelStep)->Unit(benchmark::kMillisecond);

// A typed character on the new side to its painted frame; the median and the 99th
// percentile of the single keystrokes are counters.
void BM_Keystroke(benchmark::State& state) {
  diffWindow d(ed::DiffSideBySide, true);
  ed::Editor& ne = *d.s.eds[1];
  const int64_t at = ne.view.text.LineStart(d.middle + 5);
  ne.setSels({ne.newSel(at, at)}, ed::revealNone);
  d.s.Focus();
  d.w.frame();
  d.w.frame();
  std::vector<double> ms;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    d.w.frame({{kit::TextInput{"x"}, d.w.now}});
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  std::sort(ms.begin(), ms.end());
  state.counters["median_ms"] = ms[ms.size() / 2];
  state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
}
BENCHMARK(BM_Keystroke)->Unit(benchmark::kMillisecond)->Iterations(300);

// From a new view over fresh buffers to the first painted frame with hunks; wall time, as
// the comparison runs on another thread.
void BM_FirstHunksFrame(benchmark::State& state) {
  int frames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto d = std::make_unique<ed::DiffState>();
    d->Old = goBuffer(world().pair.a);
    d->New = goBuffer(world().pair.b);
    d->Font = codeFont();
    window w{[&](kit::Frame& f) {
      f.column([&] { ed::DiffView(f, *d).grow(1).fillWidth(); }).fillWidth().fillHeight();
    }};
    state.ResumeTiming();
    frames = 0;
    do {
      w.frame();
      frames++;
    } while ((d->Comparing() || d->model.hunks().empty()) && frames < 100000);
    state.PauseTiming();
    d.reset();
    state.ResumeTiming();
  }
  state.counters["frames"] = frames;
}
BENCHMARK(BM_FirstHunksFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Peer: one code editor on the new text, scrolled to the middle.
void BM_PeerOneEditorFrame(benchmark::State& state) {
  ed::State st;
  st.Buffer = goBuffer(world().pair.b);
  st.Font = codeFont();
  window w{[&](kit::Frame& f) { f.column([&] { ed::View(f, st).grow(1).fillWidth(); }).fillWidth().fillHeight(); }};
  w.frame();
  const int middle = int(st.Buffer->LineCount() / 2);
  highlightTo(st.ed(), middle);
  st.ScrollTo(middle);
  w.frame();
  w.frame();
  for (auto _ : state) w.frame();
}
BENCHMARK(BM_PeerOneEditorFrame)->Unit(benchmark::kMillisecond);

// Peer: two plain editors side by side on the old and the new text, sharing one offset.
void BM_PeerTwoEditorsFrame(benchmark::State& state) {
  auto a = goBuffer(world().pair.a), b = goBuffer(world().pair.b);
  ed::Editor ea, eb;
  ed::sharedScroll shared;
  ed::options o;
  o.font = codeFont();
  o.readOnly = true;
  o.sharedScroll = &shared;
  window w{[&](kit::Frame& f) {
    f.row([&] {
       ed::build(ea, f, a, o).width(0).grow(1);
       f.box().width(1);
       ed::build(eb, f, b, o).width(0).grow(1);
     })
        .fillWidth()
        .fillHeight();
  }};
  w.frame();
  const int middle = int(b->LineCount() / 2);
  highlightTo(ea, middle);
  highlightTo(eb, middle);
  w.frame();
  shared.set(eb.view.heights.top(middle));
  w.frame();
  w.frame();
  for (auto _ : state) w.frame();
}
BENCHMARK(BM_PeerTwoEditorsFrame)->Unit(benchmark::kMillisecond);

void BM_PeerGitHistogram(benchmark::State& state) {
  for (auto _ : state) {
    if (!kestrava::bench::gitHistogram(world().pair)) {
      state.SkipWithError("cannot run git");
      break;
    }
  }
}
BENCHMARK(BM_PeerGitHistogram)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Prints the usual table, then each figure beside its peer and target.
class comparingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.error_occurred || r.run_type != Run::RT_Iteration) continue;
      std::string name = r.benchmark_name();
      if (name.ends_with("/1")) name = name.substr(0, name.find('/')) + " away";
      name = name.substr(0, name.find('/'));
      const bool wall = name == "BM_FirstHunksFrame" || name == "BM_PeerGitHistogram";
      ms[name] = (wall ? r.GetAdjustedRealTime() : r.GetAdjustedCPUTime());
      for (const auto& [k, v] : r.counters) counters[name + "." + k] = v;
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const double one = ms["BM_PeerOneEditorFrame"], git = ms["BM_PeerGitHistogram"];
    auto row = [&](const char* what, double v, const char* of, double peer, const char* target) {
      std::printf("%-34s %10.3f ms  %6.2fx %-22s %s\n", what, v, peer > 0 ? v / peer : 0, of, target);
    };
    std::printf("\n");
    row("side-by-side frame (CPU)", ms["BM_SideBySideFrame"], "of one editor", one, "< 6 ms, <= 2.5x");
    row("  5,000 lines above (CPU)", ms["BM_SideBySideFrame away"], "of one editor", one, "");
    row("unified frame (CPU)", ms["BM_UnifiedFrame"], "of one editor", one, "< 6 ms, <= 2.5x");
    row("  5,000 lines above (CPU)", ms["BM_UnifiedFrame away"], "of one editor", one, "");
    row("two plain editors frame (CPU)", ms["BM_PeerTwoEditorsFrame"], "of one editor", one, "");
    row("wheel step (CPU)", ms["BM_WheelStep"], "of one editor", one, "");
    std::printf("%-34s %10.3f ms median, %.3f ms p99  (< 8 ms, < 16 ms)\n", "keystroke to frame (wall)",
                counters["BM_Keystroke.median_ms"], counters["BM_Keystroke.p99_ms"]);
    row("first frame with hunks (wall)", ms["BM_FirstHunksFrame"], "of git", git, "<= 1.5x");
  }

 private:
  std::map<std::string, double> ms, counters;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  comparingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
}
