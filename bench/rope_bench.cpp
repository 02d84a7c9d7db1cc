// The rope against std::string, __gnu_cxx::crope and absl::Cord: real editing traces,
// building, offset conversions and line walks on large texts. Prints the ratios of
// the trace replays at the end.
#include <absl/strings/cord.h>
#include <benchmark/benchmark.h>
#include <zlib.h>
#include <ext/rope>

#include <malloc.h>
#include <algorithm>
#include <cstring>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "base/utf8.h"
#include "rope/batch.h"
#include "rope/rope.h"
#include "base/test_paths.h"

namespace {

using namespace kestrava;
using rope::NodePtr;
using rope::Text;

// Replaces del units at pos with ins; a del of 0 only inserts, an empty ins only deletes. The
// position refers to the text as all earlier patches left it, so a list of patches makes sense
// only when replayed whole and in order.
struct Patch {
  int64_t pos, del;  // code points, or bytes in the converted form
  std::string ins;
};

// runes and bytes run in step: the same index is the same edit. All but the name stays empty when
// the trace could not be loaded, and registerAll then leaves it out.
struct Trace {
  std::string name;
  std::vector<Patch> runes;  // as recorded
  std::vector<Patch> bytes;  // the same edits in byte offsets
  std::string end;
};

// An empty result stands for a file that could not be opened, which loadTrace takes as no trace.
std::string gunzip(const std::string& path) {
  gzFile f = gzopen(path.c_str(), "rb");
  if (!f) return "";
  std::string out;
  char buf[1 << 16];
  for (int n; (n = gzread(f, buf, sizeof buf)) > 0;) out.append(buf, size_t(n));
  gzclose(f);
  return out;
}

// Flattens the transactions into one list of patches, which are replayed from an empty text (a
// null node).
Trace loadTrace(const std::string& name) {
  Trace t{name, {}, {}, {}};
  std::string raw = gunzip(std::string(KESTRAVA_DATA) + "/editing-traces/" + name + ".json.gz");
  if (raw.empty()) return t;
  auto j = nlohmann::json::parse(raw);
  t.end = j["endContent"].get<std::string>();
  for (const auto& txn : j["txns"])
    for (const auto& p : txn["patches"])
      t.runes.push_back({p[0].get<int64_t>(), p[1].get<int64_t>(), p[2].get<std::string>()});
  // Byte offsets come from replaying once in code points.
  NodePtr n;
  for (const Patch& p : t.runes) {
    // Both ends are looked up before the edit goes in, because the patch counts in the text as it
    // stands now. On "éa" the patch {1, 1, ""} gives from 2 and to 3, so it is stored as {2, 1,
    // ""}.
    int64_t from = rope::ByteOfRune(n, p.pos), to = rope::ByteOfRune(n, p.pos + p.del);
    t.bytes.push_back({from, to - from, p.ins});
    n = rope::ReplaceBytes(n, from, to, p.ins);
  }
  return t;
}

// Loaded once, on the first call. The registered benchmarks keep pointers to the elements, so the
// vector has to stay unchanged until the program ends.
const std::vector<Trace>& traces() {
  static const std::vector<Trace> all = [] {
    std::vector<Trace> v;
    for (const char* n : {"automerge-paper", "rustcode", "sveltecomponent", "seph-blog1"})
      v.push_back(loadTrace(n));
    return v;
  }();
  return all;
}

// Called after the timed loop, so the comparison costs the result nothing. A replay that ends in a
// different text is marked as an error, which also keeps its time out of RatioReporter's medians.
void finish(benchmark::State& st, const Trace& t, const std::string& got) {
  if (got != t.end) st.SkipWithError("replay does not match endContent");
  st.counters["edits"] = double(t.runes.size());
}

// Each iteration replays the whole trace from an empty text. The final version is carried out of
// the loop so that flattening it for the check is not timed.
void TraceText(benchmark::State& st, const Trace* t) {
  Text last;
  for (auto _ : st) {
    Text x;
    for (const Patch& p : t->bytes) x = x.Replace(p.pos, p.pos + p.del, p.ins);
    last = x;
  }
  finish(st, *t, last.String());
}

// The same byte patches as TraceText, applied to bare nodes; comparing the two shows what going
// through Text adds.
void TraceReplaceBytes(benchmark::State& st, const Trace* t) {
  NodePtr last;
  for (auto _ : st) {
    NodePtr n;
    for (const Patch& p : t->bytes) n = rope::ReplaceBytes(n, p.pos, p.pos + p.del, p.ins);
    last = n;
  }
  finish(st, *t, Text(last).String());
}

// Takes the patches as recorded, so the cost of finding code point positions is part of the time.
void TraceReplaceRunes(benchmark::State& st, const Trace* t) {
  NodePtr last;
  for (auto _ : st) {
    NodePtr n;
    for (const Patch& p : t->runes) n = rope::Replace(n, p.pos, p.pos + p.del, p.ins);
    last = n;
  }
  finish(st, *t, Text(last).String());
}

// The contiguous baseline: an edit has to move the bytes behind it whenever the length changes.
// The result is moved out, not copied, to keep the check's cost out of the loop.
void TraceString(benchmark::State& st, const Trace* t) {
  std::string last;
  for (auto _ : st) {
    std::string s;
    for (const Patch& p : t->bytes) s.replace(size_t(p.pos), size_t(p.del), p.ins);
    benchmark::DoNotOptimize(s.data());
    last = std::move(s);
  }
  finish(st, *t, last);
}

void TraceCrope(benchmark::State& st, const Trace* t) {
  std::string last;
  for (auto _ : st) {
    __gnu_cxx::crope r;
    for (const Patch& p : t->bytes) {
      // Erasing first leaves the insertion point at pos, so the two calls together equal one
      // replacement; an empty half is skipped.
      if (p.del) r.erase(size_t(p.pos), size_t(p.del));
      if (!p.ins.empty()) r.insert(size_t(p.pos), p.ins.data(), p.ins.size());
    }
    // The rope ends with the iteration, so its text has to be taken here, with the clock stopped.
    st.PauseTiming();
    last.assign(r.begin(), r.end());
    st.ResumeTiming();
  }
  finish(st, *t, last);
}

void TraceCord(benchmark::State& st, const Trace* t) {
  std::string last;
  for (auto _ : st) {
    absl::Cord c;
    for (const Patch& p : t->bytes) {
      size_t pos = size_t(p.pos), del = size_t(p.del);
      // The edit is put together from the part before, the new text and the part after. With 10
      // bytes, pos 4 and del 2, that is Subcord(0, 4), ins and Subcord(6, 4).
      absl::Cord out = c.Subcord(0, pos);
      out.Append(p.ins);
      out.Append(c.Subcord(pos + del, c.size() - pos - del));
      c = std::move(out);
    }
    st.PauseTiming();
    last = std::string(c);
    st.ResumeTiming();
  }
  finish(st, *t, last);
}

// ---- large texts ----

constexpr size_t Big = 32u << 20;

// The fixed seed gives the same text on every run. Lines have 0 to 89 characters; in the cjk text
// about four in five are wide, and one in 40 of those is an emoji that takes two UTF-16 units, so
// byte and UTF-16 offsets drift apart.
std::string makeText(bool cjk) {
  std::mt19937 rng(1);
  std::string s;
  s.reserve(Big + 256);
  static const char32_t wide[] = {U'中', U'文', U'字', U'编', U'辑', U'器', U'。', U'，'};
  while (s.size() < Big) {
    int len = int(rng() % 90);
    for (int i = 0; i < len; i++) {
      if (cjk && rng() % 5 != 0) {
        utf8::AppendRune(s, rng() % 40 == 0 ? U'\U0001F600' : wide[rng() % std::size(wide)]);
      } else {
        s.push_back(char(rng() % 7 == 0 ? ' ' : 'a' + rng() % 26));
      }
    }
    s.push_back('\n');
  }
  // The loop ends at or past Big. Cutting to exactly Big bytes lets the line walks report Big as
  // the bytes processed, and the text still ends in a newline.
  s.resize(Big);
  s.back() = '\n';
  return s;
}

// The first call makes both texts, whichever is asked for; callers fetch theirs before the timed
// loop.
const std::string& bigText(bool cjk) {
  static const std::string ascii = makeText(false), wide = makeText(true);
  return cjk ? wide : ascii;
}

const Text& bigRope(bool cjk) {
  static const Text ascii = rope::New(bigText(false)), wide = rope::New(bigText(true));
  return cjk ? wide : ascii;
}

void BuildRope(benchmark::State& st, bool cjk) {
  const std::string& s = bigText(cjk);
  for (auto _ : st) benchmark::DoNotOptimize(rope::Build(s));
  st.SetBytesProcessed(int64_t(st.iterations() * s.size()));
}

// Build into memory the process has not used before, as when a file is first loaded:
// every rope is kept until the run ends, so no iteration reuses another's blocks.
void BuildRopeFresh(benchmark::State& st, bool cjk) {
  const std::string& s = bigText(cjk);
  std::vector<NodePtr> keep;
  for (auto _ : st) keep.push_back(rope::Build(s));
  keep.clear();    // after the timed loop
  malloc_trim(0);  // hand the pages back so that the next run faults them in again
  st.SetBytesProcessed(int64_t(st.iterations() * s.size()));
}

void CopyString(benchmark::State& st, bool cjk) {
  const std::string& s = bigText(cjk);
  for (auto _ : st) {
    std::string c = s;
    benchmark::DoNotOptimize(c.data());
  }
  st.SetBytesProcessed(int64_t(st.iterations() * s.size()));
}

// A copy into memory that is already mapped: what copying costs without page faults.
void CopyWarm(benchmark::State& st, bool cjk) {
  const std::string& s = bigText(cjk);
  // Filling the string touches all its pages before the timing starts.
  std::string c(s.size(), '\0');
  for (auto _ : st) {
    std::memcpy(c.data(), s.data(), s.size());
    benchmark::DoNotOptimize(c.data());
  }
  st.SetBytesProcessed(int64_t(st.iterations() * s.size()));
}

// Random one-character edits, alternately inserting and deleting.
void EditRope(benchmark::State& st) {
  Text t = bigRope(false);
  std::mt19937_64 rng(3);
  bool ins = true;
  for (auto _ : st) {
    // Drawn below the current length, so at + 1 is still within the text when deleting. The length
    // only swings between 32 MiB and one byte more.
    int64_t at = int64_t(rng() % uint64_t(t.Len()));
    t = ins ? t.Replace(at, at, "x") : t.Replace(at, at + 1, "");
    ins = !ins;
  }
}

// One character typed and deleted again at `carets` line starts of the 32 MiB text, as
// at that many carets: all at once, and splice by splice as ReplaceBytes (each shifted
// by the ones before it). Every keystroke frees the version two before it.
struct CaretKeys {
  // Offsets in each list refer to the text before any splice of that list: type to the plain text,
  // erase to the text with every x in place.
  std::vector<rope::Splice> type, erase;
};

CaretKeys caretKeys(const Text& t, int64_t carets) {
  CaretKeys k;
  for (int64_t i = 0; i < carets; i++) {
    // Spreads the carets evenly over the lines. For line starts 0, 50 and 120, type inserts at 0,
    // 50 and 120, and erase removes 0-1, 51-52 and 122-123.
    int64_t at = t.LineStart(i * (t.LineCount() - 1) / carets);
    // With more carets than lines, neighbours land on the same line. Starts never go down, so
    // comparing with the last one is enough to keep them distinct.
    if (!k.type.empty() && k.type.back().From == at) continue;
    int64_t shifted = at + int64_t(k.type.size());
    k.type.push_back({at, at, "x"});
    k.erase.push_back({shifted, shifted + 1, ""});
  }
  return k;
}

void CaretsBatch(benchmark::State& st) {
  CaretKeys keys = caretKeys(bigRope(false), st.range(0));
  NodePtr n = bigRope(false).Root(), prev;
  bool typed = false;
  for (auto _ : st) {
    // One iteration is one keystroke at all carets. The new version is built from n before the
    // exchange, and the assignment to prev then releases the oldest version inside the timing.
    prev = std::exchange(n, rope::ReplaceBatch(n, typed ? keys.erase : keys.type));
    typed = !typed;
  }
}

void CaretsSequential(benchmark::State& st) {
  CaretKeys keys = caretKeys(bigRope(false), st.range(0));
  NodePtr n = bigRope(false).Root(), prev;
  bool typed = false;
  for (auto _ : st) {
    NodePtr m = n;
    int64_t shift = 0;
    for (const rope::Splice& s : typed ? keys.erase : keys.type) {
      // The shift turns offsets of the original text into offsets of m. Typing at 0, 50 and 120
      // inserts at 0, 51 and 122; erasing 51-52 after one removal becomes 50-51.
      m = rope::ReplaceBytes(m, s.From + shift, s.To + shift, s.Text);
      shift += int64_t(s.Text.size()) - (s.To - s.From);
    }
    prev = std::exchange(n, std::move(m));
    typed = !typed;
  }
}

// Same seed and same lengths as EditRope, so both make the same edits at the same places.
void EditString(benchmark::State& st) {
  std::string s = bigText(false);
  std::mt19937_64 rng(3);
  bool ins = true;
  for (auto _ : st) {
    size_t at = size_t(rng() % s.size());
    if (ins)
      s.insert(at, 1, 'x');
    else
      s.erase(at, 1);
    ins = !ins;
    benchmark::DoNotOptimize(s.data());
  }
}

// Calls f with values from 0 to range - 1; range must be above zero. They are drawn beforehand to
// keep the generator out of the timing, and the mask works because 4096 is a power of two: call
// 4096 starts again at index 0.
template <typename F>
void atRandom(benchmark::State& st, int64_t range, F f) {
  std::mt19937_64 rng(5);
  std::vector<int64_t> at(4096);
  for (auto& a : at) a = int64_t(rng() % uint64_t(range));
  size_t i = 0;
  for (auto _ : st) benchmark::DoNotOptimize(f(at[i++ & 4095]));
}

void LineStartBig(benchmark::State& st, bool cjk) {
  const Text& t = bigRope(cjk);
  atRandom(st, t.LineCount(), [&](int64_t k) { return t.LineStart(k); });
}
void LineOfBig(benchmark::State& st, bool cjk) {
  const Text& t = bigRope(cjk);
  atRandom(st, t.Len(), [&](int64_t i) { return t.LineOf(i); });
}
// The offsets are arbitrary bytes, so in the cjk text many fall inside a character.
void UTF16Big(benchmark::State& st, bool cjk) {
  const Text& t = bigRope(cjk);
  atRandom(st, t.Len(), [&](int64_t i) { return t.UTF16(i); });
}
void FromUTF16Big(benchmark::State& st, bool cjk) {
  const Text& t = bigRope(cjk);
  // The range is the text's length in UTF-16 units, not bytes: the cjk text has far fewer units
  // than bytes, and Len() would send most lookups past the end.
  atRandom(st, rope::Sum(t.Root()).Units, [&](int64_t u) { return t.FromUTF16(u); });
}

void EachLineRope(benchmark::State& st) {
  const Text& t = bigRope(false);
  for (auto _ : st) {
    int64_t total = 0;
    t.EachLine(0, t.LineCount(), [&](int64_t, int64_t, std::string_view line) {
      total += int64_t(line.size());
      return true;
    });
    benchmark::DoNotOptimize(total);
  }
  st.SetBytesProcessed(int64_t(st.iterations() * Big));
}

// The lower bound for EachLineRope: the same sum of line lengths over contiguous memory.
void EachLineMemchr(benchmark::State& st) {
  const std::string& s = bigText(false);
  for (auto _ : st) {
    int64_t total = 0;
    const char* p = s.data();
    const char* end = p + s.size();
    while (p < end) {
      const char* nl = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
      if (!nl) nl = end;
      total += nl - p;
      p = nl + 1;
    }
    benchmark::DoNotOptimize(total);
  }
  st.SetBytesProcessed(int64_t(st.iterations() * Big));
}

// Keeps each run's time so that the median trace times and their ratios can be
// printed after the table (run with --benchmark_repetitions for medians).
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // With repetitions the library also reports aggregates such as mean and median; only real runs
    // count as samples. Times come in each benchmark's own unit, which is milliseconds for all the
    // traces.
    for (const Run& r : runs)
      if (!r.error_occurred && r.run_type == Run::RT_Iteration)
        times_[r.run_name.function_name].push_back(r.GetAdjustedRealTime());
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf(
        "\nTrace replays (median ms; ratio = peer time / Text::Replace time, above 1 means the rope is "
        "faster)\n");
    std::printf("%-18s %10s %10s %10s %10s %10s %10s  %8s %8s %8s\n", "trace", "Text", "ReplBytes", "Replace",
                "string", "crope", "Cord", "string", "crope", "Cord");
    for (const Trace& t : traces()) {
      auto get = [&](const char* kind) {
        // The key has to match the name built in registerAll, kind strings included. A kind that
        // was filtered out or failed yields 0.
        auto it = times_.find("Trace/" + t.name + "/" + kind);
        if (it == times_.end()) return 0.0;
        std::vector<double> v = it->second;
        std::sort(v.begin(), v.end());
        // For an even count this is the upper of the two middle values: of four samples, the
        // third.
        return v[v.size() / 2];
      };
      double text = get("Text::Replace");
      // Text::Replace is the divisor of every ratio, so a trace without it gets no row. At 10 ms
      // for it and 25 ms for std::string the ratio is 2.50.
      if (text == 0) continue;
      double s = get("std::string"), c = get("crope"), d = get("absl::Cord");
      std::printf("%-18s %10.2f %10.2f %10.2f %10.2f %10.2f %10.2f  %8.2f %8.2f %8.2f\n", t.name.c_str(),
                  text, get("ReplaceBytes"), get("Replace(runes)"), s, c, d, s / text, c / text, d / text);
    }
  }

 private:
  std::map<std::string, std::vector<double>> times_;
};

void registerAll() {
  for (const Trace& t : traces()) {
    if (t.end.empty() && t.bytes.empty()) continue;
    auto reg = [&](const char* kind, void (*f)(benchmark::State&, const Trace*)) {
      benchmark::RegisterBenchmark(("Trace/" + t.name + "/" + kind).c_str(), f, &t)
          ->Unit(benchmark::kMillisecond);
    };
    reg("Text::Replace", TraceText);
    reg("ReplaceBytes", TraceReplaceBytes);
    reg("Replace(runes)", TraceReplaceRunes);
    reg("std::string", TraceString);
    reg("crope", TraceCrope);
    reg("absl::Cord", TraceCord);
  }
  for (bool cjk : {false, true}) {
    std::string k = cjk ? "cjk" : "ascii";
    benchmark::RegisterBenchmark(("Build32MiB/" + k + "/rope").c_str(), BuildRope, cjk)
        ->Unit(benchmark::kMillisecond);
    // Every rope lives until the run ends, so the fixed count also bounds the memory: eight ropes
    // hold 256 MiB of text.
    benchmark::RegisterBenchmark(("Build32MiB/" + k + "/rope-fresh").c_str(), BuildRopeFresh, cjk)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(8);
    benchmark::RegisterBenchmark(("Build32MiB/" + k + "/copy").c_str(), CopyString, cjk)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("Build32MiB/" + k + "/memcpy").c_str(), CopyWarm, cjk)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark("Edit32MiB/rope", EditRope);
  // The count is passed as the argument too, where the benchmark reads it with st.range(0).
  for (int64_t carets : {100, 10000}) {
    std::string k = std::to_string(carets);
    benchmark::RegisterBenchmark(("Carets32MiB/" + k + "/ReplaceBatch").c_str(), CaretsBatch)
        ->Arg(carets)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("Carets32MiB/" + k + "/ReplaceBytes").c_str(), CaretsSequential)
        ->Arg(carets)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark("Edit32MiB/std::string", EditString)->Unit(benchmark::kMicrosecond);
  for (bool cjk : {false, true}) {
    std::string k = cjk ? "cjk" : "ascii";
    benchmark::RegisterBenchmark(("LineStart32MiB/" + k).c_str(), LineStartBig, cjk);
    benchmark::RegisterBenchmark(("LineOf32MiB/" + k).c_str(), LineOfBig, cjk);
    benchmark::RegisterBenchmark(("UTF16_32MiB/" + k).c_str(), UTF16Big, cjk);
    benchmark::RegisterBenchmark(("FromUTF16_32MiB/" + k).c_str(), FromUTF16Big, cjk);
  }
  benchmark::RegisterBenchmark("EachLine32MiB/rope", EachLineRope)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("EachLine32MiB/memchr", EachLineMemchr)->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Loads all the traces, whatever the filter; the large texts are made only once a benchmark asks
  // for them.
  registerAll();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
}
