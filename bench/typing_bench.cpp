// Typing through the edit pipeline: one character at 10,000 carets in a 32 MiB Go file
// and in an 8 MiB one (median and 99th percentile per keystroke, with the parts of a
// keystroke measured on their own: the buffer's replace, the undo step, the highlighter's
// Edit and the sync),
// Enter deep inside a 10,000-line Go function, and backspace at the end of a 32 MiB
// single line; each beside the same edit through Buffer::Edit alone. The 10,000 carets also
// beside a memcpy of the text and the replace done edit by edit, the resident memory
// after 1,000 such keystrokes, and the undo of 60 of them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "bench/corpus.h"
#include "editor/core/indent.h"
#include "editor/core/typing.h"
#include "editor/syntax/highlighter.h"
#include "editor/syntax/language.h"
#include "rope/rope.h"

namespace {

using namespace kestrava;
using namespace kestrava::editor;
using clk = std::chrono::steady_clock;

constexpr int carets = 10000;

// Per-iteration times in milliseconds, reported as median and 99th percentile.
struct Times {
  std::vector<double> ms;
  void add(clk::duration d) { ms.push_back(std::chrono::duration<double, std::milli>(d).count()); }
  void report(benchmark::State& state) {
    if (ms.empty()) return;
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
  }
};

std::shared_ptr<Buffer> goBuffer(const std::string& text) {
  std::shared_ptr<Buffer> b = NewBuffer(text);
  b->SetLanguage(syntax::LanguageFor("x.go"));
  return b;
}

// 10,000 carets spread over the corpus at line starts.
std::vector<int64_t> caretOffsets(const rope::Text& t) {
  std::vector<int64_t> at;
  const int64_t lines = t.LineCount();
  for (int i = 0; i < carets; ++i) at.push_back(t.LineStart(int64_t(i) * (lines - 1) / carets));
  at.erase(std::unique(at.begin(), at.end()), at.end());
  return at;
}

const std::string& corpus8() {
  static const std::string text = bench::goCorpus(8 * bench::mib);
  return text;
}

struct Typing {
  std::shared_ptr<Buffer> b;
  Editor e;
  explicit Typing(const std::string& text = bench::corpus32()) : b(goBuffer(text)) {
    e.init(b, nullptr, {});
    std::vector<sel> list;
    for (int64_t at : caretOffsets(e.view.text)) list.push_back(e.newSel(at, at));
    e.setSels(list, 0);
    e.view.followHighlighter();
  }
  std::vector<Edit> edits() const {
    std::vector<Edit> out;
    for (const sel& s : e.sels) out.push_back({s.head, s.head, "x"});
    return out;
  }
};

void typeAtTenThousandCarets(benchmark::State& state, const std::string& text) {
  Typing t(text);
  Times times;
  for (auto _ : state) {
    auto start = clk::now();
    benchmark::DoNotOptimize(insert(t.e, "x"));
    t.b->highlighter();  // the frame tells the highlighter
    times.add(clk::now() - start);
  }
  times.report(state);
}
void BM_TypeAtTenThousandCarets(benchmark::State& state) { typeAtTenThousandCarets(state, bench::corpus32()); }
BENCHMARK(BM_TypeAtTenThousandCarets)->Iterations(60)->Unit(benchmark::kMillisecond);
// On 8 MiB the fixed cost per caret weighs more against the copy of the text.
void BM_TypeAtTenThousandCarets8MiB(benchmark::State& state) { typeAtTenThousandCarets(state, corpus8()); }
BENCHMARK(BM_TypeAtTenThousandCarets8MiB)->Iterations(60)->Unit(benchmark::kMillisecond);

// The peer: the same edit list through Buffer::Edit alone (replace, log and undo step).
void BM_BufferEditTenThousand(benchmark::State& state) {
  Typing t;
  std::vector<Edit> edits = t.edits();
  Times times;
  for (auto _ : state) {
    auto start = clk::now();
    t.b->Edit(edits);
    times.add(clk::now() - start);
    // Each caret is now behind its own and every earlier insertion.
    for (size_t i = 0; i < edits.size(); ++i) edits[i].Start = edits[i].End = edits[i].Start + int64_t(i) + 1;
  }
  times.report(state);
}
BENCHMARK(BM_BufferEditTenThousand)->Iterations(60)->Unit(benchmark::kMillisecond);

// The floor for an edit that rewrites every leaf: one copy of the 32 MiB text into memory
// that is already mapped.
void memcpyOf(benchmark::State& state, const std::string& text) {
  std::string copy(text.size(), '\0');
  for (auto _ : state) {
    std::memcpy(copy.data(), text.data(), text.size());
    benchmark::DoNotOptimize(copy.data());
  }
}
void BM_MemcpyOfTheText(benchmark::State& state) { memcpyOf(state, bench::corpus32()); }
BENCHMARK(BM_MemcpyOfTheText)->Unit(benchmark::kMillisecond);
void BM_MemcpyOfTheText8MiB(benchmark::State& state) { memcpyOf(state, corpus8()); }
BENCHMARK(BM_MemcpyOfTheText8MiB)->Unit(benchmark::kMillisecond);

// The replace as it was: ReplaceBytes edit by edit, each shifted by the ones before it.
void BM_SequentialReplaceBytes(benchmark::State& state) {
  Typing t;
  std::vector<Edit> edits = t.edits();
  const rope::Text text = t.b->Snapshot().Text();
  for (auto _ : state) {
    rope::Text out = text;
    int64_t shift = 0;
    for (const Edit& e : edits) {
      out = out.Replace(e.Start + shift, e.End + shift, e.Text);
      shift += int64_t(e.Text.size()) - (e.End - e.Start);
    }
    benchmark::DoNotOptimize(out.Root());
  }
}
BENCHMARK(BM_SequentialReplaceBytes)->Iterations(30)->Unit(benchmark::kMillisecond);

int64_t residentBytes() {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stoll(line.substr(6)) * 1024;
  }
  return 0;
}

// Resident memory per byte of text after 1,000 keystrokes at 10,000 carets, the undo
// history and the change log included (the corpus string itself is counted out).
void BM_MemoryAfterAThousandKeystrokes(benchmark::State& state) {
  bench::corpus32();
  for (auto _ : state) {
    const int64_t base = residentBytes();
    {
      Typing t;
      for (int i = 0; i < 1000; ++i) {
        insert(t.e, "x");
        t.b->highlighter();
      }
      state.counters["rss_per_byte"] = double(residentBytes() - base) / double(t.b->Len());
    }
  }
}
BENCHMARK(BM_MemoryAfterAThousandKeystrokes)->Iterations(1)->Unit(benchmark::kSecond);

// The parts: the replace alone (computed, not installed); the undo step is the rest of
// Buffer::Edit above.
void BM_PartReplace(benchmark::State& state) {
  Typing t;
  std::vector<Edit> edits = t.edits();
  for (auto _ : state) benchmark::DoNotOptimize(t.b->lock().replace(edits, nullptr));
}
BENCHMARK(BM_PartReplace)->Iterations(60)->Unit(benchmark::kMillisecond);

void BM_PartHighlighterEdit(benchmark::State& state) {
  Typing t;
  for (auto _ : state) {
    state.PauseTiming();
    t.b->Edit(t.edits());
    state.ResumeTiming();
    benchmark::DoNotOptimize(t.b->highlighter());
    state.PauseTiming();
    t.e.sync();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_PartHighlighterEdit)->Iterations(30)->Unit(benchmark::kMillisecond);

void BM_PartSync(benchmark::State& state) {
  Typing t;
  for (auto _ : state) {
    state.PauseTiming();
    t.b->Edit(t.edits());
    state.ResumeTiming();
    t.e.sync();
  }
}
BENCHMARK(BM_PartSync)->Iterations(30)->Unit(benchmark::kMillisecond);

// A Go function of 10,000 lines nested 40 deep, the caret at the end of the innermost line.
std::string nestedFunction() {
  std::string s = "package main\n\nfunc f() {\n";
  const int depth = 40;
  for (int d = 1; d < depth; ++d) s += std::string(size_t(d), '\t') + "if x > " + std::to_string(d) + " {\n";
  for (int i = 0; s.size() < 10000 * 30 && i < 10000 - 2 * depth; ++i) {
    s += std::string(depth, '\t') + "y += " + std::to_string(i) + "\n";
  }
  s += std::string(depth, '\t') + "z := y";
  return s;
}

void BM_EnterDeepInsideAFunction(benchmark::State& state) {
  std::string text = nestedFunction();
  std::shared_ptr<Buffer> b = goBuffer(text + "\n}\n");
  Editor e;
  e.init(b, nullptr, {});
  const int64_t at = int64_t(text.size());
  Times times;
  for (auto _ : state) {
    state.PauseTiming();
    e.setSels({e.newSel(at, at)}, 0);
    state.ResumeTiming();
    auto start = clk::now();
    benchmark::DoNotOptimize(newline(e));
    times.add(clk::now() - start);
    state.PauseTiming();
    undo(e, false);
    state.ResumeTiming();
  }
  times.report(state);
}
BENCHMARK(BM_EnterDeepInsideAFunction)->Unit(benchmark::kMicrosecond);

void BM_EnterPeerBufferEdit(benchmark::State& state) {
  std::string text = nestedFunction();
  std::shared_ptr<Buffer> b = goBuffer(text + "\n}\n");
  const int64_t at = int64_t(text.size());
  for (auto _ : state) {
    b->Edit({{at, at, "\n"}});
    state.PauseTiming();
    b->Undo();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_EnterPeerBufferEdit)->Unit(benchmark::kMicrosecond);

// One line of 32 MiB: backspace reads back only as far as it must.
std::shared_ptr<Buffer> oneLine() {
  std::string s = bench::corpus32();
  std::replace(s.begin(), s.end(), '\n', ' ');
  s.back() = 'x';
  return NewBuffer(s);
}

void BM_BackspaceAtTheEndOfALongLine(benchmark::State& state) {
  std::shared_ptr<Buffer> b = oneLine();
  Editor e;
  e.init(b, nullptr, {});
  const int64_t end = e.view.text.Len();
  Times times;
  for (auto _ : state) {
    state.PauseTiming();
    e.setSels({e.newSel(end, end)}, 0);
    state.ResumeTiming();
    auto start = clk::now();
    benchmark::DoNotOptimize(backspace(e));
    times.add(clk::now() - start);
    state.PauseTiming();
    insert(e, "x");
    state.ResumeTiming();
  }
  times.report(state);
}
BENCHMARK(BM_BackspaceAtTheEndOfALongLine)->Unit(benchmark::kMicrosecond);

void BM_BackspacePeerBufferEdit(benchmark::State& state) {
  std::shared_ptr<Buffer> b = oneLine();
  const int64_t end = b->Len();
  for (auto _ : state) {
    b->Edit({{end - 1, end, ""}});
    state.PauseTiming();
    b->Edit({{end - 1, end - 1, "x"}});
    state.ResumeTiming();
  }
}
BENCHMARK(BM_BackspacePeerBufferEdit)->Unit(benchmark::kMicrosecond);

// Undo of one typing step of 60 keystrokes at the 10,000 carets, the editor's sync
// included: 60 recorded groups replayed, and a line diff of the whole text where the change
// log no longer reaches the editor's version.
void BM_UndoSixtyKeystrokesAtTenThousandCarets(benchmark::State& state) {
  std::optional<Typing> t;
  for (auto _ : state) {
    state.PauseTiming();
    t.emplace();
    for (int i = 0; i < 60; ++i) insert(t->e, "x");
    state.ResumeTiming();
    benchmark::DoNotOptimize(undo(t->e, false));
  }
}
BENCHMARK(BM_UndoSixtyKeystrokesAtTenThousandCarets)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
