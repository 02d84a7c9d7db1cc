#pragma once
// A workbench on Qt's offscreen backend and the idle frames of a view over it (each one a
// full view pass, layout and paint), for the benchmarks of the workbench's dialogs.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "app/testing/headless_app.h"
#include "bench/load.h"
#include "kit/qt/offscreen.h"
#include "kit/window.h"

namespace kestrava::bench {

inline constexpr kit::Size kWindow{1320, 860};

// The Qt backend for shaping, painting and decoding icons, made before anything parses one.
struct OffscreenQt {
  kit::qt::OffscreenApp app;
  std::unique_ptr<kit::Shaper> shaper = kit::qt::MakeQtShaper();
};

inline OffscreenQt& qt() {
  static OffscreenQt q;
  return q;
}

inline app::testing::HeadlessApp& workbench() {
  qt();
  static app::testing::HeadlessApp h;
  return h;
}

// Three frames to warm the caches, then one frame per iteration.
inline void frames(benchmark::State& state, kit::ViewFn view) {
  kit::Window win(std::move(view), *qt().shaper);
  kit::qt::OffscreenCanvas canvas(kWindow, 1, *qt().shaper);
  auto frame = [&] {
    win.services().redraw();
    win.runFrame({kWindow, 1, std::chrono::steady_clock::now(), {}});
    canvas.paint([&](kit::Painter& p, kit::Rect) { win.paint(p); });
  };
  for (int i = 0; i < 3; i++) frame();
  for (auto _ : state) frame();
  recordLoad(state);
}

}  // namespace kestrava::bench
