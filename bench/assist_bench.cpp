// The workbench's completion on the Qt shaper and painter (offscreen), each figure beside its
// peer in the same run:
// - one frame (view pass, layout, paint) of the editor with the completion list holding 5,000
//   items, beside the same frame with 200 (target: under 2 ms and at most 1.2 times the 200);
// - converting 5,000 gopls-shaped items (snippets, each text twice) with a cold snippet cache,
//   beside the same items with a warm one (target: cold under 5 ms);
// - with Debian's gopls: from the key event of "." after "fmt" to the end of the frame that
//   paints the list, beside gopls's answer time for that very request, taken on the
//   connection by a relay between the workbench and gopls (bench/lsp_relay.cpp): from the
//   request frame written to the response frame read (target: the median at most gopls's
//   plus 16 ms). 20 rounds after a warm-up; the relay's two pipe hops count to the workbench.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <time.h>

#include <cstdio>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "app/lang/completion_view.h"
#include "app/lang/server_lookup.h"
#include "app/testing/headless_app.h"
#include "app/testing/test_files.h"
#include "base/format.h"
#include "base/test_paths.h"
#include "editor/element/element.h"
#include "kit/qt/offscreen.h"
#include "kit/window.h"
#include "load.h"
#include "lsp/client.h"
#include "lsp/diff_change.h"

namespace {

using namespace kestrava;
using Clock = std::chrono::steady_clock;

struct Qt {
  kit::qt::OffscreenApp app;
  std::unique_ptr<kit::Shaper> shaper = kit::qt::MakeQtShaper();
  static Qt& get() {
    static Qt* q = new Qt;
    return *q;
  }
};

constexpr kit::Size kWindow{1000, 700};

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// A document's editor in a window of its own, drawn as the workbench draws it.
struct editorWindow {
  app::testing::HeadlessApp& h;
  std::shared_ptr<app::Doc> d;
  kit::Window win;
  kit::qt::OffscreenCanvas canvas{kWindow, 1, *Qt::get().shaper};

  editorWindow(app::testing::HeadlessApp& app, std::shared_ptr<app::Doc> doc)
      : h(app),
        d(std::move(doc)),
        win(
            [this](kit::Frame& f) {
              f.setTheme(h->th);
              f.key("area")
                  .box([&] {
                    kit::Element ed = editor::View(f, d->st).grow(1).fillWidth();
                    if (h->wantFocus) {
                      ed.requestFocus();
                      h->wantFocus = false;
                    }
                  })
                  .size(kWindow.w, kWindow.h);
            },
            *Qt::get().shaper) {}
  // One whole frame with its paint.
  void frame(std::vector<kit::InputEvent> events = {}) {
    win.services().redraw();
    win.runFrame({kWindow, 1, {}, std::move(events)});
    canvas.paint([&](kit::Painter& p, kit::Rect) { win.paint(p); });
  }
};

// ---- the list's frame ----

const char kSource[] = "package main\n\nimport \"os\"\n\nfunc main() {\n\tos.\n}\n";

void BM_CompletionListFrame(benchmark::State& state) {
  static app::testing::HeadlessApp* h = new app::testing::HeadlessApp;
  Qt::get();
  auto d = (*h)->newDoc(h->home() + "/main.go", editor::NewBuffer(kSource));
  editorWindow w(*h, d);
  w.frame();
  const int64_t caret = int64_t(std::string_view(kSource).find("os.") + 3);
  d->st.GoTo(d->buf->Pos(caret));
  std::vector<editor::Completion> items;
  for (int64_t i = 0; i < state.range(0); i++) {
    editor::Completion c;
    c.Label = Sprintf("Identifier%05d", i);
    c.Detail = "func(name string) (*File, error)";
    c.Kind = editor::CompletionKind(i % 10);
    c.Insert = c.Label;
    c.Documentation = "Identifier opens the named file for reading.";
    items.push_back(std::move(c));
  }
  d->st.ShowCompletions(caret, std::move(items));
  for (int i = 0; i < 3; i++) w.frame();  // texts shaped
  std::vector<double> cpu;
  for (auto _ : state) {
    const double c0 = threadCpuMs();
    w.frame();
    cpu.push_back(threadCpuMs() - c0);
  }
  state.counters["items"] = double(d->st.ed().complete.filtered.size());
  state.counters["cpu_p50_ms"] = median(cpu);
  recordLoad(state);
}
BENCHMARK(BM_CompletionListFrame)->Arg(200)->Arg(5000)->Unit(benchmark::kMillisecond);

// ---- converting a server's items ----

// gopls-shaped items: functions with a snippet call, each snippet text used twice; round
// makes the texts new to the snippet cache.
std::vector<lsp::CompletionItem> goplsItems(int64_t round) {
  std::vector<lsp::CompletionItem> out;
  for (int i = 0; i < 5000; i++) {
    const int id = i % 2500;
    lsp::CompletionItem it;
    it.Label = Sprintf("Func%d", id);
    it.Kind = 3;
    it.Detail = "func(a int, b string) error";
    it.Documentation = R"({"kind":"markdown","value":"Func reports whether the \\*value is ready."})";
    it.InsertTextFormat = 2;
    it.TextEdit = lsp::TextEdit{{{10, 5}, {10, 5}}, Sprintf("R%dFunc%d(${1:a int}, ${2:b string})", round, id)};
    it.FilterText = it.Label;
    it.SortText = Sprintf("%05d", i);
    out.push_back(std::move(it));
  }
  return out;
}

void convert(benchmark::State& state, bool cold) {
  int64_t round = cold ? 1000 : 0;
  std::vector<lsp::CompletionItem> items = goplsItems(round);
  for (const auto& it : items) benchmark::DoNotOptimize(app::toEditorCompletion(it));
  std::vector<editor::Completion> list;
  for (auto _ : state) {
    // The last round's list goes (as the editor's list would) outside the timing.
    state.PauseTiming();
    list.clear();
    list.shrink_to_fit();
    if (cold) items = goplsItems(++round);
    state.ResumeTiming();
    list.reserve(items.size());
    for (const auto& it : items) list.push_back(app::toEditorCompletion(it));
    benchmark::DoNotOptimize(list.data());
  }
  state.counters["parses"] = double(app::snippetParses());
  recordLoad(state);
}

void BM_ToEditorCompletionWarm(benchmark::State& state) { convert(state, false); }
void BM_ToEditorCompletionCold(benchmark::State& state) { convert(state, true); }
// Twenty rounds each: every cold round adds 2,500 texts to the process's cache for good.
BENCHMARK(BM_ToEditorCompletionWarm)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToEditorCompletionCold)->Iterations(20)->Unit(benchmark::kMillisecond);

// ---- end to end with gopls ----

// The relay's time for the newest completion answer: from the request frame written to the
// server to its response frame read back.
std::optional<double> lastAnswerMs(const std::string& log) {
  std::ifstream in(log);
  std::optional<double> last;
  long id = 0;
  long long a = 0, b = 0;
  while (in >> id >> a >> b) last = double(b - a) / 1e6;
  return last;
}

const char kMain[] = "package main\n\nimport \"fmt\"\n\nfunc main() {\n\tfmt\n}\n";

void BM_GoplsCompletionEndToEnd(benchmark::State& state) {
  if (!sys::LookPath("gopls")) {
    state.SkipWithError("gopls is not on PATH");
    return;
  }
  app::testing::HeadlessApp h;
  const std::string scratch = h.home();
  setenv("GOPATH", (scratch + "/gopath").c_str(), 1);
  setenv("GOCACHE", (scratch + "/gocache").c_str(), 1);
  setenv("GOPROXY", "off", 1);
  setenv("GOFLAGS", "-mod=mod", 1);
  setenv("GOTOOLCHAIN", "local", 1);
  app::setServerLookup({});
  const std::string root = scratch + "/w";
  app::testing::writeFile(root + "/go.mod", "module example.com/w\n\ngo 1.19\n");
  app::testing::writeFile(root + "/main.go", kMain);
  // gopls behind the relay, which times each completion answer on the connection.
  const std::string relayLog = scratch + "/relay.log";
  const std::string gopls = *sys::LookPath("gopls");
  for (settings::settings* s : {&h->set, &h->applied}) s->Languages["go"] = {false, KESTRAVA_LSP_RELAY, relayLog + " " + gopls};
  Qt::get();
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
  editorWindow w(h, d);
  h->wantFocus = true;
  for (int i = 0; i < 3; i++) w.frame();
  const int64_t caret = int64_t(std::string_view(kMain).find("\tfmt\n") + 4);
  const editor::completions& list = d->st.ed().complete;
  std::vector<double> e2e, server, cpu;
  double shownItems = 0;
  // One round: "." typed, the answer awaited, the frame that paints the list; then gopls asked
  // the same directly, and the "." taken away again.
  auto round = [&]() -> bool {
    d->st.GoTo(d->buf->Pos(caret));
    w.frame();
    const auto t0 = Clock::now();
    const double c0 = threadCpuMs();
    w.frame({kit::InputEvent{kit::TextInput{"."}, {}}});
    const auto limit = t0 + std::chrono::seconds(20);
    while (!(list.shown && list.items.size() > 10)) {
      if (Clock::now() > limit) {
        std::fprintf(stderr, "shown=%d items=%zu focused=%d text=%s\n", list.shown, list.items.size(),
                     d->st.ed().focused, d->buf->String().c_str());
        return false;
      }
      if (h.window().drain() == 0) std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    w.frame();
    e2e.push_back(ms(Clock::now() - t0));
    shownItems = double(list.items.size());
    cpu.push_back(threadCpuMs() - c0);
    const auto answered = lastAnswerMs(relayLog);
    if (!answered) return false;
    server.push_back(*answered);
    d->st.ed().complete.close();
    d->buf->Edit({{caret, caret + 1, ""}});
    h->lspSync(*d);
    return true;
  };
  if (!round()) {  // the warm-up
    state.SkipWithError("no completion list");
    return;
  }
  e2e.clear();
  server.clear();
  cpu.clear();
  for (auto _ : state) {
    if (!round()) {
      state.SkipWithError("no completion list");
      return;
    }
    state.SetIterationTime(e2e.back() / 1e3);
  }
  state.counters["e2e_p50_ms"] = median(e2e);
  state.counters["gopls_p50_ms"] = median(server);
  state.counters["added_p50_ms"] = median(e2e) - median(server);
  state.counters["cpu_p50_ms"] = median(cpu);
  state.counters["items"] = shownItems;
  recordLoad(state);
  h->closeAllLSP();
  h.settle();
}
BENCHMARK(BM_GoplsCompletionEndToEnd)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
