// Snippets and replacement ranges, each beside a plain peer in the same program: parsing a
// completion list of 500 snippets that gopls sent beside copying the same bytes; inserting a
// three-stop snippet at 1,000 carets beside inserting its text there, and one Tab step; and
// carets stepping across a line of 1,000 replacements beside the same motion with none.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <fstream>
#include <string>
#include <vector>

#include "editor/core/editor.h"
#include "editor/core/snippet.h"
#include "editor/core/snippet_session.h"
#include "editor/core/steps.h"
#include "editor/core/typing.h"
#include "editor/document/graphemes.h"
#include "editor/view/replacements.h"
#include "base/test_paths.h"

namespace {

using namespace kestrava;
using namespace kestrava::editor;

// Freed memory stays with the allocator: on this virtual machine a page fault costs more than
// the work measured, and each side would fault again on every iteration.
const bool keepFreedMemory = [] {
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  mallopt(M_MMAP_THRESHOLD, 32 << 20);  // the largest it takes
  return true;
}();

constexpr size_t listSize = 500;
constexpr int carets = 1000;

// The snippets of the collected file, repeated to one completion list.
const std::vector<std::string>& completionList() {
  static const std::vector<std::string> list = [] {
    std::vector<std::string> found;
    std::ifstream in(KESTRAVA_SOURCE_DIR + "/src/editor/core/testdata/lsp_snippets.txt");
    for (std::string line; std::getline(in, line);) {
      if (line.empty() || line[0] == '#') continue;
      found.push_back(line.substr(0, line.find('\t')));
    }
    std::vector<std::string> out;
    for (size_t i = 0; !found.empty() && out.size() < listSize; ++i) out.push_back(found[i % found.size()]);
    return out;
  }();
  return list;
}

void BM_ParseCompletionList(benchmark::State& state) {
  const std::vector<std::string>& list = completionList();
  for (auto _ : state) {
    for (const std::string& s : list) benchmark::DoNotOptimize(ParseSnippet(s));
  }
  state.counters["snippets"] = double(list.size());
}
BENCHMARK(BM_ParseCompletionList)->Unit(benchmark::kMicrosecond);

void BM_ParsePeerCopyBytes(benchmark::State& state) {
  const std::vector<std::string>& list = completionList();
  for (auto _ : state) {
    for (const std::string& s : list) {
      std::string copy = s;
      benchmark::DoNotOptimize(copy);
    }
  }
  state.counters["snippets"] = double(list.size());
}
BENCHMARK(BM_ParsePeerCopyBytes)->Unit(benchmark::kMicrosecond);

// ---- insertion at many carets ----

const char* const threeStops = "for ${1:i} := 0; ${1:i} < ${2:n}; ${1:i}++ {\n\t$0\n}";

// An editor on 1,000 short lines with a caret at the end of each.
struct caretsEditor {
  std::shared_ptr<Buffer> b;
  Editor e;
  caretsEditor() {
    std::string text;
    for (int i = 0; i < carets; ++i) text += "\tx := " + std::to_string(i) + "\n";
    b = NewBuffer(text);
    e.init(b, nullptr, {});
    e.viewH = 800;
    std::vector<sel> list;
    for (int i = 0; i < carets; ++i) {
      int64_t end = e.view.text.LineEnd(i);
      list.push_back(e.newSel(end, end));
    }
    e.setSels(list, 0);
  }
  std::vector<Edit> edits() const {
    std::vector<Edit> out;
    for (const sel& s : e.sels) out.push_back({s.head, s.head, ""});
    return out;
  }
};

void BM_InsertSnippetAtCarets(benchmark::State& state) {
  const Snippet snippet = *ParseSnippet(threeStops);
  for (auto _ : state) {
    state.PauseTiming();
    caretsEditor c;
    std::vector<Edit> edits = c.edits();
    state.ResumeTiming();
    benchmark::DoNotOptimize(insertSnippet(c.e, snippet, edits));
  }
  state.counters["carets"] = carets;
}
BENCHMARK(BM_InsertSnippetAtCarets)->Unit(benchmark::kMillisecond);

void BM_InsertPeerTextAtCarets(benchmark::State& state) {
  const Snippet snippet = *ParseSnippet(threeStops);
  for (auto _ : state) {
    state.PauseTiming();
    caretsEditor c;
    state.ResumeTiming();
    benchmark::DoNotOptimize(insert(c.e, snippet.Text()));
  }
  state.counters["carets"] = carets;
}
BENCHMARK(BM_InsertPeerTextAtCarets)->Unit(benchmark::kMillisecond);

void BM_SnippetTab(benchmark::State& state) {
  const Snippet snippet = *ParseSnippet(threeStops);
  for (auto _ : state) {
    state.PauseTiming();
    caretsEditor c;
    insertSnippet(c.e, snippet, c.edits());
    state.ResumeTiming();
    benchmark::DoNotOptimize(stepSnippet(c.e, false));
  }
  state.counters["carets"] = carets;
}
BENCHMARK(BM_SnippetTab)->Unit(benchmark::kMicrosecond);

// ---- stepping across replacements ----

// One line of 1,000 three-byte words, each shown as "…" when `shown` is set, and a caret
// at the start of every word.
struct replacedLine {
  std::shared_ptr<Buffer> b;
  Editor e;
  std::vector<sel> list;
  explicit replacedLine(bool shown) {
    std::string text;
    for (int i = 0; i < carets; ++i) text += "abc ";
    b = NewBuffer(text);
    e.init(b, nullptr, {});
    std::vector<Replacement> repls;
    for (int i = 0; i < carets; ++i) {
      list.push_back({4 * i, 4 * i, -1, i});
      Replacement r;
      r.Start = 4 * i;
      r.End = 4 * i + 3;
      r.Text = "…";
      repls.push_back(r);
    }
    if (shown) setReplacements(e.view, std::move(repls));
  }
};

void stepAcross(benchmark::State& state, bool shown) {
  replacedLine l(shown);
  const rope::Text& t = l.e.view.text;
  const motion right = [&](const sel& s) { return graphemeRight(t, s.head); };
  for (auto _ : state) {
    for (const sel& s : l.list) benchmark::DoNotOptimize(stepTo(l.e, s, right));
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * carets);
}

void BM_StepToAcrossReplacements(benchmark::State& state) { stepAcross(state, true); }
BENCHMARK(BM_StepToAcrossReplacements)->Unit(benchmark::kMicrosecond);

void BM_StepToPeerNoReplacements(benchmark::State& state) { stepAcross(state, false); }
BENCHMARK(BM_StepToPeerNoReplacements)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
