// The editor's pop-ups in a kit window with the fake shaper and the recording painter: a
// whole frame (view pass, layout, paint) with the completion list open over 20,000 items
// (200 rows built) and with the find bar open over 100,000 matches, beside the same frame
// without them. The editor stands in as a sized box that builds the pop-ups as the element
// does, so the difference to the plain frame is what a pop-up costs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "editor/display/assist.h"
#include "editor/display/testing/popup_host.h"
#include "editor/find.h"

namespace {

using namespace kestrava;
using namespace kestrava::editor;
using testing::popupHost;

// 100,000 lines "a", so that the query "a" has 100,000 matches; the caret on the first.
std::string text() {
  std::string t = "^";
  for (int i = 0; i < 100000; ++i) t += "a\n";
  return t;
}

std::vector<Completion> items(int n) {
  std::vector<Completion> out;
  out.reserve(size_t(n));
  for (int i = 0; i < n; ++i) {
    char label[24];
    std::snprintf(label, sizeof label, "identifier%05d", i);
    out.push_back({.Label = label, .Detail = "func()", .Kind = CompletionFunction, .Documentation = "Docs."});
  }
  return out;
}

void frames(benchmark::State& st, popupHost& p) {
  p.h.painter.keepOps = false;
  p.frame();
  p.frame();
  for (auto _ : st) p.frame();
}

void BM_EditorFrame(benchmark::State& st) {
  popupHost p(text(), 800, {}, 600);
  frames(st, p);
}

void BM_EditorFrameWithCompletionList(benchmark::State& st) {
  popupHost p(text(), 800, {}, 600);
  showCompletions(p.e, -1, items(20000));
  frames(st, p);
  st.counters["rows"] = double(p.count(kit::Role::ListItem));
}

void BM_EditorFrameWithFindBar(benchmark::State& st) {
  popupHost p(text(), 800, {}, 600);
  show(p.e.find, p.e, false);
  frames(st, p);
  st.counters["matches"] = double(p.e.find.matches.size());
}

}  // namespace

BENCHMARK(BM_EditorFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EditorFrameWithCompletionList)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EditorFrameWithFindBar)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
