// The diff view's layout step on the 32 MiB Go corpus against a copy with 2,000 scattered
// lines changed and one run of 200 lines removed (the model already up to date): prepare
// with a new key, wrap off and on (Qt shaper, offscreen), prepare with the same key, and the
// unified layout's deleted lines painted over a 1,080-pixel viewport; beside the model's
// full comparison of the pair and git's histogram diff of the two files as a process.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/diff_pair.h"
#include "editor/diffview/diff_state.h"
#include "editor/element/paint_pass.h"
#include "editor/syntax/language.h"
#include "kit/qt/offscreen.h"
#include "kit/theme.h"

namespace {

using namespace kestrava;
using namespace kestrava::editor;

constexpr kit::Size screen{1920, 1080};
constexpr int hunkCount = 2000;

struct env {
  kit::qt::OffscreenApp app;
  std::unique_ptr<kit::Shaper> shaper = kit::qt::MakeQtShaper();
  kit::qt::OffscreenCanvas canvas{screen, 1, *shaper};
  kit::Theme ui = kit::DarkTheme();
  bench::diffPair pair{hunkCount};
  const std::string& a = pair.a;
  const std::string& b = pair.b;
  const int removedAt = pair.removedAt;
};

env& world() {
  static env e;
  return e;
}

// A diff state over the pair with its side editors laid out as the view's draw callback
// would, and the layout prepared once.
struct shown {
  DiffState s;
  explicit shown(bool wrap, DiffLayout layout = DiffSideBySide) {
    env& w = world();
    s.Old = NewBuffer(w.a);
    s.New = NewBuffer(w.b);
    const syntax::Language* go = syntax::LanguageFor("corpus.go");
    s.Old->SetLanguage(go);
    s.New->SetLanguage(go);
    s.Wrap = wrap;
    s.Layout = layout;
    s.Font.family = "DejaVu Sans Mono";
    s.Font.size = 13;
    s.endMark = "  No newline at end of file";
    s.ensure();
    for (int side = layout == DiffUnified ? 1 : 0; side < 2; ++side) {
      Editor& e = s.editorOf(DiffSide(side));
      e.view.sys = w.shaper.get();
      e.init(side ? s.New : s.Old, &w.ui, s.sideOptions(DiffSide(side)));
    }
    lay();
    if (layout == DiffUnified) {
      s.attachOldView(s.eds[1]->theme);
      s.styleOldView(*s.eds[1], 1);
    }
    s.prepare();
    lay();
  }
  void lay() {
    const double w = s.Layout == DiffUnified ? screen.w : (screen.w - 1) / 2.0;
    for (auto& e : s.eds)
      if (e) layout(*e, w, screen.h, 1);
  }
};

void BM_PrepareNewKey(benchmark::State& state) {
  shown d(state.range(0) != 0);
  size_t blocks = 0;
  for (auto _ : state) {
    d.s.expandV++;
    d.s.prepare();
    blocks = d.s.sides[1].blks ? d.s.sides[1].blks->size() : 0;
  }
  state.SetLabel(state.range(0) ? "wrap on" : "wrap off");
  state.counters["hunks"] = double(d.s.model.hunks().size());
  state.counters["blocks"] = double(blocks);
}
BENCHMARK(BM_PrepareNewKey)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_PrepareSameKey(benchmark::State& state) {
  shown d(false);
  for (auto _ : state) d.s.prepare();
}
BENCHMARK(BM_PrepareSameKey)->Unit(benchmark::kNanosecond);

void BM_PaintDeleted(benchmark::State& state) {
  env& w = world();
  shown d(false, DiffUnified);
  Editor& e = *d.s.eds[1];
  const int k = d.s.model.hunkAtNew(w.removedAt);
  const block* del = nullptr;
  for (const block& b : *d.s.sides[1].blks)
    if (b.kind == blockDeleted && b.hunk == k) del = &b;
  if (!del || del->height < screen.h) {
    state.SkipWithError("no deleted-lines block as tall as the viewport");
    return;
  }
  while (!d.s.oldView.advanceSyntax(del->to, std::chrono::seconds(10))) {
  }
  const kit::Rect r{0, 0, float(screen.w), del->height};
  auto paint = [&] { w.canvas.paint([&](kit::Painter& p, kit::Rect) { d.s.sides[1].paintBlock(p, e, *del, r, 0); }); };
  paint();
  for (auto _ : state) paint();
  state.counters["lines"] = double(del->to - del->from);
}
BENCHMARK(BM_PaintDeleted)->Unit(benchmark::kMillisecond);

void BM_FullCompare(benchmark::State& state) {
  env& w = world();
  diffModel m;
  m.set(nullptr, nullptr, true);
  const rope::Text a = NewBuffer(w.a)->Snapshot().Text(), b = NewBuffer(w.b)->Snapshot().Text();
  size_t hunks = 0;
  for (auto _ : state) hunks = m.compare(a, b).size();
  state.counters["hunks"] = double(hunks);
}
BENCHMARK(BM_FullCompare)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_GitHistogram(benchmark::State& state) {
  env& w = world();
  for (auto _ : state) {
    if (!bench::gitHistogram(w.pair)) {
      state.SkipWithError("cannot run git");
      break;
    }
  }
}
BENCHMARK(BM_GitHistogram)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Prints the usual table, then each prepare beside the full comparison of the same pair.
class comparingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.error_occurred || r.run_type != Run::RT_Iteration) continue;
      const double unit = r.time_unit == benchmark::kNanosecond ? 1e6 : r.time_unit == benchmark::kMicrosecond ? 1e3 : 1;
      const std::string name = r.benchmark_name();
      ms[name] = (name.starts_with("BM_Git") ? r.GetAdjustedRealTime() : r.GetAdjustedCPUTime()) / unit;
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const double full = ms["BM_FullCompare/iterations:3"];
    std::printf("\n%-28s %12s %14s\n", "step", "CPU ms", "of full diff");
    for (const auto& [name, t] : ms) std::printf("%-28s %12.4f %13.2f%%\n", name.c_str(), t, full > 0 ? 100 * t / full : 0);
  }

 private:
  std::map<std::string, double> ms;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  comparingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
}
