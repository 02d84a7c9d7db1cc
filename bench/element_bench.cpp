// The code editor as a kit window would run it, painted offscreen by the Qt painter: a full
// frame (view passes, layout, paint) scrolled to the middle of the 32 MiB Go corpus, warm and
// cold; a keystroke to its painted frame; the accessible value of a 4 MiB document, built and
// cached; opening the 32 MiB file to its first painted frame. Beside them: a paint-only frame
// of the same window, and a kit window showing the same lines as plain text.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/corpus.h"
#include "editor/core/state.h"
#include "editor/element/accessibility.h"
#include "editor/element/element.h"
#include "editor/syntax/language.h"
#include "kit/frame.h"
#include "kit/qt/offscreen.h"
#include "kit/window.h"

namespace {

using namespace std::chrono_literals;
namespace kit = kestrava::kit;
namespace ed = kestrava::editor;
using Clock = std::chrono::steady_clock;

constexpr kit::Size screen{1920, 1080};

struct env {
  kit::qt::OffscreenApp app;
  std::unique_ptr<kit::Shaper> shaper = kit::qt::MakeQtShaper();
  kit::qt::OffscreenCanvas canvas{screen, 1, *shaper};
};

env& world() {
  static env e;
  return e;
}

// One editor State in a kit window of the screen's size.
struct editorWindow {
  ed::State st;
  kit::Window win;
  kestrava::TimePoint now = Clock::now();

  explicit editorWindow(std::shared_ptr<ed::Buffer> buf)
      : win(
            [this](kit::Frame& f) {
              f.column([&] { ed::View(f, st).grow(1).fillWidth(); }).fillWidth().fillHeight();
            },
            *world().shaper) {
    st.Buffer = std::move(buf);
    st.Buffer->SetLanguage(kestrava::syntax::LanguageFor("corpus.go"));
    st.Font.family = "DejaVu Sans Mono";
    st.Font.size = 13;
    st.ed().refocus = true;
  }
  // A frame with the given input, then its paint.
  void frame(std::vector<kit::InputEvent> in = {}) {
    now += 16ms;
    win.services().redraw();
    win.runFrame({screen, 1, now, std::move(in)});
    paint();
  }
  void paint() {
    world().canvas.paint([&](kit::Painter& p, kit::Rect) { win.paint(p); }, now);
  }
  // Scrolled to the middle with the highlighting caught up there.
  void toMiddle() {
    frame();
    frame();
    const int middle = int(st.Buffer->LineCount() / 2);
    ed::Editor& e = st.ed();
    e.view.followHighlighter();
    while (!e.view.advanceSyntax(middle + 100, 10s)) {
    }
    st.GoTo({middle + 10, 4});
    st.ScrollTo(middle);
    frame();
    frame();
  }
};

std::shared_ptr<ed::Buffer> corpus() { return ed::NewBuffer(kestrava::bench::corpus32()); }

void BM_FrameWarm(benchmark::State& state) {
  editorWindow w(corpus());
  w.toMiddle();
  for (auto _ : state) w.frame();
}
BENCHMARK(BM_FrameWarm)->Unit(benchmark::kMillisecond);

void BM_FrameCold(benchmark::State& state) {
  editorWindow w(corpus());
  w.toMiddle();
  for (auto _ : state) {
    w.st.ed().view.dropLines();
    w.st.ed().view.shaped.drop();
    w.frame();
  }
}
BENCHMARK(BM_FrameCold)->Unit(benchmark::kMillisecond);

// A typed character to its painted frame: key event, edit, sync, highlighting, layout, paint.
// The median and the 99th percentile of the single keystrokes are reported as counters.
void BM_Keystroke(benchmark::State& state) {
  editorWindow w(corpus());
  w.toMiddle();
  std::vector<double> ms;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    w.frame({{kit::TextInput{"x"}, w.now}});
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  std::sort(ms.begin(), ms.end());
  state.counters["median_ms"] = ms[ms.size() / 2];
  state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
}
BENCHMARK(BM_Keystroke)->Unit(benchmark::kMillisecond)->Iterations(300);

std::shared_ptr<ed::Buffer> fourMiB() {
  const std::string& c = kestrava::bench::corpus32();
  std::string text = c.substr(0, size_t(ed::accessWholeLimit));
  return ed::NewBuffer(text);
}

void BM_AccessibleValue(benchmark::State& state) {
  editorWindow w(fourMiB());
  w.frame();
  w.frame();
  for (auto _ : state) {
    w.st.ed().accessCache.valid = false;
    kit::AccessibleNode n;
    ed::accessibility(w.st.ed(), n);
    benchmark::DoNotOptimize(n.value.data());
  }
}
BENCHMARK(BM_AccessibleValue)->Unit(benchmark::kMillisecond);

void BM_AccessibleValueCached(benchmark::State& state) {
  editorWindow w(fourMiB());
  w.frame();
  w.frame();
  for (auto _ : state) {
    kit::AccessibleNode n;
    ed::accessibility(w.st.ed(), n);
    benchmark::DoNotOptimize(n.value.data());
  }
}
BENCHMARK(BM_AccessibleValueCached)->Unit(benchmark::kMicrosecond);

// From the file's path to the first painted frame; highlighting may finish later.
void BM_OpenToFirstFrame(benchmark::State& state) {
  const std::string path = "/tmp/kestrava-element-bench.go";
  std::ofstream(path, std::ios::binary) << kestrava::bench::corpus32();
  for (auto _ : state) {
    auto loaded = ed::LoadBuffer(path);
    if (!loaded) {
      state.SkipWithError("the corpus could not be loaded");
      break;
    }
    editorWindow w(loaded->buffer);
    w.frame();
    state.PauseTiming();
    w.st.Buffer.reset();
    state.ResumeTiming();
  }
  std::remove(path.c_str());
}
BENCHMARK(BM_OpenToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(10);

// Peers in the same program: the same window painted without a new frame, and a window
// showing the same visible lines as plain text elements.
void BM_PaintOnly(benchmark::State& state) {
  editorWindow w(corpus());
  w.toMiddle();
  for (auto _ : state) w.paint();
}
BENCHMARK(BM_PaintOnly)->Unit(benchmark::kMillisecond);

void BM_PlainTextWindow(benchmark::State& state) {
  editorWindow w(corpus());
  w.toMiddle();
  std::vector<std::string> lines;
  const auto shown = w.st.ed().shown;
  for (int l = shown.from; l <= shown.to; ++l) lines.push_back(w.st.ed().view.text.Line(l));
  kit::Window plain(
      [&](kit::Frame& f) {
        f.column([&] {
           for (const std::string& l : lines) f.text(l).singleLine();
         })
            .fillWidth()
            .fillHeight();
      },
      *world().shaper);
  auto now = Clock::now();
  for (auto _ : state) {
    now += 16ms;
    plain.services().redraw();
    plain.runFrame({screen, 1, now, {}});
    world().canvas.paint([&](kit::Painter& p, kit::Rect) { plain.paint(p); }, now);
  }
}
BENCHMARK(BM_PlainTextWindow)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
