// Every view keeps the window's structure: whatever the editor area or the bottom panel
// shows, however long, the status bar and the panel stay inside the window and no element
// reaches past what clips it, from the smallest window up.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>

#include "app/views/workbench_fixture.h"
#include "base/format.h"
#include "editor/document/buffer.h"
#include "files/viewer_text.h"
#include "history/store.h"

namespace kestrava::app {
namespace {

using testing::Workbench;

// The module path in go.mod; the made-up test events and coverage profile name the same one, so
// change it only here.
const std::string kMod = "example.org/fit";

// Gives n lines counted from 1, the first for "v" being a tab and "v1 := 1 // a line of the file".
std::string numberedLines(int n, std::string_view word) {
  std::string s;
  for (int i = 1; i <= n; i++) s += Sprintf("\t%s%d := %d // %s\n", std::string(word), i, i, "a line of the file");
  return s;
}

// A workspace with a Go file open, the minimap on; the views in the editor's place and the
// panel pages bring their own long contents.
std::shared_ptr<Doc> openLongFile(Workbench& w, const std::string& root, int lines = 300) {
  std::ofstream(root + "/go.mod") << "module " << kMod << "\n\ngo 1.19\n";
  std::ofstream(root + "/long.go") << "package fit\n\nfunc F() {\n" << numberedLines(lines, "v") << "}\n";
  w->minimapOn = true;
  return w->loadDoc(root + "/long.go").value();
}

// Fills the view's state by hand, so no repository is needed. The summaries run from "change 0" to
// "change 199", the row the wheel test looks for.
void gitHistory(Workbench& w, const std::string& root) {
  openLongFile(w, root);
  w->histView = {};
  w->histView.open = true;
  w->histView.path = root + "/long.go";
  for (int i = 0; i < 200; i++)
    w->histView.commits.push_back({Sprintf("%07x", 0xabc000 + i), "Dev", "3 days ago", Sprintf("change %d", i)});
  w->fillHistDiff(w->histView, numberedLines(3000, "old"), numberedLines(3000, "new"), "abc ↔ 当前");
}

void localHistory(Workbench& w, const std::string& root) {
  openLongFile(w, root);
  w->histView = {};
  w->histView.open = true;
  w->histView.mode = histLocal;
  w->histView.path = root + "/long.go";
  w->histView.blank = true;
  for (int i = 0; i < 200; i++) {
    history::histItem it;
    // The steps are 60000 apart, so the last item lies at 1700000000000 + 199 * 60000. The wheel
    // test formats that same sum to find the row; change both together.
    it.Time = 1700000000000 + int64_t(i) * 60000;
    it.Reason = "save";
    it.Path = w->histView.path;
    w->histView.items.push_back(it);
  }
}

void binaryViewer(Workbench& w, const std::string& root) {
  std::string bytes;
  // 7 and 256 share no factor, so each run of 256 bytes holds every byte value once, zero
  // included. The wheel test builds the same bytes to work out the last dump row, so the two loops
  // must agree.
  for (int i = 0; i < 4096; i++) bytes += char(i * 7 % 256);
  std::ofstream(root + "/data.bin", std::ios::binary) << bytes;
  // A failed ASSERT returns from this helper only; the calling test goes on with its own checks.
  ASSERT_TRUE(w->loadDoc(root + "/data.bin"));
}

// Both sides get their text directly, 5000 lines that differ throughout, so the view has long
// content without running a comparison here.
void diffView(Workbench& w, const std::string& root) {
  openLongFile(w, root);
  w->diff.open = true;
  w->diff.path = root + "/long.go";
  w->diff.st->Old = editor::NewBuffer(numberedLines(5000, "old"));
  w->diff.st->New = editor::NewBuffer(numberedLines(5000, "new"));
}

void searchHits(Workbench& w, const std::string& root) {
  openLongFile(w, root);
  w->OpenSearch();
  w->pal.query = w->pal.lastQ = "line";
  for (int i = 0; i < 5000; i++)
    w->pal.items.push_back({1, root + "/long.go", i + 4, "long.go", "", Sprintf("hit %d", i), i});
}

void testTree(Workbench& w, const std::string& root) {
  openLongFile(w, root);
  // Odd tests get "pass" and even ones only "run", so the tree holds finished and unfinished tests
  // together. Five digits make the last one Test02999.
  for (int i = 0; i < 3000; i++)
    w->applyTestEvent({i % 2 ? "pass" : "run", kMod, Sprintf("Test%05d", i), 0, ""});
  w->panel = true;
  // The panel's page is picked by number; the helpers below set 0, 1, 4 and 6 for theirs.
  w->panelTab = 5;
}

void outputPage(Workbench& w, const std::string& root) {
  openLongFile(w, root);
  for (int i = 0; i < 10000; i++) w->appendOut(Sprintf("long.go:%d:2: output line %d", i + 4, i));
  w->panel = true;
  w->panelTab = 0;
}

void problemsPage(Workbench& w, const std::string& root) {
  auto d = openLongFile(w, root, 10000);
  for (int i = 0; i < 10000; i++) d->problems.push_back({d->path, i + 4, 2, Sprintf("declared and not used: v%d", i), 0, ""});
  w->panel = true;
  w->panelTab = 1;
}

void breakpointsPage(Workbench& w, const std::string& root) {
  auto d = openLongFile(w, root, 10000);
  // Breakpoints are kept by path and then by line, so the 10000 different lines make 10000
  // entries.
  for (int i = 0; i < 10000; i++) w->bps[d->path][i + 4] = {"", true};
  w->panel = true;
  w->panelTab = 4;
}

void coveragePage(Workbench& w, const std::string& root) {
  openLongFile(w, root);
  std::string profile;
  // One block per file in Go's cover profile format: start and end position, number of statements,
  // run count. The count alternates, so p00000.go is uncovered and p00001.go covered.
  for (int i = 0; i < 10000; i++) profile += Sprintf("%s/p%05d.go:1.1,2.1 1 %d\n", kMod, i, i % 2);
  w->applyCoverage(profile, root, kMod);
  w->panel = true;
  w->panelTab = 6;
}

TEST(WindowFit, EveryViewKeepsTheStatusBarAndThePanelInsideTheWindow) {
  struct Case {
    const char* name;
    std::function<void(Workbench&, const std::string&)> setUp;
  };
  const Case cases[] = {
      {"the editor with the minimap", [](Workbench& w, const std::string& r) { openLongFile(w, r, 10000); }},
      {"the editor with the panel open",
       [](Workbench& w, const std::string& r) {
         openLongFile(w, r, 10000);
         w->panel = true;
       }},
      {"git history", gitHistory},
      {"local history", localHistory},
      {"the binary viewer", binaryViewer},
      {"the diff view", diffView},
      {"the settings dialog",
       [](Workbench& w, const std::string& r) {
         openLongFile(w, r);
         w->OpenSettings();
       }},
      {"search hits", searchHits},
      {"the test tree", testTree},
      {"the output page", outputPage},
      {"the problems page", problemsPage},
      {"the breakpoints page", breakpointsPage},
      {"the coverage page", coveragePage},
  };
  const kit::Size sizes[] = {{720, 480}, {1320, 860}, {2560, 1440}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh workbench for each case keeps one view's state out of the next. Within a case the
    // same window then grows through the sizes, so the layout is also checked after a resize.
    Workbench w(sizes[0]);
    const std::string root = w.openWorkspace();
    c.setUp(w, root);
    for (const kit::Size size : sizes) {
      SCOPED_TRACE(Sprintf("%gx%g", size.w, size.h));
      w.frames.resize(size);
      w.redraw();
      w.frames.settle();
      const kit::Rect win{0, 0, size.w, size.h};
      // An element that was not built has no rectangle and counts as outside, so a missing bar
      // fails the check too.
      auto inWindow = [&](std::string_view key) {
        const auto r = w.frames.rect(key);
        return r && r->x >= 0 && r->y >= 0 && r->right() <= win.right() && r->bottom() <= win.bottom();
      };
      // Which of the status bars is built depends on the view; one of them inside the window is
      // enough.
      EXPECT_TRUE(inWindow("statusBar") || inWindow("viewerStatusBar") || inWindow("emptyStatusBar"));
      if (w->panel) {
        EXPECT_TRUE(inWindow("panelBody"));
      }
      const auto past = w.frames.window.boxesPastTheirClip();
      // The message is evaluated only when the expectation fails, so front() is not called on an
      // empty list.
      EXPECT_TRUE(past.empty()) << past.size() << " elements, the first " << past.front();
    }
  }
}

// Whether a node of the last frame named with the text lies inside the element's box.
bool shownIn(const Workbench& w, std::string_view text, std::string_view key) {
  const auto box = w.frames.rect(key);
  if (!box) return false;
  for (const auto& n : w.frames.window.accessibilityTree()) {
    if (n.name.find(text) == std::string::npos) continue;
    const kit::Rect r{float(n.bounds.x), float(n.bounds.y), float(n.bounds.w), float(n.bounds.h)};
    // Only the vertical extent is compared, with half a pixel of tolerance: a row cut off at the
    // top or bottom does not count, while one wider than the box does.
    if (r.y >= box->y - 0.5f && r.bottom() <= box->bottom() + 0.5f) return true;
  }
  return false;
}

// The output follows its end: its far row is the first one kept.
TEST(WindowFit, EveryLongListReachesItsFarRowByTheWheel) {
  std::string bytes;
  for (int i = 0; i < 4096; i++) bytes += char(i * 7 % 256);
  struct Case {
    const char* name;
    std::function<void(Workbench&, const std::string&)> setUp;
    std::string list, last;
    float dy = 20000;  // towards the end
  };
  const Case cases[] = {
      {"git history", gitHistory, "commits", "change 199"},
      {"local history", localHistory, "snapshots", history::historyTime(1700000000000 + 199 * 60000)},
      {"the binary viewer", binaryViewer, "info", files::hexDump(bytes, 512).back()},
      {"search hits", searchHits, "rows", "hit 4999"},
      {"the test tree", testTree, "tests", "Test02999"},
      // A rail button is keyed "output" too: the panel holds the page's list.
      {"the output page", outputPage, "panelBody", "", -20000},
      {"the problems page", problemsPage, "problems", "v9999"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Workbench w({1320, 860});
    const std::string root = w.openWorkspace();
    c.setUp(w, root);
    // Read after setUp, because only then is it known which output line is the first one kept.
    const std::string far = c.last.empty() ? w->out.front().Text : c.last;
    w.redraw();
    w.frames.settle();
    ASSERT_TRUE(w.frames.rect(c.list));
    // The row must start out of view, or finding it later would prove nothing about the wheel.
    ASSERT_FALSE(shownIn(w, far, c.list));
    const kit::Point at = w.frames.center(c.list);
    // Turns the wheel until the row shows, at most 300 times, so a list that never gets there
    // fails instead of hanging.
    for (int turn = 0; turn < 300 && !shownIn(w, far, c.list); turn++) {
      w.frames.wheel(at, 0, c.dy).frame();
      w.frames.settle();
    }
    EXPECT_TRUE(shownIn(w, far, c.list));
  }
}

}  // namespace
}  // namespace kestrava::app
