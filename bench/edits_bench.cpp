// References, workspace edits and code actions, each figure beside its peer in the same run:
// - the palette rows of 2,000 references into one 5 MiB Go file, previews included, beside
//   reading that file once and splitting it into lines (target: under 30 ms and at most 2×);
// - applyWorkspaceEdits of a rename touching 50 open documents with 20 edits each, beside
//   the same edits made straight on the 50 buffers, and the session write it ends with alone
//   (target: under 20 ms);
// - with Debian's gopls: "Fill T" from applyAction to the buffer holding the filled literal,
//   beside gopls's own time for that workspace/executeCommand request, taken on the
//   connection by a relay (bench/lsp_relay.cpp) from the request frame written to the
//   response frame read (target: at most gopls's time plus 16 ms). gopls answers the command
//   only after the workbench has answered its edit request, so its time includes that.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <optional>
#include <thread>

#include "app/lang/rename.h"
#include "app/lang/server_lookup.h"
#include "app/testing/headless_app.h"
#include "app/testing/test_files.h"
#include "base/format.h"
#include "base/test_paths.h"
#include "editor/document/buffer.h"
#include "load.h"
#include "lsp/uri.h"
#include "sys/files.h"
#include "sys/process.h"

namespace {

using namespace kestrava;
using Clock = std::chrono::steady_clock;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double cpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Times each round of fn (wall and process CPU) and reports the medians.
template <class Fn>
void timed(benchmark::State& state, Fn fn) {
  std::vector<double> wall, cpu;
  for (auto _ : state) {
    const double c0 = cpuMs();
    const auto t0 = Clock::now();
    fn();
    wall.push_back(ms(Clock::now() - t0));
    cpu.push_back(cpuMs() - c0);
    state.SetIterationTime(wall.back() / 1e3);
  }
  state.counters["wall_p50_ms"] = median(wall);
  state.counters["wall_max_ms"] = *std::max_element(wall.begin(), wall.end());
  state.counters["cpu_p50_ms"] = median(cpu);
  recordLoad(state);
}

// ---- reference rows ----

struct bigFile {
  std::string dir, path;
  std::vector<lsp::Location> locs;
  bigFile() {
    static app::testing::HeadlessApp* h = new app::testing::HeadlessApp;
    dir = h->home() + "/refs";
    path = dir + "/big.go";
    std::string text = "package big\n\n";
    int64_t lines = 2;
    while (text.size() < (5u << 20)) {
      text += Sprintf("\tresult%06d := compute(input%06d, \"值 %d\") // keep the line long enough to preview\n",
                      lines, lines, lines);
      lines++;
    }
    app::testing::writeFile(path, text);
    const std::string uri = lsp::PathToURI(path);
    for (int64_t i = 0; i < 2000; i++) locs.push_back({uri, {{2 + i * (lines - 3) / 2000, 1}, {2 + i * (lines - 3) / 2000, 7}}});
  }
  static bigFile& get() {
    static bigFile* f = new bigFile;
    return *f;
  }
};

void BM_ReferenceRows(benchmark::State& state) {
  bigFile& f = bigFile::get();
  // Once untimed: the first use of the Unicode tables loads ICU's data, which the program
  // has done long before its first references answer.
  size_t rows = app::referenceRows(f.locs, f.dir).size();
  timed(state, [&] { rows = app::referenceRows(f.locs, f.dir).size(); });
  state.counters["rows"] = double(rows);
}
BENCHMARK(BM_ReferenceRows)->Iterations(30)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ReadAndSplitPeer(benchmark::State& state) {
  bigFile& f = bigFile::get();
  size_t lines = 0;
  timed(state, [&] {
    std::string text = sys::ReadFile(f.path).value_or("");
    std::vector<std::string_view> split;
    const char* p = text.data();
    const char* end = p + text.size();
    for (;;) {
      const char* nl = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
      split.emplace_back(p, size_t((nl ? nl : end) - p));
      if (!nl) break;
      p = nl + 1;
    }
    lines = split.size();
    benchmark::DoNotOptimize(split.data());
  });
  state.counters["lines"] = double(lines);
}
BENCHMARK(BM_ReadAndSplitPeer)->Iterations(30)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- a rename over 50 open documents ----

constexpr int kDocs = 50, kEditsPerDoc = 20;

// Each document uses the name 20 times, one use per line; the rename turns "Alpha" into
// "Gamma" and back, the same length, so every round edits the same places.
struct renameSet {
  app::testing::HeadlessApp h;
  std::vector<std::shared_ptr<app::Doc>> docs;
  app::workspaceEdits forth, back;
  renameSet() {
    const std::string root = h.home() + "/ws";
    app::testing::writeFile(root + "/go.mod", "module example.com/ws\n");
    h->setRoot(root);
    h.settle();
    for (int i = 0; i < kDocs; i++) {
      std::string text = "package ws\n\n";
      for (int k = 0; k < kEditsPerDoc; k++) text += Sprintf("var v%d_%d = Alpha(%d)\n", i, k, k);
      const std::string path = Sprintf("%s/f%02d.go", root, i);
      app::testing::writeFile(path, text);
      docs.push_back(*h->loadDoc(path));
      for (int k = 0; k < kEditsPerDoc; k++) {
        const std::string line = docs.back()->buf->Line(2 + k);
        const int64_t at = int64_t(line.find("Alpha"));
        const lsp::Range r{{2 + k, at}, {2 + k, at + 5}};
        forth[docs.back()->uri].edits.push_back({r, "Gamma"});
        back[docs.back()->uri].edits.push_back({r, "Alpha"});
      }
    }
  }
};

void BM_ApplyRenameTo50Docs(benchmark::State& state) {
  renameSet s;
  bool there = false;
  int64_t updated = 0;
  timed(state, [&] {
    updated = s.h->applyWorkspaceEdits(there ? s.back : s.forth).updated;
    there = !there;
  });
  state.counters["updated"] = double(updated);
}
BENCHMARK(BM_ApplyRenameTo50Docs)->Iterations(40)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_BareBufferEditsPeer(benchmark::State& state) {
  renameSet s;
  // The same replacements in byte offsets, made on each buffer as one transaction.
  std::vector<std::vector<editor::Edit>> forth, back;
  for (const auto& d : s.docs) {
    auto& f = forth.emplace_back();
    auto& b = back.emplace_back();
    for (int k = kEditsPerDoc - 1; k >= 0; k--) {
      const int64_t start = d->buf->Offset({2 + k, int64_t(d->buf->Line(2 + k).find("Alpha"))});
      f.push_back({start, start + 5, "Gamma"});
      b.push_back({start, start + 5, "Alpha"});
    }
  }
  bool there = false;
  timed(state, [&] {
    for (size_t i = 0; i < s.docs.size(); i++) {
      auto& buf = *s.docs[i]->buf;
      const auto& list = there ? back[i] : forth[i];
      buf.Transact([&] {
        for (const editor::Edit& e : list) buf.Edit({e});
      });
    }
    there = !there;
  });
}
BENCHMARK(BM_BareBufferEditsPeer)->Iterations(40)->UseManualTime()->Unit(benchmark::kMillisecond);

// The session write that ends every workspace edit (an atomic, synced file write), alone.
void BM_SaveSessionShare(benchmark::State& state) {
  renameSet s;
  timed(state, [&] { s.h->saveSession(); });
}
BENCHMARK(BM_SaveSessionShare)->Iterations(40)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- Fill T with gopls ----

// The relay's times of the executeCommand answers, in order.
std::vector<double> answerMs(const std::string& log) {
  std::ifstream in(log);
  std::vector<double> out;
  long id = 0;
  long long a = 0, b = 0;
  while (in >> id >> a >> b) out.push_back(double(b - a) / 1e6);
  return out;
}

const char kMain[] = "package main\n\ntype T struct {\n\tA int\n\tB string\n}\n\nfunc main() {\n\tt := T{}\n\t_ = t\n}\n";

void BM_GoplsFillStruct(benchmark::State& state) {
  if (!sys::LookPath("gopls")) {
    state.SkipWithError("gopls is not on PATH");
    return;
  }
  app::testing::HeadlessApp h;
  const std::string scratch = h.home();
  setenv("HOME", (scratch + "/home").c_str(), 1);
  setenv("GOPATH", (scratch + "/gopath").c_str(), 1);
  setenv("GOCACHE", (scratch + "/gocache").c_str(), 1);
  setenv("GOPROXY", "off", 1);
  setenv("GOFLAGS", "-mod=mod", 1);
  setenv("GOTOOLCHAIN", "local", 1);
  setenv("KESTRAVA_RELAY_METHOD", "workspace/executeCommand", 1);
  app::setServerLookup({});
  const std::string root = scratch + "/w";
  app::testing::writeFile(root + "/go.mod", "module example.com/w\n\ngo 1.19\n");
  app::testing::writeFile(root + "/main.go", kMain);
  const std::string relayLog = scratch + "/relay.log";
  const std::string gopls = *sys::LookPath("gopls");
  for (settings::settings* s : {&h->set, &h->applied}) s->Languages["go"] = {false, KESTRAVA_LSP_RELAY, relayLog + " " + gopls};
  h->setRoot(root);
  auto until = [&](const std::function<bool()>& done) {
    for (int i = 0; i < 6; i++)
      if (h.drainUntil(done)) return true;
    return false;
  };
  if (!until([&] { return h->lsps.count("go") > 0; })) {
    state.SkipWithError("gopls did not start");
    return;
  }
  auto d = *h->loadDoc(root + "/main.go");
  // Asks until gopls, done type-checking, offers the fix; its index, or -1.
  auto fillIndex = [&]() -> int64_t {
    for (int tries = 0; tries < 100; tries++) {
      h->pal = {};
      d->st.GoTo({8, 8});
      h->CodeActions();
      h.settle();
      for (const app::paletteItem& it : h->pal.items)
        if (it.Label == "Fill T") return it.Idx;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return -1;
  };
  std::vector<double> e2e, server, cpu;
  auto round = [&]() -> bool {
    const int64_t fill = fillIndex();
    if (fill < 0) return false;
    const double c0 = cpuMs();
    const auto t0 = Clock::now();
    h->applyAction(fill);
    const auto limit = t0 + std::chrono::seconds(20);
    while (d->buf->String().find("B: \"\"") == std::string::npos) {
      if (Clock::now() > limit) return false;
      if (h.window().drain() == 0) std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    e2e.push_back(ms(Clock::now() - t0));
    cpu.push_back(cpuMs() - c0);
    h.settle();  // the command's answer, then the worker's redraw
    const auto answers = answerMs(relayLog);
    if (answers.empty()) return false;
    server.push_back(answers.back());
    // Synced after each change, as the editor's frames do, so gopls knows every version.
    h->lspSync(*d);
    d->buf->Set(kMain);
    h->lspSync(*d);
    return true;
  };
  if (!round()) {  // the warm-up
    state.SkipWithError("no Fill T");
    return;
  }
  e2e.clear();
  server.clear();
  cpu.clear();
  for (auto _ : state) {
    if (!round()) {
      state.SkipWithError("no Fill T");
      return;
    }
    state.SetIterationTime(e2e.back() / 1e3);
  }
  state.counters["e2e_p50_ms"] = median(e2e);
  state.counters["gopls_p50_ms"] = median(server);
  state.counters["added_p50_ms"] = median(e2e) - median(server);
  state.counters["cpu_p50_ms"] = median(cpu);
  recordLoad(state);
  h->closeAllLSP();
  h.settle();
}
BENCHMARK(BM_GoplsFillStruct)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
