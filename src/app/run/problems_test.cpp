// The problems page: the workspace check with the real go tool on copies of the fixture
// module, the merged rows, and the context menus of the output and problems lists.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/testing/test_files.h"
#include "app/views/workbench_fixture.h"
#include "sys/process.h"
#include "base/test_paths.h"

namespace kestrava::app {
namespace {

namespace fs = std::filesystem;
using sys::testing::ScopedEnv;
using testing::HeadlessApp;
using testing::Workbench;

// The fixture module in a scratch folder, with the go tool's folders set for the workbench's
// children before any of them starts.
struct GoWorkspace {
  sys::testing::GoScratch mod{KESTRAVA_TESTDATA + "/gomod", KESTRAVA_GOCACHE};
  std::deque<std::string> names;  // stable: each ScopedEnv keeps its name's pointer
  std::vector<std::unique_ptr<ScopedEnv>> env;
  GoWorkspace() {
    for (const std::string& e : mod.env()) {
      const size_t eq = e.find('=');
      names.push_back(e.substr(0, eq));
      env.push_back(std::make_unique<ScopedEnv>(names.back().c_str(), e.substr(eq + 1)));
    }
  }
};

// The centre of the list row named so, if built.
std::optional<kit::Point> rowAt(const Workbench& w, std::string_view name) {
  for (const auto& n : w.frames.window.accessibilityTree())
    if (n.role == kit::Role::ListItem && n.name == name)
      return kit::Point{float(n.bounds.x + n.bounds.w / 2), float(n.bounds.y + n.bounds.h / 2)};
  return std::nullopt;
}

std::vector<std::string> texts(const App& a) {
  std::vector<std::string> out;
  for (const auto& l : a.out) out.push_back(l.Text);
  return out;
}

TEST(WorkspaceCheck, GoVetRowsFromTheFixture) {
  if (!sys::LookPath("go")) GTEST_SKIP() << "go is not installed (scripts/setup installs it)";
  GoWorkspace g;
  HeadlessApp h;
  h->setRoot(g.mod.root());
  h->RunWorkspaceCheck();
  EXPECT_TRUE(h->wsState.on);
  EXPECT_TRUE(h->panel);
  EXPECT_EQ(h->panelTab, 1);
  ASSERT_TRUE(h.settle());
  EXPECT_FALSE(h->wsState.on);
  ASSERT_EQ(h->wsState.items.size(), 1u);
  const Problem& p = h->wsState.items[0];
  EXPECT_EQ(p.Path, g.mod / "p/p.go");
  EXPECT_EQ(p.Line, 7);
  EXPECT_EQ(p.Col, 2);
  EXPECT_EQ(p.Source, "vet");
  EXPECT_NE(p.Text.find("self-assignment"), std::string::npos) << p.Text;

  // With a package that does not compile: its type error too, and no failure line.
  fs::create_directories(g.mod / "q");
  fs::copy_file(g.mod / "typeerr.go.txt", g.mod / "q/q.go");
  h->RunWorkspaceCheck();
  ASSERT_TRUE(h.settle());
  bool typed = false;
  for (const Problem& r : h->wsState.items) typed |= r.Path == g.mod / "q/q.go" && r.Line == 3;
  EXPECT_TRUE(typed);
  EXPECT_EQ(h->wsState.err, "");
  EXPECT_TRUE(h->out.empty()) << ::testing::PrintToString(texts(h.app()));
  EXPECT_EQ(h->panelTab, 1);
}

TEST(WorkspaceCheck, GoMissingIsReportedInTheOutput) {
  HeadlessApp h;
  ScopedEnv path("PATH", h.home() + "/no-bin");
  fs::create_directories(h.home() + "/ws");
  h->setRoot(h.home() + "/ws");
  h->RunWorkspaceCheck();
  ASSERT_TRUE(h.settle());
  EXPECT_EQ(texts(h.app()), (std::vector<std::string>{"go vet 失败："}));
  EXPECT_EQ(h->panelTab, 0);
  EXPECT_TRUE(h->wsState.items.empty());
}

TEST(WorkspaceCheck, AWorkspaceSwitchDropsTheRows) {
  if (!sys::LookPath("go")) GTEST_SKIP() << "go is not installed (scripts/setup installs it)";
  GoWorkspace g;
  HeadlessApp h;
  h->setRoot(g.mod.root());
  h->wsState.items = {{g.mod / "p/p.go", 1, 1, "old", 0, "vet"}};
  h->RunWorkspaceCheck();  // its result is posted, and applied only once drained
  fs::create_directories(h.home() + "/other");
  h->setRoot(h.home() + "/other");
  EXPECT_TRUE(h->wsState.items.empty());
  ASSERT_TRUE(h.settle());
  EXPECT_TRUE(h->wsState.items.empty());
  EXPECT_FALSE(h->wsState.on);
  EXPECT_TRUE(h->out.empty());
}

// A workspace with one open document holding a language server's row, and the check's rows.
struct Page {
  Workbench w{{1000, 700}};
  std::string root = w.openWorkspace("ws");
  std::shared_ptr<Doc> d;
  std::vector<std::string> copied;
  Page() {
    testing::writeFile(root + "/a.go", "package a\n");
    d = *w->loadDoc(root + "/a.go");
    d->problems = {{root + "/a.go", 3, 5, "undefined: x", 0, ""}};
    w->wsState.items = {{root + "/a.go", 3, 4, "undefined: x", 0, "vet"}, {root + "/b.go", 9, 1, "unused", 1, "vet"}};
    w->clipboardWrite = [this](std::string_view text) -> Result<void> {
      copied.emplace_back(text);
      return Ok();
    };
    w->panel = true;
    w->panelTab = 1;
    w.redraw();
  }
};

TEST(ProblemsPage, MergesTheCheckIntoTheDocumentsRows) {
  Page p;
  const std::vector<Problem> rows = p.w->allProblems();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], p.d->problems[0]);  // the language server's row stays, the check's goes
  EXPECT_EQ(rows[1].Path, p.root + "/b.go");
  EXPECT_TRUE(p.w.shows("语言服务器 1 · 工作区 1")) << ::testing::PrintToString(p.w.texts());
  EXPECT_TRUE(rowAt(p.w, "a.go:3  undefined: x"));
  EXPECT_TRUE(rowAt(p.w, "[vet] b.go:9  unused"));
  EXPECT_TRUE(p.w.shows("用右上角的「检查」跑一遍全工作区"));
  EXPECT_TRUE(p.w.button("检查"));  // the workspace has Go
}

TEST(PanelMenus, EntriesAndTheirTexts) {
  Page p;
  App& a = p.w.h.app();
  auto disabled = [](const std::vector<menuEntry>& es) {
    std::vector<bool> out;
    for (const auto& e : es)
      if (!e.divider) out.push_back(e.disabled);
    return out;
  };
  EXPECT_EQ(disabled(a.outputMenuEntries()), (std::vector<bool>{true, true, true}));  // an empty panel
  a.appendOut("one");
  a.appendOut("");
  a.appendOut("three");
  EXPECT_EQ(disabled(a.outputMenuEntries()), (std::vector<bool>{true, false, false}));
  a.outSel = 1;  // an empty line copies nothing
  EXPECT_EQ(disabled(a.outputMenuEntries()), (std::vector<bool>{true, false, false}));
  a.outSel = 2;
  auto entries = a.outputMenuEntries();
  EXPECT_EQ(disabled(entries), (std::vector<bool>{false, false, false}));
  a.appendOut("late");  // after the menu opened
  entries[0].action();
  entries[1].action();
  EXPECT_EQ(p.copied, (std::vector<std::string>{"three", "one\n\nthree"}));

  const auto rows = a.allProblems();
  EXPECT_EQ(disabled(a.problemMenuEntries({})), (std::vector<bool>{true, true}));
  a.probSel = -1;
  EXPECT_EQ(disabled(a.problemMenuEntries(rows)), (std::vector<bool>{true, false}));
  a.probSel = 1;
  auto probs = a.problemMenuEntries(rows);
  EXPECT_EQ(disabled(probs), (std::vector<bool>{false, false}));
  probs[0].action();
  probs[1].action();
  EXPECT_EQ(p.copied[2], "[vet] b.go:9  unused");
  EXPECT_EQ(p.copied[3], "a.go:3  undefined: x\n[vet] b.go:9  unused");
  entries[3].action();
  EXPECT_TRUE(a.out.empty());
}

TEST(PanelMenus, ARightClickOnAListOpensItsMenu) {
  Page p;
  auto at = rowAt(p.w, "[vet] b.go:9  unused");
  ASSERT_TRUE(at);
  p.w.frames.click(*at, kit::SecondaryButton);
  p.w.redraw();
  ASSERT_TRUE(p.w->popOpen);
  ASSERT_EQ(p.w->popEntries.size(), 2u);
  EXPECT_EQ(p.w->popEntries[1].label, "复制全部问题");
  p.w->closePop();
  p.w->appendOut("x");
  p.w->panelTab = 0;
  p.w.redraw();
  p.w.frames.click(*rowAt(p.w, "x"), kit::SecondaryButton);
  p.w.redraw();
  ASSERT_TRUE(p.w->popOpen);
  EXPECT_EQ(p.w->popEntries.size(), 4u);
}

TEST(ProblemsPage, AClickOpensTheRowsPlace) {
  Page p;
  testing::writeFile(p.root + "/b.go", "package a\n\n\n\n\n\n\n\nvar unused = 1\n");
  auto at = rowAt(p.w, "[vet] b.go:9  unused");
  ASSERT_TRUE(at);
  p.w.frames.click(*at);
  p.w.h.drain();
  p.w.redraw();
  ASSERT_EQ(p.w->probSel, 1);
  ASSERT_TRUE(p.w->doc());
  EXPECT_EQ(p.w->doc()->path, p.root + "/b.go");
  EXPECT_EQ(p.w->doc()->st.CursorPos(), (editor::Pos{8, 0}));
}

}  // namespace
}  // namespace kestrava::app
