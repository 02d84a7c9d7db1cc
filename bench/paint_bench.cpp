// One frame of a 1,920 x 1,080 code editor (layout and paint) in the middle of the 32 MiB Go
// corpus, painted by the Qt painter into an offscreen image: warm (caches filled), cold
// (line layouts and shapings dropped) and a stress frame with 1,000 carets, 100,000 find
// matches and 10,000 diagnostics; beside the same visible lines drawn as one-colour text,
// one drawText each.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bench/corpus.h"
#include "editor/core/editor.h"
#include "editor/element/paint_pass.h"
#include "editor/syntax/language.h"
#include "kit/qt/offscreen.h"
#include "kit/theme.h"

namespace {

using namespace std::chrono_literals;
namespace kit = kestrava::kit;
namespace ed = kestrava::editor;

constexpr kit::Size screen{1920, 1080};

struct env {
  kit::qt::OffscreenApp app;
  std::unique_ptr<kit::Shaper> shaper = kit::qt::MakeQtShaper();
  kit::qt::OffscreenCanvas canvas{screen, 1, *shaper};
  kit::Theme ui = kit::DarkTheme();
  std::shared_ptr<ed::Buffer> buf = ed::NewBuffer(kestrava::bench::corpus32());
  int middle = 0;

  env() {
    buf->SetLanguage(kestrava::syntax::LanguageFor("corpus.go"));
    middle = int(buf->LineCount() / 2);
  }
};

env& world() {
  static env e;
  return e;
}

// An editor scrolled to the middle of the corpus with its highlighting caught up there.
std::unique_ptr<ed::Editor> editorAtMiddle() {
  env& w = world();
  auto e = std::make_unique<ed::Editor>();
  e->view.sys = w.shaper.get();
  ed::options o;
  o.font.family = "DejaVu Sans Mono";
  o.font.size = 13;
  o.folding = true;
  o.indentGuides = true;
  o.activeLine = true;
  e->init(w.buf, &w.ui, o);
  e->focused = true;
  e->view.followHighlighter();
  while (!e->view.advanceSyntax(w.middle + 100, 10s)) {
  }
  ed::layout(*e, screen.w, screen.h, 1);
  e->setScroll(e->view.heights.top(w.middle));
  const int64_t at = e->view.text.LineStart(w.middle + 10) + 4;
  e->setSels({e->newSel(at, at)}, 0);
  e->builtViewH = screen.h;
  return e;
}

void frame(ed::Editor& e) {
  world().canvas.paint([&](kit::Painter& p, kit::Rect r) { ed::paint(e, p, r); });
}

void BM_PaintWarm(benchmark::State& state) {
  auto e = editorAtMiddle();
  frame(*e);
  for (auto _ : state) frame(*e);
}
BENCHMARK(BM_PaintWarm)->Unit(benchmark::kMillisecond);

void BM_PaintCold(benchmark::State& state) {
  auto e = editorAtMiddle();
  frame(*e);
  for (auto _ : state) {
    e->view.dropLines();
    e->view.shaped.drop();
    frame(*e);
  }
}
BENCHMARK(BM_PaintCold)->Unit(benchmark::kMillisecond);

void BM_PaintStress(benchmark::State& state) {
  auto e = editorAtMiddle();
  const kestrava::rope::Text& t = e->view.text;
  const int lines = int(t.LineCount());
  // 1,000 carets: half on the screen, half spread over the file.
  std::vector<ed::sel> sels;
  for (int i = 0; i < 500; ++i) {
    const int64_t a = t.LineStart(int64_t(i) * lines / 500);
    sels.push_back(e->newSel(a, a));
  }
  for (int i = 0; i < 500; ++i) {
    const int64_t a = t.LineStart(world().middle + i / 10) + i % 10;
    sels.push_back(e->newSel(a, a));
  }
  e->setSels(sels, 0);
  e->find.open = true;
  e->find.query = "e";  // far more than the 100,000 kept
  std::vector<ed::Diagnostic> diags;
  for (int i = 0; i < 10000; ++i) {
    const int64_t s = t.LineStart(int64_t(i) * lines / 10000);
    diags.push_back({.Start = s, .End = s + 3, .Severity = ed::Severity(i % 4)});
  }
  e->diags = std::move(diags);
  frame(*e);
  if (e->find.matches.size() != 100000) state.SkipWithError("the find bar did not reach 100,000 matches");
  for (auto _ : state) frame(*e);
}
BENCHMARK(BM_PaintStress)->Unit(benchmark::kMillisecond);

// The peer: the same visible lines in one colour, one drawText each.
void BM_BaselineText(benchmark::State& state) {
  auto e = editorAtMiddle();
  frame(*e);
  const auto [first, last] = e->shown;
  std::vector<std::string> text;
  for (int l = first; l <= last; ++l) text.push_back(e->view.text.Line(l));
  const kit::TextStyle style = e->view.style;
  const float lh = e->view.lineHeight, asc = e->view.ascent;
  const kit::Color bg = e->theme.Background, fg = e->theme.Text;
  for (auto _ : state) {
    world().canvas.paint([&](kit::Painter& p, kit::Rect r) {
      p.fillRect(r, bg);
      for (size_t i = 0; i < text.size(); ++i) p.drawText(text[i], style, {60, float(i) * lh + asc}, fg);
    });
  }
}
BENCHMARK(BM_BaselineText)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
