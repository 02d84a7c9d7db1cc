// The editor's pop-ups in a kit window with the fake shaper and the recording painter: a
// whole frame of the editor element (view pass, layout, paint) with the completion list open
// over 20,000 items (200 rows built) and with the find bar open over 100,000 matches, beside
// the same frame without them, so the difference to the plain frame is what a pop-up costs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "editor/core/find.h"
#include "editor/core/state.h"
#include "editor/element/element.h"
#include "editor/element/popups.h"
#include "kit/testing/harness.h"

namespace {

using namespace kestrava;
using namespace kestrava::editor;
// 100,000 lines "a", so that the query "a" has 100,000 matches; the caret on the first.
std::string text() {
  std::string t;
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

// The State's editor filling an 800 x 600 window.
struct shownEditor {
  State st;
  kit::testing::Harness h{[this](kit::Frame& f) {
                            f.column([&] {
                               f.key("editor");
                               View(f, st).grow(1).fillWidth();
                             })
                                .fillWidth()
                                .fillHeight();
                          },
                          {800, 600}};
  shownEditor() {
    st.Buffer = NewBuffer(text());
    h.window.setLocale("en");
    h.painter.keepOps = false;
    frame();
  }
  // A whole frame, as after a change made outside any frame.
  void frame() {
    h.window.services().redraw();
    h.frame();
  }
  int rows() const {
    int n = 0;
    for (const kit::AccessibleNode& a : h.window.accessibilityTree()) n += a.role == kit::Role::ListItem;
    return n;
  }
};

void frames(benchmark::State& st, shownEditor& p) {
  p.frame();
  p.frame();
  for (auto _ : st) p.frame();
}

void BM_EditorFrame(benchmark::State& st) {
  shownEditor p;
  frames(st, p);
}

void BM_EditorFrameWithCompletionList(benchmark::State& st) {
  shownEditor p;
  p.st.ShowCompletions(-1, items(20000));
  frames(st, p);
  st.counters["rows"] = double(p.rows());
}

void BM_EditorFrameWithFindBar(benchmark::State& st) {
  shownEditor p;
  show(p.st.ed().find, p.st.ed(), false);
  frames(st, p);
  st.counters["matches"] = double(p.st.ed().find.matches.size());
}

}  // namespace

BENCHMARK(BM_EditorFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EditorFrameWithCompletionList)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EditorFrameWithFindBar)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
