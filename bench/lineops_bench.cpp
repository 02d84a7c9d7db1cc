// Line operations and motions on large texts: sortLines of 1,000,000 lines beside
// std::stable_sort of the same lines (alone, and with the one Build of the sorted text that
// any rope editor needs), toggleComment and indent over 100,000 selected lines,
// trimTrailingWhitespace on 32 MiB, and moveLinesDown and moveDown with 10,000 carets (their
// lines laid out by an earlier move, and not laid out, as after frames that showed others).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "bench/corpus.h"
#include "editor/core/line_ops.h"
#include "editor/core/run.h"
#include "editor/core/typing.h"
#include "editor/syntax/language.h"
#include "rope/rope.h"

namespace {

using namespace kestrava;
using namespace kestrava::editor;

struct Doc {
  std::shared_ptr<Buffer> b;
  Editor e;
  explicit Doc(const std::string& text) : b(NewBuffer(text)) {
    b->SetLanguage(syntax::LanguageFor("x.go"));
    e.init(b, nullptr, {});
    e.viewH = 800;
  }
  // Back to the text before the operation, outside the timing.
  void restore(benchmark::State& state) {
    state.PauseTiming();
    undo(e, false);
    state.ResumeTiming();
  }
};

void BM_SortLines(benchmark::State& state) {
  Doc d(bench::lines1M());
  for (auto _ : state) {
    d.e.setSels({d.e.newSel(0, 0)}, 0);  // a caret sorts the whole document
    benchmark::DoNotOptimize(manipulateLines(d.e, Command::SortLines));
    d.restore(state);
  }
}
BENCHMARK(BM_SortLines)->Unit(benchmark::kMillisecond)->Iterations(5);

// The peer: the same lines as views, sorted by std::stable_sort.
void BM_SortLinesPeerStableSort(benchmark::State& state) {
  const std::string& text = bench::lines1M();
  for (auto _ : state) {
    std::vector<std::string_view> lines;
    for (size_t at = 0; at < text.size();) {
      size_t nl = text.find('\n', at);
      if (nl == std::string::npos) nl = text.size();
      lines.push_back(std::string_view(text).substr(at, nl - at));
      at = nl + 1;
    }
    std::stable_sort(lines.begin(), lines.end());
    benchmark::DoNotOptimize(lines.data());
  }
}
BENCHMARK(BM_SortLinesPeerStableSort)->Unit(benchmark::kMillisecond)->Iterations(5);

// The floor for sortLines in a rope: the stable sort above, then the sorted lines joined and
// built into a rope once.
void BM_SortLinesPeerStableSortAndBuild(benchmark::State& state) {
  const std::string& text = bench::lines1M();
  for (auto _ : state) {
    std::vector<std::string_view> lines;
    for (size_t at = 0; at < text.size();) {
      size_t nl = text.find('\n', at);
      if (nl == std::string::npos) nl = text.size();
      lines.push_back(std::string_view(text).substr(at, nl - at));
      at = nl + 1;
    }
    std::stable_sort(lines.begin(), lines.end());
    std::string joined;
    joined.reserve(text.size());
    for (std::string_view l : lines) {
      joined += l;
      joined += '\n';
    }
    benchmark::DoNotOptimize(rope::New(joined).Root());
  }
}
BENCHMARK(BM_SortLinesPeerStableSortAndBuild)->Unit(benchmark::kMillisecond)->Iterations(5);

// The first 100,000 lines of the corpus, all selected.
std::string firstLines(int n) {
  const std::string& c = bench::lines1M();
  size_t at = 0;
  for (int i = 0; i < n && at != std::string::npos; ++i) at = c.find('\n', at) + 1;
  return c.substr(0, at);
}

void BM_ToggleComment100k(benchmark::State& state) {
  Doc d(firstLines(100000));
  for (auto _ : state) {
    d.e.setSels({d.e.newSel(0, d.e.view.text.Len())}, 0);
    benchmark::DoNotOptimize(toggleComment(d.e));
    d.restore(state);
  }
}
BENCHMARK(BM_ToggleComment100k)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Indent100k(benchmark::State& state) {
  Doc d(firstLines(100000));
  for (auto _ : state) {
    d.e.setSels({d.e.newSel(0, d.e.view.text.Len())}, 0);
    benchmark::DoNotOptimize(indentLines(d.e, 1));
    d.restore(state);
  }
}
BENCHMARK(BM_Indent100k)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_TrimTrailingWhitespace32MiB(benchmark::State& state) {
  // Every tenth line gets trailing blanks.
  std::string text;
  const std::string& c = bench::corpus32();
  text.reserve(c.size() + c.size() / 200);
  int line = 0;
  for (char ch : c) {
    if (ch == '\n' && ++line % 10 == 0) text += " \t ";
    text += ch;
  }
  Doc d(text);
  for (auto _ : state) {
    benchmark::DoNotOptimize(run(d.e, Command::TrimTrailingWhitespace));
    d.restore(state);
  }
}
BENCHMARK(BM_TrimTrailingWhitespace32MiB)->Unit(benchmark::kMillisecond)->Iterations(5);

// 10,000 carets, one every 10th line of the first 100,000 lines.
std::vector<sel> spreadCarets(Editor& e) {
  std::vector<sel> list;
  for (int i = 0; i < 10000; ++i) {
    int64_t at = e.view.text.LineStart(int64_t(i) * 10);
    list.push_back(e.newSel(at, at));
  }
  return list;
}

void BM_MoveLinesDown10kCarets(benchmark::State& state) {
  Doc d(firstLines(100000));
  for (auto _ : state) {
    state.PauseTiming();
    d.e.setSels(spreadCarets(d.e), 0);
    state.ResumeTiming();
    benchmark::DoNotOptimize(moveLines(d.e, 1));
    d.restore(state);
  }
}
BENCHMARK(BM_MoveLinesDown10kCarets)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_MoveDown10kCarets(benchmark::State& state) {
  Doc d(firstLines(100000));
  d.e.setSels(spreadCarets(d.e), 0);
  for (auto _ : state) {
    benchmark::DoNotOptimize(run(d.e, Command::MoveDown));
    state.PauseTiming();
    d.e.setSels(spreadCarets(d.e), 0);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_MoveDown10kCarets)->Unit(benchmark::kMillisecond)->Iterations(20);

// The same with no line laid out beforehand: the layouts a frame builds are for the lines it
// shows, and the carets' lines are elsewhere.
void BM_MoveDown10kCaretsNotLaidOut(benchmark::State& state) {
  Doc d(firstLines(100000));
  for (auto _ : state) {
    state.PauseTiming();
    d.e.setSels(spreadCarets(d.e), 0);
    d.e.view.dropLines();
    state.ResumeTiming();
    benchmark::DoNotOptimize(run(d.e, Command::MoveDown));
  }
}
BENCHMARK(BM_MoveDown10kCaretsNotLaidOut)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
