// The viewers, each beside its peer in the same run:
// - the Markdown view of a 200 KiB README-like text (tables, Go code): the parse into blocks
//   against md4c's own HTML renderer (md_html) of the same bytes; a frame with the blocks
//   kept; a frame after one edit (parse, layout and paint again). Frames are the view pass,
//   layout and the Qt painter on an offscreen canvas, with the Qt shaper;
// - the first frame of a 4000 × 3000 PNG at fit (decode, view, paint) against a bare
//   kit::DecodeImage of the same bytes;
// - hexDump of 512 bytes.
// Targets: parse at most 3x md_html; a kept frame under 4 ms; a frame after an edit under
// 16 ms; the PNG's first frame at most 1.3x the bare decode; hexDump under 20 µs.
#include <md4c-html.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <vector>

#include "app/doc.h"
#include "app/files/markdown_view.h"
#include "app/testing/headless_app.h"
#include "base/format.h"
#include "files/viewer_text.h"
#include "kit/qt/offscreen.h"
#include "kit/testing/harness.h"
#include "kit/theme.h"
#include "load.h"

using namespace kestrava;

namespace {

constexpr kit::Size kWindow{1000, 800};

std::string readme() {
  std::string s;
  for (int i = 0; s.size() < 200 * 1024; i++) {
    s += Sprintf("## Package section %d\n\nThe **%d** package gives `Reader` and *Writer* types; see [the docs](https://go.dev/doc/%d) "
                 "and ~~old~~ notes. Mixed 中文 text with an emoji 🚀 keeps the shaper honest.\n\n",
                 i, i, i);
    s += "| Name | Kind | Since |\n|:-----|:----:|------:|\n";
    for (int r = 0; r < 5; r++) s += Sprintf("| Func%d_%d | func | 1.%d |\n", i, r, r + 10);
    s += "\n- [x] tested\n- [ ] documented\n  - nested point with `code`\n\n";
    s += "```go\npackage demo\n\nimport \"fmt\"\n\n// Run prints a greeting.\nfunc Run(n int) error {\n"
         "\tfor i := 0; i < n; i++ {\n\t\tfmt.Println(\"hello\", i)\n\t}\n\treturn nil\n}\n```\n\n> A quote line.\n\n";
  }
  return s;
}

double cpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

template <class F>
double medianMs(int n, F&& fn) {
  std::vector<double> v;
  for (int i = 0; i < n; i++) {
    auto t0 = std::chrono::steady_clock::now();
    fn();
    v.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

size_t mdHtml(const std::string& md) {
  size_t n = 0;
  md_html(md.data(), MD_SIZE(md.size()), [](const MD_CHAR*, MD_SIZE k, void* u) { *static_cast<size_t*>(u) += k; },
          &n, MD_DIALECT_GITHUB, 0);
  return n;
}

void BM_MarkdownParse(benchmark::State& state) {
  const std::string md = readme();
  for (auto _ : state) benchmark::DoNotOptimize(app::parseMarkdown(md).size());
  state.counters["md_html_ms"] = medianMs(20, [&] { benchmark::DoNotOptimize(mdHtml(md)); });
  state.counters["ours_ms"] = medianMs(20, [&] { benchmark::DoNotOptimize(app::parseMarkdown(md).size()); });
  state.counters["ratio"] = state.counters["ours_ms"] / state.counters["md_html_ms"];
  state.counters["KiB"] = double(md.size()) / 1024;
  recordLoad(state);
}

// The Markdown view of a document in a window, painted by the Qt painter.
struct mdWindow {
  kit::qt::OffscreenApp qt;
  std::unique_ptr<kit::Shaper> shaper = kit::qt::MakeQtShaper();
  app::Doc d;
  kit::Theme th = kit::DarkTheme();
  kit::testing::Harness h;
  kit::qt::OffscreenCanvas canvas;
  mdWindow()
      : h([this](kit::Frame& f) { f.column([&] { app::markdownView(f, d, th, false); }).size(kWindow.w, kWindow.h); },
          *shaper, kWindow),
        canvas(kWindow, 1, *shaper) {
    d.kind = files::fileKind::Markdown;
    d.buf = editor::NewBuffer(readme());
    h.painter.keepOps = false;
    frame();
    frame();
  }
  void frame() {
    h.window.services().redraw();
    h.frame();
    canvas.paint([&](kit::Painter& p, kit::Rect) { h.window.paint(p); });
  }
};

void BM_MarkdownFrameKept(benchmark::State& state) {
  mdWindow w;
  const double cpu0 = cpuMs();
  int64_t n = 0;
  for (auto _ : state) {
    w.frame();
    n++;
  }
  state.counters["cpu_ms_per_frame"] = (cpuMs() - cpu0) / double(n);
  recordLoad(state);
}

void BM_MarkdownFrameAfterEdit(benchmark::State& state) {
  mdWindow w;
  const int64_t mid = w.d.buf->Len() / 2;
  const double cpu0 = cpuMs();
  int64_t n = 0;
  for (auto _ : state) {
    w.d.buf->Edit({editor::Edit{mid, mid, "x"}});
    w.frame();
    n++;
  }
  state.counters["cpu_ms_per_frame"] = (cpuMs() - cpu0) / double(n);
  recordLoad(state);
}

std::string bigPng() {
  kit::Raster r(4000, 3000);
  for (int y = 0; y < r.height; y++)
    for (int x = 0; x < r.width; x++) {
      uint8_t* p = r.pixel(x, y);
      p[0] = uint8_t(x * 255 / r.width), p[1] = uint8_t(y * 255 / r.height), p[2] = uint8_t((x ^ y) & 0xff), p[3] = 255;
    }
  return kit::EncodePng(r).value();
}

void BM_PngFirstFrameAtFit(benchmark::State& state) {
  kit::qt::OffscreenApp qt;
  auto shaper = kit::qt::MakeQtShaper();
  kit::qt::OffscreenCanvas canvas(kWindow, 1, *shaper);
  const std::string png = bigPng();
  app::testing::HeadlessApp a;
  auto first = [&] {
    auto d = std::make_shared<app::Doc>();
    d->kind = files::fileKind::Image;
    d->fmtKey = "fmt.png";
    d->raw = png;
    d->size = int64_t(png.size());
    (void)a->decodeViewer(*d);
    kit::testing::Harness h([&](kit::Frame& f) { f.column([&] { a->viewerArea(f, *d, false); }).size(kWindow.w, kWindow.h); },
                            *shaper, kWindow);
    h.painter.keepOps = false;
    h.frame();
    canvas.paint([&](kit::Painter& p, kit::Rect) { h.window.paint(p); });
  };
  for (auto _ : state) first();
  state.counters["bare_decode_ms"] = medianMs(5, [&] { benchmark::DoNotOptimize(kit::DecodeImage(png)); });
  state.counters["first_frame_ms"] = medianMs(5, first);
  state.counters["ratio"] = state.counters["first_frame_ms"] / state.counters["bare_decode_ms"];
  recordLoad(state);
}

void BM_HexDump512(benchmark::State& state) {
  std::string bytes(4096, '\0');
  for (size_t i = 0; i < bytes.size(); i++) bytes[i] = char(i * 31);
  for (auto _ : state) benchmark::DoNotOptimize(files::hexDump(bytes, 512));
  recordLoad(state);
}

}  // namespace

BENCHMARK(BM_MarkdownParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MarkdownFrameKept)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MarkdownFrameAfterEdit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngFirstFrameAtFit)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_HexDump512)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
