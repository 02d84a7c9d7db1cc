#include <cmath>
#include <filesystem>
#include <initializer_list>

#include <gtest/gtest.h>

#include "app/testing/test_files.h"
#include "app/views/workbench_fixture.h"

namespace kestrava::app {
namespace {

using kit::testing::PaintOp;
using namespace std::chrono_literals;

// A workbench on a workspace "proj" holding the given entries ("name/" is a folder).
struct TreeBench : testing::Workbench {
  std::string root;
  explicit TreeBench(std::initializer_list<std::string_view> files, std::string_view name = "proj") {
    root = h.home() + "/" + std::string(name);
    for (std::string_view f : files) {
      if (f.ends_with('/'))
        std::filesystem::create_directories(path(f));
      else
        testing::writeFile(path(f), "x");
    }
    h->setRoot(root);
    settle();
  }
  std::string path(std::string_view rel) const { return root + "/" + std::string(rel.substr(0, rel.find_last_not_of('/') + 1)); }
  // Runs what the workbench posted and its background tasks, then a frame.
  void settle() {
    h.settle();
    redraw();
  }
  std::optional<kit::Rect> row(std::string_view rel) const { return frames.rect(path(rel)); }
  void click(std::string_view rel, kit::Mods mods = 0, int button = kit::PrimaryButton) {
    const kit::Point p = frames.center(path(rel));
    frames.press(p, button, 1, mods).release(p, button, mods);
    frames.frame();
    settle();
  }
  // The colour of the box painted over the whole row, if any.
  std::optional<kit::Color> highlight(std::string_view rel) const {
    const kit::Rect r = *row(rel);
    for (const PaintOp& op : frames.painter.of(PaintOp::Kind::FillRect))
      if (op.rect == r && op.radius == 3) return op.color;
    return std::nullopt;
  }
  // The colour of the last text painted in the row: its name (no git badge follows here).
  kit::Color label(std::string_view rel) const {
    const kit::Rect r = *row(rel);
    kit::Color c;
    for (const PaintOp& op : frames.painter.of(PaintOp::Kind::DrawLine))
      if (op.rect.y > r.y && op.rect.y <= r.bottom() && op.rect.x >= r.x && op.rect.x < r.x + r.w) c = op.color;
    return c;
  }
  std::vector<std::string> selection() {
    std::vector<std::string> out;
    for (const auto& [p, on] : h->sel)
      if (on) out.push_back(p.substr(root.size() + 1));
    return out;
  }
  std::string active() { return h->active.empty() ? "" : h->active.substr(root.size() + 1); }
  bool isOpen(std::string_view rel) {
    auto it = h->open.find(path(rel));
    return it != h->open.end() && *it->second;
  }
};

TEST(ProjectTree, HiddenEntriesAndTheCardsTexts) {
  struct Case {
    std::string_view entry;
    bool shown;
  };
  const Case cases[] = {
      {".git/", false},       {".idea/", false},    {".kestrava/", false}, {"node_modules/", false},
      {".github/", true},     {"__debug_bin1234", false}, {"app.exe", false},    {"pkg.test", false},
      {"APP.EXE", true},      {"main.go", true},
  };
  TreeBench w({".git/", ".idea/", ".kestrava/", "node_modules/", ".github/", "__debug_bin1234", "app.exe",
               "pkg.test", "APP.EXE", "main.go"},
              "proj工作区");
  for (const Case& c : cases) EXPECT_EQ(w.row(c.entry).has_value(), c.shown) << c.entry;
  EXPECT_TRUE(w.shows("PROJ工作区"));  // the workspace's name in upper case
  EXPECT_TRUE(w.shows(w.root));        // and its path in the footer
  EXPECT_TRUE(w.shows("项目"));
}

TEST(ProjectTree, ClicksByModifier) {
  struct Case {
    const char* name;
    kit::Mods mods;
    std::vector<std::string> sel;  // empty: whatever the range selection makes of it
    std::string anchor, active;
  };
  const Case cases[] = {
      {"plain", 0, {"b.go"}, "b.go", "b.go"},
      {"Ctrl", kit::ModCtrl, {"a.go", "b.go"}, "b.go", "a.go"},
      {"Shift", kit::ModShift, {}, "a.go", "a.go"},
      {"Ctrl+Shift", kit::Mods(kit::ModCtrl | kit::ModShift), {"a.go", "b.go"}, "b.go", "a.go"},
      {"Alt", kit::ModAlt, {"b.go"}, "b.go", "b.go"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TreeBench w({"a.go", "b.go"});
    w.click("a.go");
    ASSERT_EQ(w.active(), "a.go");
    w.click("b.go", c.mods);
    if (!c.sel.empty()) {
      EXPECT_EQ(w.selection(), c.sel);
    }
    EXPECT_EQ(w->selAnchor, w.path(c.anchor));
    EXPECT_EQ(w.active(), c.active);
    // Two selected files both show as selected; one alone shows only as the open file.
    const auto selected = w->th.accent.withAlpha(0.3), activeBg = w->th.accent.withAlpha(0.16);
    if (c.sel.size() == 2) {
      EXPECT_EQ(w.highlight("a.go"), selected);
      EXPECT_EQ(w.highlight("b.go"), selected);
    }
    if (c.sel.size() == 1) {
      EXPECT_EQ(w.highlight("b.go"), activeBg);
      EXPECT_EQ(w.highlight("a.go"), std::nullopt);
    }
  }
  // A ctrl click on a selected path takes it out again.
  TreeBench w({"a.go", "b.go"});
  w.click("a.go", kit::ModCtrl);
  w.click("b.go", kit::ModCtrl);
  w.click("a.go", kit::ModCtrl);
  EXPECT_EQ(w.selection(), std::vector<std::string>{"b.go"});
  EXPECT_EQ(w.active(), "");
}

TEST(ProjectTree, AFolderClickOpensItAtOnceAndKeepsItSelected) {
  TreeBench w({"dir/x.go", "z.go"});
  EXPECT_FALSE(w.row("dir/x.go"));
  const kit::Point p = w.frames.center(w.path("dir"));
  w.frames.press(p).release(p);
  w.frames.frame();  // one frame: the children are there
  EXPECT_TRUE(w.row("dir/x.go"));
  EXPECT_TRUE(w.isOpen("dir"));
  EXPECT_EQ(w.selection(), std::vector<std::string>{"dir"});
  EXPECT_EQ(w.highlight("dir"), w->th.accent.withAlpha(0.3));
  EXPECT_EQ(w.label("dir"), w->th.text);
  w.click("dir");
  EXPECT_FALSE(w.row("dir/x.go"));
  EXPECT_EQ(w.highlight("dir"), w->th.accent.withAlpha(0.3));
}

TEST(ProjectTree, SelectedAndActiveColours) {
  TreeBench w({"a.go", "b.go", "c.go"});
  w.click("c.go");                // opens c.go: the active row
  w.click("c.go", kit::ModCtrl);  // and takes it out of the selection
  w.click("a.go", kit::ModCtrl);
  w.click("b.go", kit::ModCtrl);
  ASSERT_EQ(w.active(), "c.go");
  EXPECT_EQ(w.highlight("c.go"), w->th.accent.withAlpha(0.16));
  EXPECT_EQ(w.label("c.go"), w->th.accent);
  for (const char* rel : {"a.go", "b.go"}) {
    EXPECT_EQ(w.highlight(rel), w->th.accent.withAlpha(0.3)) << rel;
    EXPECT_EQ(w.label(rel), w->th.text) << rel;
  }
  // Selected wins over active.
  w.click("c.go", kit::ModCtrl);
  EXPECT_EQ(w.highlight("c.go"), w->th.accent.withAlpha(0.3));
  EXPECT_EQ(w.label("c.go"), w->th.text);
}

// The chevron's angle as the last paint turned it.
float chevronAngle(const TreeBench& w) {
  for (const PaintOp& op : w.frames.painter.of(PaintOp::Kind::Transform))
    if (op.transform.b != 0 || op.transform.a < 0.9999f)
      return std::atan2(op.transform.b, op.transform.a) * 180 / std::numbers::pi_v<float>;
  return 0;
}

TEST(ProjectTree, TheChevronTurnsToNinetyIn140msEasingOut) {
  TreeBench w({"dir/x.go"});
  EXPECT_EQ(chevronAngle(w), 0);
  const kit::Point p = w.frames.center(w.path("dir"));
  w.frames.press(p).release(p);
  w.frames.frame();
  w.frames.advance(70ms);
  w.frames.frame();
  const float half = chevronAngle(w);
  EXPECT_GT(half, 45 + 5);  // ahead of a linear turn
  EXPECT_LT(half, 90);
  w.frames.advance(70ms);
  w.frames.frame();
  EXPECT_NEAR(chevronAngle(w), 90, 0.01);
}

TEST(ProjectTree, RevealActive) {
  // Outside the workspace, and in a folder whose name only begins with the workspace's.
  for (const char* other : {"elsewhere/a.go", "proj2/a.go"}) {
    SCOPED_TRACE(other);
    TreeBench w({"dir/"});
    const std::string file = w.h.home() + "/" + other;
    testing::writeFile(file, "package a\n");
    ASSERT_TRUE(w->loadDoc(file).has_value());
    w->RevealActive();
    EXPECT_FALSE(w->revealPending);
    for (const auto& [path, cell] : w->open) EXPECT_FALSE(*cell) << path;
  }
  // Three folders deep, far below the viewport.
  std::vector<std::string> files;
  for (int i = 0; i < 60; i++) files.push_back("a/b/c/f" + std::to_string(100 + i) + ".txt");
  TreeBench w({"a/b/c/x.go", "top.go"});
  for (const auto& f : files) testing::writeFile(w.path(f), "x");
  w->Refresh();
  ASSERT_TRUE(w->loadDoc(w.path("a/b/c/x.go")).has_value());
  w->RevealActive();
  for (const char* dir : {"a", "a/b", "a/b/c"}) EXPECT_TRUE(w.isOpen(dir)) << dir;
  EXPECT_TRUE(*w->open.at(w.root));
  EXPECT_TRUE(w->revealPending);
  w.settle();
  EXPECT_FALSE(w->revealPending);
  const auto row = w.row("a/b/c/x.go"), list = w.frames.rect("treeRows");
  ASSERT_TRUE(row && list);
  EXPECT_GE(row->y, list->y);
  EXPECT_LE(row->bottom(), list->bottom());
  EXPECT_FALSE(w.row("a"));  // scrolled out above
  EXPECT_EQ(w.highlight("a/b/c/x.go"), w->th.accent.withAlpha(0.16));
}

TEST(ProjectTree, RevealStaysPendingWhileTheRowIsHidden) {
  TreeBench w({"a/x.go"});
  ASSERT_TRUE(w->loadDoc(w.path("a/x.go")).has_value());
  w->RevealActive();
  *w->open.at(w.path("a")) = false;  // closed again before the tree was built
  w.settle();
  EXPECT_TRUE(w->revealPending);
}

TEST(ProjectTree, CollapseAll) {
  TreeBench w({"a/b/x.go", "c/y.go"});
  w.click("a");
  w.click("a/b");
  w.click("c");
  ASSERT_TRUE(w.row("a/b/x.go") && w.row("c/y.go"));
  w.frames.click(w.frames.center("collapse"));
  w.settle();
  for (const char* dir : {"a", "a/b", "c"}) EXPECT_FALSE(w.isOpen(dir)) << dir;
  EXPECT_FALSE(w.row("a/b"));
  EXPECT_FALSE(w.row("c/y.go"));
  EXPECT_TRUE(w.row("a") && w.row("c"));
}

TEST(ProjectTree, ARightClickOpensTheRowsMenuAtTheRow) {
  TreeBench w({"dir/", "a.go"});
  const kit::Rect r = *w.row("a.go");
  w.click("a.go", 0, kit::SecondaryButton);
  EXPECT_TRUE(w.selection().empty());  // neither selected nor opened
  EXPECT_EQ(w.active(), "");
  // The menu's entries come from treeEntries; with entries it opens under the row.
  EXPECT_EQ(w->popOpen, !w->treeEntries(w.path("a.go"), false).empty());
  if (w->popOpen) {
    EXPECT_EQ(w->popRect, r);
  }
}

}  // namespace
}  // namespace kestrava::app
