// The text view's measuring aids on the Qt shaper offscreen: the shaped-text cache while a
// Go file scrolls one line per frame, and widths summed from the tables beside shaping the
// same lines every time.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/counting_shaper.h"
#include "editor/view/view.h"
#include "kit/qt/offscreen.h"

namespace {

using kestrava::editor::view;
namespace kit = kestrava::kit;

// Members are built in order and destroyed in reverse, so the Qt application exists before either
// shaper is made and outlives both.
struct qtEnv {
  kit::qt::OffscreenApp app;
  // a cache of one layout: what reaches this shaper is shaped for real
  std::unique_ptr<kit::Shaper> uncached = kit::qt::MakeQtShaper(1);
  kestrava::bench::countingShaper counted{kit::qt::MakeQtShaper()};
};

// Built at the first call and shared by the benchmarks in this program, so counted.calls keeps
// growing from one to the next and a reader must take a difference.
qtEnv& env() {
  static qtEnv e;
  return e;
}

// Family and size match the TextStyle in BM_WidthByShaping; change them together, or the two width
// benchmarks no longer measure the same text.
kit::Font mono() {
  kit::Font f;
  f.family = "DejaVu Sans Mono";
  f.size = 13;
  return f;
}

// Go source lines cut or padded to 120 columns.
std::vector<std::string> goLines(int n) {
  static const char* src[] = {
      "func (s *Server) handle(w http.ResponseWriter, r *http.Request) {",
      "\tif err := s.db.PingContext(r.Context()); err != nil {",
      "\t\thttp.Error(w, fmt.Sprintf(\"ping failed: %v\", err), http.StatusServiceUnavailable)",
      "\tfor i, v := range values { total += v * int64(i); counts[v%16]++ }",
      "\t// Each request carries its own deadline; the handler never outlives it.",
      "\treturn json.NewEncoder(w).Encode(map[string]any{\"total\": total, \"counts\": counts})",
  };
  std::vector<std::string> out;
  for (int i = 0; i < n; i++) {
    // The number makes each line distinct; without it the six sources would repeat and a cache
    // keyed by text would hit on lines not yet shown.
    std::string s = std::string(src[i % 6]) + " // " + std::to_string(i);
    s.resize(120, ' ');
    out.push_back(s);
  }
  return out;
}

void BM_ScrollOneLinePerFrame(benchmark::State& state) {
  qtEnv& e = env();
  view v;
  v.sys = &e.counted;
  v.setStyle(4, 1.5f, 1, mono());
  const std::vector<std::string> lines = goLines(5000);
  for (int i = 0; i < 80; i++) v.shaped.get(lines[size_t(i)]);  // the first screen
  v.endFrame();
  // Read after the first screen is shaped, so those 80 lines don't count as misses of the loop.
  const int64_t before = e.counted.calls;
  int64_t lookups = 0;
  int first = 1;
  for (auto _ : state) {
    for (int i = 0; i < 80; i++) benchmark::DoNotOptimize(v.shaped.get(lines[size_t(first + i)]));
    lookups += 80;
    v.endFrame();
    // With 5,000 lines first stays within 0 to 4919, so the highest index read is 4919 + 79 =
    // 4998. The wrap to 0 replaces the whole screen in one frame.
    first = (first + 1) % int(lines.size() - 80);
  }
  const double shapes = double(e.counted.calls - before);
  // One shape call per frame of 80 lookups gives 100 * (1 - 1/80) = 98.75.
  state.counters["hit%"] = 100 * (1 - shapes / double(lookups));
  state.counters["shapes/frame"] = shapes / double(state.iterations());
}
BENCHMARK(BM_ScrollOneLinePerFrame)->Unit(benchmark::kMicrosecond);

std::vector<std::string> cjkLines(int n) {
  std::vector<std::string> out;
  for (int i = 0; i < n; i++) {
    std::string s =
        "// 处理请求：每个请求都带有自己的截止时间，处理函数不会超过它。编号 " + std::to_string(i);
    out.push_back(s + " 中文注释与代码混排的一行");
  }
  return out;
}

// The flag picks the text at compile time, so each instantiation is registered under its own name
// below.
template <bool cjk>
void BM_WidthFromTables(benchmark::State& state) {
  qtEnv& e = env();
  view v;
  v.sys = &e.counted;
  v.setStyle(4, 1.5f, 1, mono());
  const std::vector<std::string> lines = cjk ? cjkLines(80) : goLines(80);
  for (const std::string& l : lines) v.widths.width(l);  // the characters are met once before
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(v.widths.width(lines[i++ % lines.size()]));
}
BENCHMARK(BM_WidthFromTables<false>)->Name("BM_WidthFromTables/ascii");
BENCHMARK(BM_WidthFromTables<true>)->Name("BM_WidthFromTables/cjk");

template <bool cjk>
void BM_WidthByShaping(benchmark::State& state) {
  qtEnv& e = env();
  kit::TextStyle style;
  style.family = "DejaVu Sans Mono";
  style.size = 13;
  const std::vector<std::string> lines = cjk ? cjkLines(80) : goLines(80);
  size_t i = 0;
  // Neighbouring lines differ in their number, so the single layout the shaper keeps is never the
  // one asked for next.
  for (auto _ : state) benchmark::DoNotOptimize(e.uncached->shape(lines[i++ % lines.size()], style)->width());
}
BENCHMARK(BM_WidthByShaping<false>)->Name("BM_WidthByShaping/ascii");
BENCHMARK(BM_WidthByShaping<true>)->Name("BM_WidthByShaping/cjk");

}  // namespace

BENCHMARK_MAIN();
