// The settings dialog and applying settings, each beside its peer in the same run:
// - an idle dialog frame (view passes, layout and paint with the Qt painter offscreen) on the
//   Appearance page and on the Editor page, beside the same frame of a window showing the
//   dialog frame with an empty body. Targets: under 2 ms and at most 1.5x the empty body;
// - applySettings with a record equal to the one in effect, beside sameSettings alone, with
//   the allocations inside it counted (a counting operator new). Targets: within 10 % and
//   zero allocations;
// - applySettings with one change (the tab width, which rebuilds no chrome) and 50 open
//   documents. Target: under 1 ms.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <string>

#include "app/testing/headless_app.h"
#include "app/views/dialog.h"
#include "bench/load.h"
#include "bench/offscreen_frames.h"
#include "kit/qt/offscreen.h"
#include "kit/window.h"

namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
}  // namespace

void* operator new(std::size_t n) {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return ::operator new(n);
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

using namespace kestrava;
using bench::frames;
using bench::qt;
using bench::workbench;

void dialogOnPage(benchmark::State& state, int64_t page) {
  app::App& a = workbench().app();
  a.OpenSettings();
  a.setTab = page;
  frames(state, [&](kit::Frame& f) {
    f.setTheme(a.th);
    a.settingsDialog(f);
  });
  a.setOpen = false;
}

void BM_IdleDialogAppearance(benchmark::State& state) { dialogOnPage(state, 0); }
void BM_IdleDialogEditor(benchmark::State& state) { dialogOnPage(state, 1); }

void BM_DialogFrameWithEmptyBody(benchmark::State& state) {
  app::App& a = workbench().app();
  bool open = true, overlay = true;
  frames(state, [&](kit::Frame& f) {
    f.setTheme(a.th);
    app::dialogSpec d;
    d.title = "设置";
    d.subtitle = "改动即时生效，点「确定」保存";
    d.width = 720;
    d.height = 460;
    d.body = [] {};
    d.footer = [&] { f.key("restore").plainButton("恢复默认"); };
    d.buttons = {{.label = "确定", .primary = true, .disabled = false, .click = {}},
                 {.label = "取消", .primary = false, .disabled = false, .click = {}},
                 {.label = "应用", .primary = false, .disabled = true, .click = {}}};
    d.onClose = [] {};
    a.showDialog(f, open, overlay, d);
  });
}

BENCHMARK(BM_IdleDialogAppearance)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IdleDialogEditor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DialogFrameWithEmptyBody)->Unit(benchmark::kMicrosecond);

void BM_ApplyEqualSettings(benchmark::State& state) {
  app::App& a = workbench().app();
  const settings::settings same = settings::cloneSettings(a.applied);
  allocations = 0;
  for (auto _ : state) {
    counting = true;
    a.applySettings(same);
    counting = false;
  }
  state.counters["allocations"] = double(allocations.load());
  recordLoad(state);
}

void BM_SameSettingsAlone(benchmark::State& state) {
  app::App& a = workbench().app();
  const settings::settings same = settings::cloneSettings(a.applied);
  for (auto _ : state) benchmark::DoNotOptimize(settings::sameSettings(same, a.applied));
  recordLoad(state);
}

BENCHMARK(BM_ApplyEqualSettings);
BENCHMARK(BM_SameSettingsAlone);

void BM_ApplyOneChangeWith50Documents(benchmark::State& state) {
  app::testing::HeadlessApp& h = workbench();
  app::App& a = h.app();
  const std::string dir = h.home() + "/docs";
  std::filesystem::create_directories(dir);
  for (int i = 0; i < 50; i++) {
    const std::string p = dir + "/f" + std::to_string(i) + ".go";
    std::ofstream(p) << "package main\n\nfunc f" << i << "() {}\n";
    if (!a.loadDoc(p)) state.SkipWithError("a document did not open");
  }
  settings::settings four = settings::cloneSettings(a.applied), eight = settings::cloneSettings(a.applied);
  four.TabSize = 4;
  eight.TabSize = 8;
  bool flip = false;
  for (auto _ : state) {
    a.applySettings((flip = !flip) ? eight : four);
    h.drain();  // its redraw request, an empty closure
  }
  state.counters["documents"] = double(a.docs.size());
  recordLoad(state);
}
BENCHMARK(BM_ApplyOneChangeWith50Documents)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
