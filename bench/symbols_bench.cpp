// The outline page and go to symbol.
// - One frame of the outline page (flattening the answer, the caret's row, view pass,
//   layout, and paint with the Qt painter offscreen) with 5,000 symbols, beside the same
//   page with 100. Target: under 4 ms.
// - A generated workspace/symbol answer of 20,000 symbols, half outside the workspace,
//   decoded and turned into palette rows, beside nlohmann::json::parse of the same bytes;
//   the rows alone from the decoded answer beside them. Targets: under 20 ms and at most 2x
//   the parse.
// - With Debian's gopls on a scratch module: from the last keystroke of a query to its rows
//   in the palette, beside gopls's own answer time for the same request on the same
//   connection, both in each iteration. Target: at most 180 ms (the debounce) + gopls's time
//   + 16 ms.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/lang/lsp_fixture.h"
#include "app/lang/outline.h"
#include "app/lang/symbols.h"
#include "base/test_paths.h"
#include "bench/load.h"
#include "kit/qt/offscreen.h"
#include "kit/window.h"
#include "lsp/client.h"
#include "lsp/uri.h"
#include "sys/path.h"

namespace {

using namespace kestrava;
using namespace std::chrono_literals;

constexpr kit::Size kSide{260, 900};

struct Qt {
  kit::qt::OffscreenApp app;
  std::unique_ptr<kit::Shaper> shaper = kit::qt::MakeQtShaper();
};
Qt& qt() {
  static Qt q;
  return q;
}

// n symbols as a server nests them: types of four members each, then functions.
std::vector<lsp::DocumentSymbol> documentSymbols(int n) {
  std::vector<lsp::DocumentSymbol> out;
  int line = 0;
  while (n > 0) {
    lsp::DocumentSymbol t{"Type" + std::to_string(line), "", 23, {{line, 0}, {line + 5, 1}}, {{line, 5}, {line, 9}}, {}};
    n--;
    for (int m = 0; m < 4 && n > 0; m++, n--) {
      const int l = line + 1 + m;
      t.Children.push_back({"Member" + std::to_string(l), "", m % 2 ? 6 : 8, {{l, 1}, {l, 9}}, {{l, 1}, {l, 7}}, {}});
    }
    out.push_back(std::move(t));
    line += 6;
  }
  return out;
}

// A workbench with a Go document open at the scripted fake server, the outline page shown.
struct Page {
  app::testing::HeadlessApp h;
  app::testing::fakeServers fake{h.home(), {"gopls"}};
  std::shared_ptr<app::Doc> d;
  Page() {
    app::App& a = h.app();
    a.clock = &h.window().clock;
    const std::string root = h.home() + "/ws";
    app::testing::writeFile(root + "/go.mod", "");
    a.setRoot(root);
    h.drainUntil([&] { return a.lsps.count("go") > 0; });
    std::string text;
    for (int i = 0; i < 40000; i++) text += "\tline\n";
    app::testing::writeFile(root + "/big.go", text);
    if (auto r = a.loadDoc(root + "/big.go")) d = *r;
    h.settle();
    a.sidebarOn = true;
    a.panelKind = 1;
  }
  ~Page() {
    h->closeAllLSP();
    h.settle();
  }
};

void BM_OutlineFrame(benchmark::State& state) {
  Qt& q = qt();
  Page p;
  app::App& a = p.h.app();
  if (!p.d || !a.lspFor(*p.d)) {
    state.SkipWithError("the fake server did not start");
    return;
  }
  const auto symbols = documentSymbols(int(state.range(0)));
  // As answered for this version just now: the frames ask nothing.
  a.outlinePath = p.d->path;
  a.outlineVer = p.d->buf->Version();
  a.outlineAt = a.clock->Now();
  const int64_t lines = int64_t(state.range(0)) * 6 / 5;
  p.d->st.GoTo({lines / 2, 0});
  kit::Window win(
      [&](kit::Frame& f) {
        f.setTheme(a.th);
        f.key("side").column([&] { a.outlineView(f); }).width(kSide.w).fillHeight();
      },
      *q.shaper);
  kit::qt::OffscreenCanvas canvas(kSide, 1, *q.shaper);
  TimePoint now = TimePoint(1h);
  auto frame = [&] {
    a.outline.clear();
    app::flattenSymbols(symbols, 0, a.outline);
    win.services().redraw();
    now += 16ms;
    win.runFrame({kSide, 1, now, {}});
    canvas.paint([&](kit::Painter& painter, kit::Rect) { win.paint(painter); }, now);
  };
  frame();
  a.outlineList.scroll.offset.y = float(a.outline.size()) * 10;  // somewhere in the middle
  for (int i = 0; i < 3; i++) frame();
  for (auto _ : state) frame();
  state.counters["rows"] = double(a.outline.size());
  state.counters["selected"] = double(a.selectedOutline);
  recordLoad(state);
}
BENCHMARK(BM_OutlineFrame)->Arg(100)->Arg(5000)->Unit(benchmark::kMillisecond);

// 20,000 workspace/symbol entries; the odd ones lie in the Go installation.
const std::string& symbolAnswer() {
  static const std::string json = [] {
    std::string s = "[";
    for (int i = 0; i < 20000; i++) {
      const std::string file = i % 2 ? "/usr/lib/go/src/pkg" + std::to_string(i % 300) + "/file" + std::to_string(i) + ".go"
                                     : "/bench/ws/internal/pkg" + std::to_string(i % 300) + "/handler" + std::to_string(i) + ".go";
      if (i) s += ",";
      s += R"({"name":"Handler)" + std::to_string(i) + R"(","kind":)" + std::to_string(i % 26 + 1) +
           R"(,"containerName":"pkg)" + std::to_string(i % 300) + R"(","location":{"uri":")" + lsp::PathToURI(file) +
           R"(","range":{"start":{"line":)" + std::to_string(i % 900) + R"(,"character":5},"end":{"line":)" +
           std::to_string(i % 900) + R"(,"character":12}}}})";
    }
    return s + "]";
  }();
  return json;
}

void BM_SymbolRows(benchmark::State& state) {
  const std::string& json = symbolAnswer();
  size_t rows = 0;
  for (auto _ : state) {
    auto symbols = lsp::Decode<std::vector<lsp::SymbolInformation>>(json);
    auto out = app::symbolRows(*symbols, "/bench/ws");
    rows = out.size();
    benchmark::DoNotOptimize(out);
  }
  state.counters["rows"] = double(rows);
  state.SetBytesProcessed(int64_t(state.iterations() * json.size()));
  recordLoad(state);
}
BENCHMARK(BM_SymbolRows)->Unit(benchmark::kMillisecond);

// The rows alone, from an answer already decoded.
void BM_SymbolRowsOnly(benchmark::State& state) {
  const auto symbols = lsp::Decode<std::vector<lsp::SymbolInformation>>(symbolAnswer());
  for (auto _ : state) benchmark::DoNotOptimize(app::symbolRows(*symbols, "/bench/ws"));
  recordLoad(state);
}
BENCHMARK(BM_SymbolRowsOnly)->Unit(benchmark::kMillisecond);

void BM_NlohmannParse(benchmark::State& state) {
  const std::string& json = symbolAnswer();
  for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(json));
  state.SetBytesProcessed(int64_t(state.iterations() * json.size()));
  recordLoad(state);
}
BENCHMARK(BM_NlohmannParse)->Unit(benchmark::kMillisecond);

const char kModule[] = R"(package main

import (
	"fmt"
	"os"
)

type Greeter struct {
	Name string
}

func (g *Greeter) Greet() string { return "hi " + g.Name }

func Getenv(key string) string { return os.Getenv(key) }

func main() {
	fmt.Println((&Greeter{Name: Getenv("USER")}).Greet())
}
)";

void BM_GoplsSymbolSearch(benchmark::State& state) {
  if (!sys::LookPath("gopls")) {
    state.SkipWithError("gopls is not on PATH");
    return;
  }
  app::testing::HeadlessApp h;
  app::App& a = h.app();
  app::testing::envGuard home{"HOME", h.home() + "/home"}, gopath{"GOPATH", h.home() + "/gopath"},
      gocache{"GOCACHE", h.home() + "/gocache"}, proxy{"GOPROXY", "off"}, flags{"GOFLAGS", "-mod=mod"},
      toolchain{"GOTOOLCHAIN", "local"};
  app::setServerLookup({});
  a.clock = &h.window().clock;
  const std::string root = h.home() + "/w";
  app::testing::writeFile(root + "/go.mod", "module example.com/w\n\ngo 1.19\n");
  app::testing::writeFile(root + "/main.go", kModule);
  a.setRoot(root);
  auto until = [&](const std::function<bool()>& done) {
    for (int i = 0; i < 6; i++)
      if (h.drainUntil(done)) return true;
    return false;
  };
  if (!until([&] { return a.lsps.count("go") > 0; })) {
    state.SkipWithError("gopls did not start");
    return;
  }
  auto c = a.lsps["go"];
  (void)c->WorkspaceSymbols(lsp::Context::WithTimeout(60s), "Getenv");  // the package loaded
  a.OpenSymbols();
  until([&] { return !a.pal.waiting; });
  const char* queries[] = {"Getenv", "Greet"};
  double goplsSum = 0, paletteSum = 0;
  int n = 0;
  size_t rows = 0;
  for (auto _ : state) {
    const std::string q = queries[n % 2];
    auto t0 = std::chrono::steady_clock::now();
    (void)c->WorkspaceSymbols(lsp::Context::WithTimeout(10s), q);
    const double gopls = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    // The last keystroke: the palette's query changes; the debounce runs on real time.
    t0 = std::chrono::steady_clock::now();
    a.pal.query = q;
    a.refreshPalette();
    std::this_thread::sleep_for(180ms);
    h.advance(180ms);
    until([&] { return !a.pal.waiting; });
    const double shown = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    state.SetIterationTime(shown / 1000);
    goplsSum += gopls;
    paletteSum += shown;
    rows = a.pal.items.size();
    n++;
  }
  state.counters["gopls_ms"] = goplsSum / n;
  state.counters["palette_ms"] = paletteSum / n;
  state.counters["over_budget_ms"] = paletteSum / n - (180 + goplsSum / n + 16);
  state.counters["rows"] = double(rows);
  recordLoad(state);
  a.closeAllLSP();
  h.settle();
}
BENCHMARK(BM_GoplsSymbolSearch)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
