// Several selections, brackets and folds on large Go texts, each beside a plain peer in the
// same program: select-all-occurrences in 32 MiB beside a find loop that stops at the same
// count; fold-all on 1,000,000 lines beside one pass that measures every line's
// indentation; the pair around a caret deep in an unbalanced file, scanned and cached; and a
// typed "}" re-indented to its opener's line beside inserting it with Buffer::Edit.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "bench/corpus.h"
#include "editor/core/brackets.h"
#include "editor/core/cursors.h"
#include "editor/core/editor.h"
#include "editor/core/folding.h"
#include "editor/document/words.h"
#include "editor/syntax/language.h"
#if __has_include("editor/core/typing.h")
#include "editor/core/typing.h"
#define HAVE_TYPING 1
#endif

namespace {

using namespace kestrava;
using namespace kestrava::editor;

std::shared_ptr<Buffer> goBuffer(const std::string& text) {
  std::shared_ptr<Buffer> b = NewBuffer(text);
  b->SetLanguage(syntax::LanguageFor("x.go"));
  return b;
}

// An editor on a Go text, laid out with the test shaper.
struct GoEditor {
  std::shared_ptr<Buffer> b;
  Editor e;
  explicit GoEditor(const std::string& text) : b(goBuffer(text)) {
    e.init(b, nullptr, {});
    e.viewH = 800;
    e.view.followHighlighter();
  }
};

// ---- select all occurrences ----

constexpr std::string_view common = "err";

int64_t firstWhole(std::string_view text, std::string_view word) {
  for (size_t p = text.find(word); p != std::string_view::npos; p = text.find(word, p + 1)) {
    if (isWholeWord(text, int64_t(p), int64_t(p + word.size()), "")) return int64_t(p);
  }
  return 0;
}

void BM_SelectAllMatches(benchmark::State& state) {
  GoEditor g(bench::corpus32());
  const int64_t at = firstWhole(bench::corpus32(), common);
  for (auto _ : state) {
    state.PauseTiming();
    g.e.setSels({g.e.newSel(at, at + int64_t(common.size()))}, 0);
    state.ResumeTiming();
    benchmark::DoNotOptimize(selectAllMatches(g.e));
  }
  state.counters["selections"] = double(g.e.sels.size());
}
BENCHMARK(BM_SelectAllMatches)->Unit(benchmark::kMillisecond);

void BM_SelectAllPeerFindLoop(benchmark::State& state) {
  const std::string_view text = bench::corpus32();
  size_t found = 0;
  for (auto _ : state) {
    found = 0;
    for (size_t p = text.find(common); p != std::string_view::npos && found + 1 < maxMatchSels;
         p = text.find(common, p + common.size())) {
      ++found;
    }
    benchmark::DoNotOptimize(found);
  }
  state.counters["selections"] = double(found + 1);
}
BENCHMARK(BM_SelectAllPeerFindLoop)->Unit(benchmark::kMillisecond);

// ---- fold all ----

void BM_FoldAll(benchmark::State& state) {
  GoEditor g(bench::lines1M());
  g.e.view.hl->Highlight(g.e.view.text.LineCount(), std::chrono::hours(1));
  for (auto _ : state) benchmark::DoNotOptimize(foldAll(g.e));
  state.counters["folds"] = double(g.e.folds.size());
}
BENCHMARK(BM_FoldAll)->Unit(benchmark::kMillisecond);

void BM_FoldAllPeerIndentPass(benchmark::State& state) {
  GoEditor g(bench::lines1M());
  const rope::Text& t = g.e.view.text;
  for (auto _ : state) {
    int64_t sum = 0;
    t.EachLine(0, t.LineCount() - 1, [&](int64_t, int64_t, std::string_view line) {
      int w = 0;
      for (char c : line) {
        if (c == ' ') {
          ++w;
        } else if (c == '\t') {
          w += 4 - w % 4;
        } else {
          break;
        }
      }
      sum += w;
      return true;
    });
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_FoldAllPeerIndentPass)->Unit(benchmark::kMillisecond);

// ---- the pair around a caret ----

// 10,000 lines that open blocks and calls and close few of them.
std::string unbalanced() {
  std::string s;
  for (int i = 0; i < 10000; ++i) {
    s += std::string(size_t(i % 12), '\t');
    s += i % 3 == 0 ? "if x(a[i], \"(\") {\n" : i % 3 == 1 ? "f(y, g(z) // (\n" : "s := t[k]\n";
  }
  return s;
}

void BM_EnclosingBracketsUncached(benchmark::State& state) {
  GoEditor g(unbalanced());
  g.e.view.hl->Highlight(g.e.view.text.LineCount(), std::chrono::hours(1));
  const int64_t at = g.e.view.text.LineStart(9000);
  for (auto _ : state) {
    g.e.brackets.valid = false;
    benchmark::DoNotOptimize(enclosingBrackets(g.e, at));
  }
}
BENCHMARK(BM_EnclosingBracketsUncached)->Unit(benchmark::kMicrosecond);

void BM_EnclosingBracketsCached(benchmark::State& state) {
  GoEditor g(unbalanced());
  const int64_t at = g.e.view.text.LineStart(9000);
  enclosingBrackets(g.e, at);
  for (auto _ : state) benchmark::DoNotOptimize(enclosingBrackets(g.e, at));
}
BENCHMARK(BM_EnclosingBracketsCached)->Unit(benchmark::kNanosecond);

// ---- a typed "}" ----

// A Go function of 10,000 lines nested 40 deep, every block holding 240 statements before
// the next one opens, ending in a blank line at the innermost depth.
std::string nestedFunction() {
  std::string s = "package main\n\nfunc f() {\n";
  const int depth = 40;
  for (int d = 1; d <= depth; ++d) {
    s += std::string(size_t(d), '\t') + "if x > " + std::to_string(d) + " {\n";
    for (int i = 0; i < 240; ++i)
      s += std::string(size_t(d) + 1, '\t') + "y += g(" + std::to_string(i) + ")\n";
  }
  return s + std::string(depth + 1, '\t');
}

#ifdef HAVE_TYPING
void BM_TypedCloserReindents(benchmark::State& state) {
  const std::string text = nestedFunction();
  GoEditor g(text + "\n}\n");
  const auto at = int64_t(text.size());
  for (auto _ : state) {
    state.PauseTiming();
    g.e.setSels({g.e.newSel(at, at)}, 0);
    state.ResumeTiming();
    benchmark::DoNotOptimize(insert(g.e, "}"));
    state.PauseTiming();
    undo(g.e, false);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_TypedCloserReindents)->Unit(benchmark::kMicrosecond);
#endif

void BM_TypedCloserPeerBufferEdit(benchmark::State& state) {
  const std::string text = nestedFunction();
  std::shared_ptr<Buffer> b = goBuffer(text + "\n}\n");
  const auto at = int64_t(text.size());
  for (auto _ : state) {
    b->Edit({{at, at, "}"}});
    state.PauseTiming();
    b->Undo();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_TypedCloserPeerBufferEdit)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
