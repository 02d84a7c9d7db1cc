// The project tree and the editor's context menu.
// - One frame (view pass, layout and paint with the recording painter, the Qt shaper
//   offscreen) of the sidebar showing 5,000 rows (100 open folders of 50 files), scrolled to
//   the middle, beside a plain Frame::list of 5,000 one-text rows of the same height in the
//   same program. Targets: under 1 ms per frame and at most 2x the plain list. The same tree
//   with every row built (no list) is measured beside them.
// - buildEditorMenu of its 18 items, beside the same items added straight to a MenuBuilder.
//   Target: under 20 us.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "app/testing/headless_app.h"
#include "app/views/editor_menu.h"
#include "bench/load.h"
#include "kit/menu.h"
#include "kit/qt/offscreen.h"
#include "kit/testing/harness.h"

namespace {

using namespace kestrava;
using app::testing::HeadlessApp;

constexpr int kFolders = 100, kFiles = 50;
constexpr kit::Size kWindow{260, 1000};

// The Qt backend for shaping and decoding icons, made before anything parses an icon.
struct Qt {
  kit::qt::OffscreenApp app;
  std::unique_ptr<kit::Shaper> shaper = kit::qt::MakeQtShaper();
};
Qt& qt() {
  static Qt q;
  return q;
}

// A workbench whose listing cache holds the workspace, every folder open (nothing on disk).
struct Tree {
  HeadlessApp h;
  Tree() {
    app::App& a = h.app();
    a.root = "/bench/ws";
    auto& top = a.dirs[a.root];
    for (int d = 0; d < kFolders; d++) {
      const std::string name = "pkg" + std::to_string(1000 + d);
      top.push_back({name, true});
      const std::string folder = a.root + "/" + name;
      a.open[folder] = std::make_shared<bool>(true);
      auto& files = a.dirs[folder];
      for (int f = 0; f < kFiles; f++) files.push_back({"handler_" + std::to_string(100 + f) + ".go", false});
    }
  }
};

// Frames of a view that keep the rows still: each is a full view pass, layout and paint.
void frames(benchmark::State& state, kit::testing::Harness& h) {
  h.painter.keepOps = false;
  for (int i = 0; i < 3; i++) {
    h.window.services().redraw();
    h.frame();
  }
  for (auto _ : state) {
    h.window.services().redraw();
    h.frame();
    benchmark::DoNotOptimize(h.painter.count);
  }
  recordLoad(state);
}

void sidebar(kit::Frame& f, app::App& a, kit::Children content) {
  f.setTheme(a.th);
  f.key("side").column(content).width(kWindow.w).fillHeight();
}

// The tree's row height on this shaper, read from one frame of it.
float treeRowHeight(app::App& a, kit::Shaper& shaper) {
  kit::testing::Harness h([&](kit::Frame& f) { sidebar(f, a, [&] { a.sidebarPanel(f); }); }, shaper, kWindow);
  h.frame();
  return a.treeList.scroll.content.h / float(a.treeLines.size());
}

void BM_TreeFrame(benchmark::State& state) {
  Qt& q = qt();
  Tree t;
  app::App& a = t.h.app();
  a.treeList.reveal(kFolders * (kFiles + 1) / 2);
  kit::testing::Harness h([&](kit::Frame& f) { sidebar(f, a, [&] { a.sidebarPanel(f); }); }, *q.shaper, kWindow);
  frames(state, h);
  state.counters["rows"] = double(a.treeLines.size());
  state.counters["built"] = double(a.treeList.end - a.treeList.first);
  state.counters["rowH"] = a.treeList.scroll.content.h / double(a.treeLines.size());
}
BENCHMARK(BM_TreeFrame)->Unit(benchmark::kMicrosecond);

// The flattening alone, which every pass does before the list builds its rows.
void BM_TreeFlatten(benchmark::State& state) {
  Tree t;
  app::App& a = t.h.app();
  for (auto _ : state) {
    a.treeLines.clear();
    a.treeNode(a.root, 0);
    benchmark::DoNotOptimize(a.treeLines.data());
  }
  state.counters["rows"] = double(a.treeLines.size());
  recordLoad(state);
}
BENCHMARK(BM_TreeFlatten)->Unit(benchmark::kMicrosecond);

// The peer: the same number of one-text rows in a plain list.
void BM_PlainListFrame(benchmark::State& state) {
  Qt& q = qt();
  Tree t;
  app::App& a = t.h.app();
  std::vector<std::string> text;
  for (int i = 0; i < kFolders * (kFiles + 1); i++) text.push_back("handler_" + std::to_string(i) + ".go");
  kit::ListState list;
  list.reveal(int(text.size()) / 2);
  const float rowH = treeRowHeight(a, *q.shaper);
  kit::testing::Harness h(
      [&](kit::Frame& f) {
        sidebar(f, a, [&] {
          f.list(int(text.size()), rowH, list, [&](int i) { f.text(text[size_t(i)]).singleLine(); }).height(0).grow();
        });
      },
      *q.shaper, kWindow);
  frames(state, h);
  state.counters["built"] = double(list.end - list.first);
}
BENCHMARK(BM_PlainListFrame)->Unit(benchmark::kMicrosecond);

// What the list saves: every visible row built in a plain scroll container.
void BM_TreeEveryRowFrame(benchmark::State& state) {
  Qt& q = qt();
  Tree t;
  app::App& a = t.h.app();
  kit::ScrollState scroll;
  kit::testing::Harness h(
      [&](kit::Frame& f) {
        sidebar(f, a, [&] {
          a.treeLines.clear();
          a.treeActive = a.activePath();
          a.treeNode(a.root, 0);
          f.scroll(kit::Axis::Vertical, scroll, [&] {
             for (size_t i = 0; i < a.treeLines.size(); i++) {
               const app::treeLine& l = a.treeLines[i];
               f.key(int64_t(i)).box([&] {
                 a.treeRow(f, app::childPath(a.treeFolders[l.folder], l.entry->name), l.entry->name, l.depth,
                           l.cell != nullptr, l.cell && *l.cell);
               });
             }
           }).grow();
        });
      },
      *q.shaper, kWindow);
  scroll.offset.y = 16.f * float(kFolders * (kFiles + 1)) / 2;
  frames(state, h);
}
BENCHMARK(BM_TreeEveryRowFrame)->Unit(benchmark::kMillisecond);

void BM_BuildEditorMenu(benchmark::State& state) {
  HeadlessApp h;
  h->root = "/bench/ws";
  auto d = h->newDoc("/bench/ws/pkg/x_test.go", editor::NewBuffer("package pkg\n"));
  size_t n = 0;
  for (auto _ : state) {
    kit::MenuBuilder m;
    h->buildEditorMenu(m, d.get());
    n = m.items().size();
    benchmark::DoNotOptimize(m);
  }
  state.counters["items"] = double(n);
  recordLoad(state);
}
BENCHMARK(BM_BuildEditorMenu)->Unit(benchmark::kMicrosecond);

// The peer: the same 18 rows with their texts, straight into the builder.
void BM_MenuBuilderStraight(benchmark::State& state) {
  HeadlessApp h;
  h->root = "/bench/ws";
  auto d = h->newDoc("/bench/ws/pkg/x_test.go", editor::NewBuffer("package pkg\n"));
  kit::MenuBuilder probe;
  h->buildEditorMenu(probe, d.get());
  const std::vector<kit::MenuItem> items = probe.take();
  for (auto _ : state) {
    kit::MenuBuilder m;
    for (const kit::MenuItem& it : items) {
      if (it.kind == kit::MenuItem::Kind::Separator)
        m.separator();
      else
        m.item(it.label, it.shortcut, it.enabled, it.checked, [] {});
    }
    benchmark::DoNotOptimize(m);
  }
  recordLoad(state);
}
BENCHMARK(BM_MenuBuilderStraight)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
