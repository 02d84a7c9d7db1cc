// Keeping a document in step with its language server, side by side with the whole-text way:
// - one keystroke in the middle of a 10 MiB Go document, then lspSync (the connection writes
//   to a server that drops what it reads), against two String() copies and the scans of the
//   whole texts (target: under 5 ms, at least 20x faster);
// - a burst of 20 edits of typing between two frames on the same document (under 5 ms);
// - the per-frame sweep over 50 open documents of 10 KiB and the 10 MiB one after a
//   keystroke in the large one, against syncing the large one alone (the sweep adds under
//   1 ms);
// - applyDiagnostics of 5,000 diagnostics on a 1 MiB file, positions included (under 10 ms);
// - closeAllLSP with Debian's gopls and four servers that ignore shutdown, against closing
//   them one after another (under 5.5 s against about 20 s).
// Google Benchmark prints the load average in its header; load1 is recorded beside each.
#include <benchmark/benchmark.h>

#include <csignal>
#include <filesystem>

#include "app/lang/server_lookup.h"
#include "app/testing/headless_app.h"
#include "app/testing/test_files.h"
#include "bench/corpus.h"
#include "bench/load.h"
#include "lsp/client.h"
#include "lsp/diff_change.h"
#include "lsp/uri.h"
#include "sys/process.h"
#include "base/test_paths.h"

namespace {

using namespace kestrava;
using namespace std::chrono_literals;

const bool sigpipeIgnored = [] {
  std::signal(SIGPIPE, SIG_IGN);
  return true;
}();

const std::string kSink = std::string(KESTRAVA_SOURCE_DIR) + "/bench/testdata/sink_lsp.py";

// A workspace whose Go server is the sink, with one open document of the given text and
// `others` more of `otherSize` bytes each, opened before it.
struct synced {
  app::testing::HeadlessApp h;
  std::shared_ptr<app::Doc> d;
  explicit synced(const std::string& text, int others = 0, size_t otherSize = 0) {
    const std::string root = h.home() + "/w";
    app::testing::writeFile(root + "/go.mod", "module w\n");
    app::testing::writeFile(root + "/big.go", text);
    for (int i = 0; i < others; i++)
      app::testing::writeFile(root + "/s" + std::to_string(i) + ".go", bench::corpus32().substr(size_t(i) * 997, otherSize));
    app::setServerLookup({});  // the test workbench finds no server unless asked to
    h->set.Languages["go"] = {.Command = kSink, .Args = ""};
    h->setRoot(root);
    h.drainUntil([&] { return h->lsps.count("go") > 0; });
    for (int i = 0; i < others; i++) (void)h->loadDoc(root + "/s" + std::to_string(i) + ".go");
    if (auto r = h->loadDoc(root + "/big.go")) d = *r;
  }
  ~synced() { h->closeAllLSP(); }
};

synced& big() {
  static synced s(bench::corpus32().substr(0, 10 * bench::mib));
  return s;
}

void BM_KeystrokeSync(benchmark::State& state) {
  synced& s = big();
  if (!s.d || !s.d->opened) return state.SkipWithError("no server");
  const int64_t mid = s.d->buf->Len() / 2;
  for (auto _ : state) {
    s.d->buf->Edit({{mid, mid, "x"}});
    s.h->lspSync(*s.d);
  }
  recordLoad(state);
}
BENCHMARK(BM_KeystrokeSync)->Unit(benchmark::kMillisecond)->Iterations(200);

// The whole-text way on the same document and connection.
void BM_KeystrokeWholeText(benchmark::State& state) {
  synced& s = big();
  if (!s.d || !s.d->opened) return state.SkipWithError("no server");
  auto client = s.h->lspFor(*s.d);
  const int64_t mid = s.d->buf->Len() / 2;
  editor::Snapshot prev = s.d->buf->Snapshot();
  for (auto _ : state) {
    s.d->buf->Edit({{mid, mid, "x"}});
    editor::Snapshot now = s.d->buf->Snapshot();
    const std::string a = prev.String(), b = now.String();
    lsp::textChange ch = lsp::DiffChange(a, b);
    (void)client->DidChange(s.d->uri, int64_t(now.Version()), {{lsp::Range{ch.Start, ch.End}, ch.Text}});
    prev = std::move(now);
  }
  // The document goes on from the text the server now has.
  s.d->sent = prev.Version();
  s.d->prev = prev;
  recordLoad(state);
}
BENCHMARK(BM_KeystrokeWholeText)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_BurstSync(benchmark::State& state) {
  synced& s = big();
  if (!s.d || !s.d->opened) return state.SkipWithError("no server");
  // Typing: a word and a correction at the caret, then a character two lines further down.
  const int64_t at = s.d->buf->Len() / 2;
  for (auto _ : state) {
    for (int i = 0; i < 16; i++) s.d->buf->Edit({{at + i, at + i, "y"}});
    for (int i = 0; i < 3; i++) s.d->buf->Edit({{at + 15 - i, at + 16 - i, ""}});
    s.d->buf->Edit({{at + 200, at + 200, "z"}});
    s.h->lspSync(*s.d);
  }
  recordLoad(state);
}
BENCHMARK(BM_BurstSync)->Unit(benchmark::kMillisecond)->Iterations(100);

synced& manyOpen() {
  static synced s(bench::corpus32().substr(0, 10 * bench::mib), 50, 10 * 1024);
  return s;
}

// One frame's synchronisation after a keystroke in the large document: the sweep over
// every open tab.
void BM_FrameSweep51Docs(benchmark::State& state) {
  synced& s = manyOpen();
  if (!s.d || !s.d->opened || s.h->docs.size() != 51) return state.SkipWithError("no server");
  const int64_t mid = s.d->buf->Len() / 2;
  for (auto _ : state) {
    s.d->buf->Edit({{mid, mid, "x"}});
    s.h->lspSyncAll();
  }
  if (s.d->sent != s.d->buf->Version()) return state.SkipWithError("the sweep did not send the keystroke");
  recordLoad(state);
}
BENCHMARK(BM_FrameSweep51Docs)->Unit(benchmark::kMillisecond)->Iterations(200);

// The same keystroke with only the large document synced, as if it were the one tab.
void BM_FrameActiveOnly51Docs(benchmark::State& state) {
  synced& s = manyOpen();
  if (!s.d || !s.d->opened || s.h->docs.size() != 51) return state.SkipWithError("no server");
  const int64_t mid = s.d->buf->Len() / 2;
  for (auto _ : state) {
    s.d->buf->Edit({{mid, mid, "x"}});
    s.h->lspSync(*s.d);
  }
  recordLoad(state);
}
BENCHMARK(BM_FrameActiveOnly51Docs)->Unit(benchmark::kMillisecond)->Iterations(200);

// The sweep's own cost on a frame with nothing to send: 51 version comparisons.
void BM_FrameSweepNothingPending(benchmark::State& state) {
  synced& s = manyOpen();
  if (!s.d || !s.d->opened || s.h->docs.size() != 51) return state.SkipWithError("no server");
  s.h->lspSyncAll();
  for (auto _ : state) s.h->lspSyncAll();
  recordLoad(state);
}
BENCHMARK(BM_FrameSweepNothingPending)->Unit(benchmark::kMicrosecond);

void BM_ApplyDiagnostics5000(benchmark::State& state) {
  static synced s(bench::corpus32().substr(0, bench::mib));
  if (!s.d) return state.SkipWithError("no document");
  const int64_t lines = s.d->buf->LineCount();
  std::vector<lsp::Diagnostic> list;
  for (int i = 0; i < 5000; i++) {
    const int64_t line = i * (lines - 1) / 5000;
    list.push_back({.Range = {{line, 1}, {line, 4}}, .Severity = 1 + i % 4, .Source = "b", .Message = "m", .Data = ""});
  }
  for (auto _ : state) s.h->applyDiagnostics(s.d->uri, 0, list);
  recordLoad(state);
}
BENCHMARK(BM_ApplyDiagnostics5000)->Unit(benchmark::kMillisecond)->Iterations(50);

// Debian's gopls and four scripted servers that never answer shutdown.
std::vector<std::shared_ptr<lsp::Client>> fiveServers(benchmark::State& state, const std::string& root) {
  std::vector<std::shared_ptr<lsp::Client>> out;
  for (int i = 0; i < 5; i++) {
    lsp::Options o;
    o.Root = root;
    if (i > 0) o.Command = std::string(KESTRAVA_SOURCE_DIR) + "/src/lsp/testdata/ignore_shutdown.py";
    auto c = lsp::Client::Start(lsp::Context::WithTimeout(60s), o);
    if (!c) {
      state.SkipWithError(c.error().Text().c_str());
      return {};
    }
    out.push_back(std::move(*c));
  }
  return out;
}

void BM_CloseAllLSP(benchmark::State& state) {
  app::testing::HeadlessApp h;
  const std::string root = h.home() + "/w";
  app::testing::writeFile(root + "/go.mod", "module w\n\ngo 1.19\n");
  for (auto _ : state) {
    state.PauseTiming();
    auto servers = fiveServers(state, root);
    if (servers.empty()) return;
    for (size_t i = 0; i < servers.size(); i++) h->lsps["s" + std::to_string(i)] = servers[i];
    servers.clear();
    state.ResumeTiming();
    h->closeAllLSP();
  }
  recordLoad(state);
}
BENCHMARK(BM_CloseAllLSP)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_CloseOneAfterAnother(benchmark::State& state) {
  app::testing::HeadlessApp h;
  const std::string root = h.home() + "/w";
  app::testing::writeFile(root + "/go.mod", "module w\n\ngo 1.19\n");
  for (auto _ : state) {
    state.PauseTiming();
    auto servers = fiveServers(state, root);
    if (servers.empty()) return;
    state.ResumeTiming();
    for (auto& c : servers) c->Close();
  }
  recordLoad(state);
}
BENCHMARK(BM_CloseOneAfterAnother)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
