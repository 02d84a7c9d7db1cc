// The incremental highlighter on large Go sources: the first highlighting of a 32 MiB
// file next to the bare line tokenizer over the same lines (the highlighter's own cost is
// the difference), and the cost of one edit at the top of a 1,000,000-line file.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "bench/corpus.h"
#include "editor/document/buffer.h"
#include "editor/syntax/highlighter.h"
#include "editor/syntax/language.h"

namespace {

using namespace kestrava;
using std::chrono::hours;

using bench::corpus32;
using bench::lines1M;

const syntax::Language& goLang() { return *syntax::LanguageNamed("go"); }

editor::Snapshot snapshotOf(const std::string& text, uint64_t version = 0) {
  return editor::Snapshot(rope::New(text), version, editor::lineEnds{}, nullptr);
}

class countingTokenizer final : public syntax::Tokenizer {
 public:
  uint64_t Tokenize(std::string_view line, uint64_t state, std::vector<syntax::Token>& toks) const override {
    ++lines;
    return goLang().Tokenizer->Tokenize(line, state, toks);
  }
  mutable std::atomic<int64_t> lines{0};
};

// The bare tokenizer over every line, carrying the state: the peer of the highlighter.
void BM_TokenizeGo32MiB(benchmark::State& state) {
  editor::Snapshot s = snapshotOf(corpus32());
  const syntax::Tokenizer& t = *goLang().Tokenizer;
  for (auto _ : state) {
    std::vector<syntax::Token> toks;
    uint64_t st = 0;
    s.Text().EachLine(0, s.LineCount(), [&](int64_t, int64_t, std::string_view line) {
      toks.clear();
      st = t.Tokenize(line, st, toks);
      return true;
    });
    benchmark::DoNotOptimize(st);
  }
  state.SetBytesProcessed(state.iterations() * s.Len());
  state.counters["lines"] = static_cast<double>(s.LineCount());
}
BENCHMARK(BM_TokenizeGo32MiB)->Unit(benchmark::kMillisecond);

// First highlighting: a new highlighter brought to the last line in one call.
void BM_FirstHighlightGo32MiB(benchmark::State& state) {
  editor::Snapshot s = snapshotOf(corpus32());
  for (auto _ : state) {
    auto h = syntax::newTokenHighlighter(goLang().Tokenizer, s);
    bool done = h->Highlight(s.LineCount(), hours(1));
    benchmark::DoNotOptimize(done);
  }
  state.SetBytesProcessed(state.iterations() * s.Len());
}
BENCHMARK(BM_FirstHighlightGo32MiB)->Unit(benchmark::kMillisecond);

// The same under the display's 4 ms frame budget: the frames needed to catch up.
void BM_FirstHighlightGo32MiBInFrames(benchmark::State& state) {
  editor::Snapshot s = snapshotOf(corpus32());
  int64_t frames = 0;
  for (auto _ : state) {
    auto h = syntax::newTokenHighlighter(goLang().Tokenizer, s);
    frames = 1;
    while (!h->Highlight(s.LineCount(), syntax::frameBudget)) ++frames;
  }
  state.SetBytesProcessed(state.iterations() * s.Len());
  state.counters["frames"] = static_cast<double>(frames);
}
BENCHMARK(BM_FirstHighlightGo32MiBInFrames)->Unit(benchmark::kMillisecond);

// A million lines of Go without block comments or raw strings.
const std::string& plain1M() {
  static const std::string text = [] {
    std::string out;
    for (int i = 0; i < 1000000; ++i) out += "\tx := fmt.Sprintf(\"%d\", n) // count\n";
    return out;
  }();
  return text;
}

// One edit at the top of a 1,000,000-line file, then highlighting frame by frame until
// every state is known again. `text` is inserted at `at` and removed again on alternate
// iterations.
void editTop(benchmark::State& state, const std::string& base, const std::string& text, int64_t at) {
  auto counter = std::make_shared<countingTokenizer>();
  editor::Snapshot s = snapshotOf(base);
  auto h = syntax::newTokenHighlighter(counter, s);
  h->Highlight(s.LineCount(), hours(1));
  std::string edited = base;
  edited.insert(static_cast<size_t>(at), text);
  editor::Snapshot plain = s, changed = snapshotOf(edited, 1);
  const int64_t n = static_cast<int64_t>(text.size());
  bool inserted = false;
  int64_t retokenized = 0, frames = 0;
  for (auto _ : state) {
    counter->lines = 0;
    if (!inserted) {
      h->Edit(plain, changed, {editor::Change{at, at, at, at + n}});
    } else {
      h->Edit(changed, plain, {editor::Change{at, at + n, at, at}});
    }
    inserted = !inserted;
    frames = 1;
    while (!h->Highlight(s.LineCount(), syntax::frameBudget)) ++frames;
    retokenized = counter->lines;
  }
  state.counters["retokenized"] = static_cast<double>(retokenized);
  state.counters["frames"] = static_cast<double>(frames);
}

// Typing inside an identifier: no state changes past the edited line.
void BM_EditTopNoStateChange1MLines(benchmark::State& state) {
  const std::string& t = lines1M();
  size_t at = t.find("package ");
  editTop(state, t, "x", static_cast<int64_t>(at == std::string::npos ? 0 : at + 1));
}
BENCHMARK(BM_EditTopNoStateChange1MLines)->Unit(benchmark::kMicrosecond);

// Opening (and then removing) a block comment on the first line of real Go source: the
// states change up to the next comment closer.
void BM_EditTopOpensComment1MLines(benchmark::State& state) { editTop(state, lines1M(), "/*", 0); }
BENCHMARK(BM_EditTopOpensComment1MLines)->Unit(benchmark::kMicrosecond);

// The same in a file that never closes the comment: every state changes, and the display
// catches up over many frames.
void BM_EditTopOpensCommentNoCloser1MLines(benchmark::State& state) { editTop(state, plain1M(), "/*", 0); }
BENCHMARK(BM_EditTopOpensCommentNoCloser1MLines)->Unit(benchmark::kMillisecond)->Iterations(4);

// The same edit through a Buffer: the buffer feeds its highlighter from the change log.
void BM_BufferEditTop1MLines(benchmark::State& state) {
  auto buf = editor::NewBuffer(lines1M());
  buf->SetLanguage(&goLang());
  auto h = buf->highlighter();
  h->Highlight(buf->LineCount(), hours(1));
  bool inserted = false;
  for (auto _ : state) {
    if (!inserted) {
      buf->Edit({{1, 1, "x"}});
    } else {
      buf->Edit({{1, 2, ""}});
    }
    inserted = !inserted;
    auto cur = buf->highlighter();
    while (!cur->Highlight(buf->LineCount(), syntax::frameBudget)) {
    }
  }
}
BENCHMARK(BM_BufferEditTop1MLines)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
