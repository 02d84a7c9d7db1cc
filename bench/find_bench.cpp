// Find and replace on the 32 MiB Go corpus: find-all of a common word (matching case,
// ignoring ASCII case, and as the expression \bword\b), each beside a plain RE2 scan of the
// same text that stops at the same number of matches; the re-search after a one-line edit;
// Replace All of 100,000 matches with its undo, beside building the replaced text in a string.
#include <re2/re2.h>

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "base/regex.h"
#include "bench/corpus.h"
#include "editor/core/editor.h"
#include "editor/core/find.h"
#include "editor/core/typing.h"

namespace {

using namespace kestrava;
using namespace kestrava::editor;

constexpr const char* word = "return";

struct Setup {
  std::shared_ptr<Buffer> b;
  Editor e;
  explicit Setup(const std::string& text) : b(NewBuffer(text)) {
    e.init(b, nullptr, {});
    e.viewH = 800;
  }
};

Setup& corpusEditor() {
  static Setup s(bench::corpus32());
  return s;
}

enum Mode { MatchCase = 0, IgnoreCase = 1, WordRegex = 2 };

void configure(finder& f, Mode m) {
  f.caseSens = m != IgnoreCase;
  f.regex = m == WordRegex;
  f.wholeWord = false;
  f.query = m == WordRegex ? std::string("\\b") + word + "\\b" : word;
}

// A search from scratch on an unchanged text: what typing in the query costs per keystroke.
void BM_FindAll(benchmark::State& state) {
  Setup& s = corpusEditor();
  finder& f = s.e.find;
  configure(f, Mode(state.range(0)));
  search(f, s.e);
  for (auto _ : state) {
    f.stale = true;
    search(f, s.e);
    benchmark::DoNotOptimize(f.matches.data());
  }
  state.counters["matches"] = double(f.matches.size());
}
BENCHMARK(BM_FindAll)->Arg(MatchCase)->Arg(IgnoreCase)->Arg(WordRegex)->Unit(benchmark::kMillisecond);

// The peer: RE2 over the same text, as many matches as the finder stores.
void BM_RE2Scan(benchmark::State& state) {
  Setup& s = corpusEditor();
  finder& f = s.e.find;
  configure(f, Mode(state.range(0)));
  f.stale = true;
  search(f, s.e);
  const size_t want = f.matches.size();
  const std::string& text = bench::corpus32();
  std::string pattern = state.range(0) == WordRegex ? std::string("(?m)\\b") + word + "\\b" : QuoteMeta(word);
  RE2::Options o;
  o.set_case_sensitive(state.range(0) != IgnoreCase);
  RE2 re(pattern, o);
  size_t found = 0;
  for (auto _ : state) {
    re2::StringPiece m;
    size_t pos = 0;
    found = 0;
    while (found < want && re.Match(text, pos, text.size(), RE2::UNANCHORED, &m, 1)) {
      pos = size_t(m.data() - text.data() + int64_t(m.size()));
      ++found;
    }
    benchmark::DoNotOptimize(found);
  }
  state.counters["matches"] = double(found);
}
BENCHMARK(BM_RE2Scan)->Arg(MatchCase)->Arg(IgnoreCase)->Arg(WordRegex)->Unit(benchmark::kMillisecond);

// One character typed into a line and taken out again, each followed by the sync and the
// search that the open bar does per frame.
void BM_ResearchAfterEdit(benchmark::State& state) {
  Setup s(bench::corpus32());
  finder& f = s.e.find;
  f.open = true;
  f.caseSens = state.range(0) == MatchCase;
  f.query = word;
  search(f, s.e);
  const int64_t at = s.e.view.text.LineStart(s.e.view.text.LineCount() / 2) + 1;
  bool typed = false;
  for (auto _ : state) {
    if (typed) {
      s.b->Edit({{at, at + 1, ""}});
    } else {
      s.b->Edit({{at, at, "r"}});
    }
    typed = !typed;
    s.e.sync();
    search(f, s.e);
    benchmark::DoNotOptimize(f.matches.data());
  }
  if (f.stale) state.SkipWithError("the edit was not patched");
  state.counters["matches"] = double(f.matches.size());
}
BENCHMARK(BM_ResearchAfterEdit)->Arg(MatchCase)->Arg(IgnoreCase)->Unit(benchmark::kMicrosecond);

// The corpus cut after its 100,000th "int".
const std::string& hundredThousand() {
  static const std::string text = [] {
    const std::string& c = bench::corpus32();
    size_t pos = 0;
    for (int n = 0; n < 100000; ++n) pos = c.find("int", pos) + 3;
    return c.substr(0, pos);
  }();
  return text;
}

void BM_ReplaceAllWithUndo(benchmark::State& state) {
  Setup s(hundredThousand());
  finder& f = s.e.find;
  f.caseSens = true;
  f.query = "int";
  f.replace = "int64";
  for (auto _ : state) {
    if (!replaceAll(f, s.e) || !undo(s.e, false)) state.SkipWithError("replace all or undo failed");
  }
  state.counters["matches"] = double(f.matches.size());
}
BENCHMARK(BM_ReplaceAllWithUndo)->Unit(benchmark::kMillisecond);

// The peer: the replaced text built in one string.
void BM_ReplaceInString(benchmark::State& state) {
  const std::string& text = hundredThousand();
  for (auto _ : state) {
    std::string out;
    out.reserve(text.size() + 200000);
    size_t last = 0;
    for (size_t p; (p = text.find("int", last)) != std::string::npos; last = p + 3) {
      out.append(text, last, p - last);
      out += "int64";
    }
    out.append(text, last);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_ReplaceInString)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
