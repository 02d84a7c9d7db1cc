// The protocol layer beside the plain parse it builds on: one 5 MB completion answer from
// frame bytes to items beside nlohmann's parse of the same bytes; 50,000 small diagnostic
// notifications read, decoded and dispatched beside the same frame loop parsing with
// nlohmann; 5,000 position conversions on a 1 MiB Go text with the line index (built inside
// the loop) beside the reference rescanning conversion. Google Benchmark prints CPU time
// beside wall time and the load average in its header.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <random>
#include <string>

#include "base/format.h"
#include "lsp/message.h"
#include "lsp/positions.h"
#include "lsp/protocol.h"
#include "lsp/rpc.h"

namespace {

using namespace kestrava;
using namespace kestrava::lsp;

// Content-Length counts the body's bytes, not its characters, so size() is the right measure for
// non-ASCII text too. The body "{}" becomes "Content-Length: 2", a blank line, then the two bytes.
std::string frame(std::string_view body) {
  return Sprintf("Content-Length: %d\r\n\r\n", int64_t(body.size())) + std::string(body);
}

// A completion answer of 20,000 items with documentation and text edits (about 5 MB).
const std::string& completionFrame() {
  // Built on the first call and kept until the program ends. Both completion benchmarks call this
  // before their loops, so building the text is not timed, and views into it stay valid.
  static const std::string f = [] {
    std::string items;
    for (int i = 0; i < 20000; ++i) {
      // The comma goes before every item but the first, because JSON allows none after the last.
      if (i) items += ',';
      items += Sprintf(
          R"j({"label":"Identifier%d","kind":%d,"detail":"func(ctx context.Context, n int) (string, error)",)j"
          R"j("documentation":{"kind":"markdown","value":"Identifier%d returns the name of item %d.\n\n)j"
          R"j(It is safe for concurrent use; see the package documentation for details \u2014 %d."},)j"
          R"j("sortText":"%05d","filterText":"Identifier%d","insertTextFormat":2,)j"
          R"j("textEdit":{"range":{"start":{"line":120,"character":8},"end":{"line":120,"character":12}},)j"
          R"j("newText":"Identifier%d(${1:ctx}, ${2:n})"}})j",
          int64_t(i), int64_t(i % 25 + 1), int64_t(i), int64_t(i), int64_t(i), int64_t(i), int64_t(i), int64_t(i));
    }
    return frame(R"({"jsonrpc":"2.0","id":7,"result":{"isIncomplete":true,"items":[)" + items + "]}}");
  }();
  return f;
}

void BM_CompletionDecode(benchmark::State& state) {
  const std::string& f = completionFrame();
  for (auto _ : state) {
    auto in = BytesReader(f);
    bufReader br(*in);
    auto body = readFrame(br);
    auto m = decodeMessage(*body);
    auto list = Decode<CompletionList>(m->Result);
    // The count must match the loop in completionFrame(), so an answer that decodes only in part
    // is reported as an error instead of as a fast time.
    if (!list || list->Items.size() != 20000) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(list);
  }
  // The header bytes are counted here and in the nlohmann benchmark alike, which keeps the two
  // byte rates comparable.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.size()));
}
BENCHMARK(BM_CompletionDecode)->Unit(benchmark::kMillisecond);

void BM_CompletionNlohmannParse(benchmark::State& state) {
  const std::string& f = completionFrame();
  // The 4 steps over the blank line's own bytes. In a frame whose body is "{}" the separator
  // starts at offset 17 and the body at 21.
  std::string_view body = std::string_view(f).substr(f.find("\r\n\r\n") + 4);
  for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(body));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.size()));
}
BENCHMARK(BM_CompletionNlohmannParse)->Unit(benchmark::kMillisecond);

const std::string& notificationStream() {
  static const std::string s = [] {
    std::string out;
    for (int i = 0; i < 50000; ++i) {
      // Frames follow each other with nothing between them, so only Content-Length marks where one
      // ends. Notification 41 names f1.go with version 41, and each one carries two diagnostics.
      out += frame(Sprintf(
          R"({"jsonrpc":"2.0","method":"textDocument/publishDiagnostics","params":{"uri":"file:///w/pkg/f%d.go",)"
          R"("version":%d,"diagnostics":[{"range":{"start":{"line":3,"character":1},"end":{"line":3,"character":9}},)"
          R"("severity":1,"source":"compiler","message":"undefined: x"},{"range":{"start":{"line":9,"character":0},)"
          R"("end":{"line":9,"character":4}},"severity":2,"source":"vet","message":"unusedresult"}]}})",
          int64_t(i % 40), int64_t(i)));
    }
    return out;
  }();
  return s;
}

void BM_Notifications(benchmark::State& state) {
  const std::string& s = notificationStream();
  // Counts over all iterations of this run, so the check after the loop has to scale with
  // state.iterations().
  int64_t seen = 0;
  auto onDiagnostics = [&](const PublishDiagnosticsParams& p) { seen += int64_t(p.Diagnostics.size()); };
  for (auto _ : state) {
    auto in = BytesReader(s);
    bufReader br(*in);
    // One reader serves the whole stream, each call continuing where the last stopped, until no
    // frame is left.
    while (auto body = readFrame(br)) {
      auto m = decodeMessage(*body);
      if (m && m->Method == "textDocument/publishDiagnostics") {
        if (auto p = Decode<PublishDiagnosticsParams>(m->Params)) onDiagnostics(*p);
      }
    }
  }
  // 50,000 notifications of two diagnostics make 100,000 per pass. A message that fails to decode
  // is skipped silently in the loop and shows up only here.
  if (seen != int64_t(state.iterations()) * 100000) state.SkipWithError("lost notifications");
  state.SetItemsProcessed(int64_t(state.iterations()) * 50000);
}
BENCHMARK(BM_Notifications)->Unit(benchmark::kMillisecond);

void BM_NotificationsNlohmannParse(benchmark::State& state) {
  const std::string& s = notificationStream();
  for (auto _ : state) {
    auto in = BytesReader(s);
    bufReader br(*in);
    while (auto body = readFrame(br)) benchmark::DoNotOptimize(nlohmann::json::parse(*body));
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 50000);
}
BENCHMARK(BM_NotificationsNlohmannParse)->Unit(benchmark::kMillisecond);

// A 1 MiB Go text with some non-ASCII lines, and 5,000 positions spread over it.
struct positionCase {
  std::string text;
  std::vector<Position> positions;
};

const positionCase& positions() {
  static const positionCase c = [] {
    positionCase c;
    const char* lines[] = {"func handle(w http.ResponseWriter, r *http.Request) {\n",
                           "\tname := r.URL.Query().Get(\"name\") // 名前 😀\n", "\tif err != nil {\n",
                           "\t\treturn fmt.Errorf(\"bad %s: %w\", name, err)\n", "\t}\n", "}\n"};
    // Whole lines are added until the size reaches 1 MiB, so the text ends in a newline and
    // overshoots by less than one line.
    for (size_t i = 0; c.text.size() < (1u << 20); ++i) c.text += lines[i % std::size(lines)];
    // As the last line is terminated too, the newline count equals the number of lines.
    int64_t lineCount = int64_t(std::count(c.text.begin(), c.text.end(), '\n'));
    std::mt19937 rng(5);
    // Both bounds are inclusive, hence lineCount - 1. Columns up to 40 run past the end of short
    // lines such as "}", so both conversions also meet out-of-range columns.
    std::uniform_int_distribution<int64_t> line(0, lineCount - 1), col(0, 40);
    // Braces evaluate left to right, so the line is always drawn before the column; with the fixed
    // seed both benchmarks get the same positions.
    for (int i = 0; i < 5000; ++i) c.positions.push_back({line(rng), col(rng)});
    return c;
  }();
  return c;
}

void BM_PositionsLineIndex(benchmark::State& state) {
  const auto& c = positions();
  for (auto _ : state) {
    lineIndex idx(c.text);
    int64_t sum = 0;
    for (const auto& p : c.positions) sum += idx.Offset(p);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 5000);
}
BENCHMARK(BM_PositionsLineIndex)->Unit(benchmark::kMillisecond);

void BM_PositionsReference(benchmark::State& state) {
  const auto& c = positions();
  for (auto _ : state) {
    int64_t sum = 0;
    for (const auto& p : c.positions) sum += PositionToOffset(c.text, p);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 5000);
}
BENCHMARK(BM_PositionsReference)->Unit(benchmark::kMillisecond);

}  // namespace

// Stands outside the unnamed namespace because it defines main, which must be global to be the
// program's entry point.
BENCHMARK_MAIN();
