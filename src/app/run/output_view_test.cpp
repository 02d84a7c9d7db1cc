// The bottom panel on the workbench's main view: the page bar, the run page, a click on a
// location line, and the status-bar button.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/views/tool_rail.h"
#include "app/views/workbench_fixture.h"
#include "i18n/catalog.h"
#include "base/test_paths.h"

namespace kestrava::app {
namespace {

using testing::Workbench;

// The centre of the list row exposed with that text.
std::optional<kit::Point> rowAt(const Workbench& w, std::string_view text) {
  for (const auto& n : w.frames.window.accessibilityTree())
    if (n.role == kit::Role::ListItem && n.name.find(text) != std::string::npos)
      return kit::Point{float(n.bounds.x + n.bounds.w / 2), float(n.bounds.y + n.bounds.h / 2)};
  return std::nullopt;
}

struct PanelView : ::testing::Test {
  Workbench w;
  std::string root = w.openWorkspace();
  void open() {
    w->panel = true;
    w.redraw();
  }
};

TEST_F(PanelView, TheRunPageWithoutLinesAndItsButtons) {
  open();
  EXPECT_TRUE(w.shows(i18n::T("panel.noOutput")));
  EXPECT_TRUE(w.shows(w->panelPageTitle()));
  EXPECT_TRUE(w.button(i18n::T("panel.clear")));
  EXPECT_TRUE(w.button(i18n::T("panel.hide")));
  EXPECT_FALSE(w.button(i18n::T("panel.stop")));  // only while a command runs
  w->running = true;
  w.redraw();
  EXPECT_TRUE(w.button(i18n::T("panel.stop")));
  EXPECT_TRUE(w.button(i18n::T("status.panelRun")));
  w->running = false;
  w.frames.click(w.frames.center("hidePanel"));
  EXPECT_FALSE(w->panel);
}

TEST_F(PanelView, PagesOfOtherFeaturesAndTheFallbacks) {
  open();
  w->panelTab = 2;  // no debug session: the run page
  w.redraw();
  EXPECT_EQ(w->panelTab, 0);
  w->panelTab = 4;  // no breakpoints
  w.redraw();
  EXPECT_EQ(w->panelTab, 0);
  w->panelTab = 5;
  w.redraw();
  EXPECT_TRUE(w.shows(panelPageName(5)));
  EXPECT_FALSE(w.button(i18n::T("panel.clear")));
}

TEST_F(PanelView, AClickOnALocationLineOpensTheFile) {
  std::filesystem::create_directories(root + "/q");
  std::filesystem::copy_file(std::string(KESTRAVA_TESTDATA) + "/gomod/typeerr.go.txt", root + "/q/q.go");
  w->appendOut("# example.org/kfix/app/q");
  w->appendOut("q/q.go:3:23: cannot use \"x\" (untyped string constant) as int value in return statement");
  open();
  auto header = rowAt(w, "# example.org");
  ASSERT_TRUE(header);
  w.frames.click(*header);  // no location: selected, nothing opens
  w.h.drain();
  EXPECT_EQ(w->outSel, 0);
  EXPECT_EQ(w->doc(), nullptr);
  auto at = rowAt(w, "q/q.go:3:23");
  ASSERT_TRUE(at);
  w.frames.click(*at);
  w.h.drain();
  EXPECT_EQ(w->outSel, 1);
  ASSERT_NE(w->doc(), nullptr);
  EXPECT_EQ(w->doc()->path, root + "/q/q.go");
  EXPECT_EQ(w->doc()->st.CursorPos(), (editor::Pos{2, 22}));
}

TEST_F(PanelView, AFullLogBuildsOnlyTheRowsInViewAndShowsItsEnd) {
  for (int i = 0; i < 8000; i++) w->appendOut("line " + std::to_string(i));
  open();
  w.redraw();  // the list's room is known from its first layout on
  int rows = 0;
  for (const auto& n : w.frames.window.accessibilityTree()) rows += n.role == kit::Role::ListItem;
  EXPECT_GT(rows, 0);
  EXPECT_LT(rows, 40);  // a panel's height of rows, not 8,000
  EXPECT_TRUE(rowAt(w, "line 7999"));
  EXPECT_FALSE(rowAt(w, "line 0"));
}

TEST_F(PanelView, TheStatusBarButtonTogglesThePanel) {
  ASSERT_TRUE(w.button(i18n::T("status.panel")));
  w.frames.click(w.frames.center("panelHint"));
  EXPECT_TRUE(w->panel);
  w.frames.click(w.frames.center("panelHint"));
  EXPECT_FALSE(w->panel);
}

}  // namespace
}  // namespace kestrava::app
