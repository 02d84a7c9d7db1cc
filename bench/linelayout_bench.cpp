// Line layouts on the Qt shaper offscreen: a cold screen of 80 Go lines of 120 columns
// beside shaping the same lines whole without caches, the warm frame, a 10 MiB line
// scrolled to its end, and an edit on a 5 MiB minified line with wrap on.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/counting_shaper.h"
#include "editor/document/buffer.h"
#include "editor/view/lines.h"
#include "editor/view/rows.h"
#include "editor/view/wrap.h"
#include "kit/qt/offscreen.h"
#include "kit/testing/recording_painter.h"

namespace {

using namespace kestrava;
using editor::view;

// Member order matters: the Qt application must exist before the shapers are made, and is
// destroyed after them.
struct qtEnv {
  kit::qt::OffscreenApp app;
  std::unique_ptr<kit::Shaper> uncached = kit::qt::MakeQtShaper(1);
  kestrava::bench::countingShaper counted{kit::qt::MakeQtShaper(1)};
};

// Built on first use and shared by all benchmarks here, as Qt allows one application object per
// process. The call count in counted thus runs on from one benchmark to the next, so readers take
// a starting value and report the difference.
qtEnv& env() {
  static qtEnv e;
  return e;
}

// Family and size must match the TextStyle in BM_ShapeScreenWholeUncached, or the two figures no
// longer compare.
kit::Font mono() {
  kit::Font f;
  f.family = "DejaVu Sans Mono";
  f.size = 13;
  return f;
}

struct qtView {
  std::shared_ptr<editor::Buffer> buf;
  view v;
  explicit qtView(std::string_view text) : buf(editor::NewBuffer(text)) {
    v.sys = &env().counted;
    v.setBuffer(buf);
    v.setStyle(4, 1.5f, 1, mono());
  }
};

std::string goScreen() {
  static const char* src[] = {
      "func (s *Server) handle(w http.ResponseWriter, r *http.Request) {",
      "\tif err := s.db.PingContext(r.Context()); err != nil {",
      "\t\thttp.Error(w, fmt.Sprintf(\"ping failed: %v\", err), http.StatusServiceUnavailable)",
      "\tfor i, v := range values { total += v * int64(i); counts[v%16]++ }",
      "\t// Each request carries its own deadline; the handler never outlives it.",
      "\treturn json.NewEncoder(w).Encode(map[string]any{\"total\": total, \"counts\": counts})",
  };
  std::string out;
  for (int i = 0; i < 80; i++) {
    std::string s = std::string(src[i % 6]) + " // " + std::to_string(i);
    s.resize(120, ' ');
    out += s + "\n";
  }
  return out;
}

void paintScreen(view& v, kit::testing::RecordingPainter& p, editor::runColors& runs) {
  for (int i = 0; i < 80; i++) {
    const editor::lineLayout& l = v.line(i);
    v.colorsOf(l, runs);
    for (int r = 0; r < int(l.rows.size()); r++) v.paintRow(p, l, r, runs, nullptr, 0, 20.0 * i);
  }
}

void BM_ColdScreen(benchmark::State& state) {
  qtView q(goScreen());
  kit::testing::RecordingPainter p;
  p.keepOps = false;
  p.setVisibleRect({0, 0, 1200, 1600});
  editor::runColors runs;
  for (auto _ : state) {
    q.v.dropLines();
    // Dropping the line layouts alone would leave the shaped text behind, and the screen would not
    // be cold.
    q.v.shaped.drop();
    paintScreen(q.v, p, runs);
  }
}
BENCHMARK(BM_ColdScreen)->Unit(benchmark::kMillisecond);

void BM_ShapeScreenWholeUncached(benchmark::State& state) {
  const std::string text = goScreen();
  std::vector<std::string> lines;
  for (size_t a = 0, b; (b = text.find('\n', a)) != std::string::npos; a = b + 1)
    lines.push_back(text.substr(a, b - a));
  kit::TextStyle style;
  style.family = "DejaVu Sans Mono";
  style.size = 13;
  for (auto _ : state) {
    for (const std::string& l : lines) benchmark::DoNotOptimize(env().uncached->shape(l, style)->width());
  }
}
BENCHMARK(BM_ShapeScreenWholeUncached)->Unit(benchmark::kMillisecond);

void BM_WarmFrame(benchmark::State& state) {
  qtView q(goScreen());
  kit::testing::RecordingPainter p;
  p.keepOps = false;
  p.setVisibleRect({0, 0, 1200, 1600});
  editor::runColors runs;
  paintScreen(q.v, p, runs);
  q.v.endFrame();
  // Taken after the first paint, so the counter leaves out the shaping that warmed the view.
  const int64_t before = env().counted.calls;
  int caret = 0;
  for (auto _ : state) {
    const editor::lineLayout& l = q.v.line(caret % 80);
    // Stands for the caret lookup of a frame; offsets up to 99 stay inside the 120-byte lines.
    benchmark::DoNotOptimize(q.v.xOf(l, 0, caret % 100));
    paintScreen(q.v, p, runs);
    q.v.endFrame();
    ++caret;
  }
  state.counters["shapes/frame"] = double(env().counted.calls - before) / double(state.iterations());
}
BENCHMARK(BM_WarmFrame)->Unit(benchmark::kMicrosecond);

template <bool cold>
void BM_LongLineScrolledToItsEnd(benchmark::State& state) {
  std::string text;
  while (text.size() < (10u << 20)) text += "var a=function(b,c){return b.concat(c)};";
  // Static, so the view and its layout outlive this call when the framework runs the function
  // again with more iterations. Each instantiation has its own, so the cold variant never drops
  // the other's layout.
  static qtView q(text);
  kit::testing::RecordingPainter p;
  p.keepOps = false;
  p.setVisibleRect({0, 0, 1200, 40});
  editor::runColors runs;
  const int64_t before = env().counted.calls;
  for (auto _ : state) {
    if (cold) q.v.dropLines();
    const editor::lineLayout& l = q.v.line(0);
    const double end = q.v.xOf(l, 0, int64_t(l.disp.size()));
    q.v.colorsOf(l, runs);
    // Shifts the row left until its end meets the right edge: with an end at 5000 the row starts
    // at -3800, and only its last 1200 px fall in the visible rectangle.
    q.v.paintRow(p, l, 0, runs, nullptr, 1200 - end, 0);
    q.v.endFrame();
  }
  state.counters["shapes/frame"] = double(env().counted.calls - before) / double(state.iterations());
}
BENCHMARK(BM_LongLineScrolledToItsEnd<false>)
    ->Name("BM_LongLineScrolledToItsEnd/laidOut")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LongLineScrolledToItsEnd<true>)
    ->Name("BM_LongLineScrolledToItsEnd/cold")
    ->Unit(benchmark::kMillisecond);

void BM_EditOnMinifiedLineWrapped(benchmark::State& state) {
  std::string text = "// bundle\n";
  while (text.size() < (5u << 20))
    text += "function(a,b){return a.map(function(c){return c*b+1})},var q=[1,2,3];";
  text += "\n// end\n";
  qtView q(text);
  q.v.setWrap(true, 1200);
  // Repeats until the wraps are fully measured, so the timed loop starts from a settled view.
  while (!q.v.measureWraps(1, std::chrono::seconds(1))) {
  }
  kit::testing::RecordingPainter p;
  p.keepOps = false;
  p.setVisibleRect({0, 0, 1200, 1000});
  editor::runColors runs;
  // Near the front of the long line, so nearly all of it lies behind the edit. The offset, 110,
  // stays valid as each iteration inserts one byte there.
  const int64_t at = q.v.text.LineStart(1) + 100;
  for (auto _ : state) {
    q.buf->Edit({{at, at, "x"}});
    q.v.sync([](const editor::changeList&) {});
    // Bounded to 4 ms and its result ignored: the frame goes on to paint whether or not measuring
    // is done.
    q.v.measureWraps(1, std::chrono::milliseconds(4));
    const editor::lineLayout& l = q.v.line(1);
    q.v.colorsOf(l, runs);
    // 50 rows of 20 px fill the 1000 px visible height; the second test covers a line with fewer
    // rows.
    for (int r = 0; r < 50 && r < int(l.rows.size()); r++) q.v.paintRow(p, l, r, runs, nullptr, 0, 20.0 * r);
    q.v.endFrame();
  }
}
BENCHMARK(BM_EditOnMinifiedLineWrapped)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
