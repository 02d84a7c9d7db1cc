// The tests page on the workbench's main view, filled with events as a run delivers them: the
// rows and their labels, the header, the selected row's actions, and a large tree built only
// while in view.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/views/workbench_fixture.h"
#include "base/format.h"
#include "i18n/catalog.h"

namespace kestrava::app {
namespace {

using testing::Workbench;

const std::string kMod = "example.org/kfix/app";

struct TestPage : ::testing::Test {
  Workbench w;
  std::string root = w.openWorkspace();

  void SetUp() override {
    std::ofstream(root + "/go.mod") << "module " << kMod << "\n\ngo 1.19\n";
    std::ofstream main(root + "/main_test.go");
    for (int i = 1; i <= 12; i++) main << "// line " << i << "\n";
  }
  void event(std::string action, std::string pkg, std::string test, std::string output = {}, double elapsed = 0) {
    w->applyTestEvent({std::move(action), std::move(pkg), std::move(test), elapsed, std::move(output)});
  }
  void show() {
    w->panel = true;
    w->panelTab = 5;
    w.redraw();
  }
  // The centre of the button whose name holds the text.
  std::optional<kit::Point> buttonAt(std::string_view text) const {
    for (const auto& n : w.frames.window.accessibilityTree())
      if (n.role == kit::Role::Button && n.name.find(text) != std::string::npos)
        return kit::Point{float(n.bounds.x + n.bounds.w / 2), float(n.bounds.y + n.bounds.h / 2)};
    return std::nullopt;
  }
  int buttonsWith(std::string_view text) const {
    int count = 0;
    for (const auto& n : w.frames.window.accessibilityTree())
      count += n.role == kit::Role::Button && n.name.find(text) != std::string::npos;
    return count;
  }
  void click(std::string_view text) {
    auto at = buttonAt(text);
    ASSERT_TRUE(at) << text;
    w.frames.click(*at);
    w.h.drain();
    w.redraw();
  }
};

TEST_F(TestPage, EmptyUntilARunAndTheHeaderSwitches) {
  show();
  EXPECT_TRUE(w.shows(i18n::T("panel.noTest")));
  EXPECT_TRUE(w.button(i18n::T("panel.testAll")));
  EXPECT_TRUE(w.button(i18n::T("panel.testPkg")));
  w->test.pattern = "test -json ./...";
  w->testRace = true;
  w.redraw();
  EXPECT_TRUE(w.shows("test -json ./...  [-race]"));
  EXPECT_TRUE(w.shows(i18n::T("panel.test")));  // the page title without failures
}

TEST_F(TestPage, RowsCountsAndTheFailedRowsActions) {
  event("run", kMod, "TestFail");
  event("output", kMod, "TestFail", "=== RUN   TestFail\n");
  event("output", kMod, "TestFail", "    main_test.go:8: want 1, got 2\n");
  event("output", kMod, "TestFail", "    \n");
  event("fail", kMod, "TestFail", {}, 0.25);
  event("pass", kMod, "TestA/sub/deep", {}, 0);
  event("skip", kMod + "/p", "TestSkip");
  event("output", kMod + "/p", "", "ok  \tp\n");
  event("pass", kMod + "/p", "", {}, 1.5);
  w->test.running = true;
  show();
  EXPECT_TRUE(buttonAt(kMod + "（整个包）"));  // the module's own package keeps its path
  EXPECT_TRUE(buttonAt("p（整个包）"));
  EXPECT_TRUE(buttonAt("TestA/sub/deep"));
  EXPECT_TRUE(w.shows("✓ 1   ✗ 1   ○ 1"));
  EXPECT_TRUE(buttonAt("0.25s"));
  EXPECT_TRUE(buttonAt("1.50s"));
  EXPECT_TRUE(w.shows(i18n::T("panel.testRunning")));
  EXPECT_TRUE(w.shows(Sprintf(i18n::T("panel.testFail"), 1)));
  EXPECT_EQ(w->test.nodes[2].Depth, 3);
  // Package rows have no rerun; the first row is selected at the start.
  EXPECT_FALSE(w.button("重跑这个用例"));
  click("TestFail");
  EXPECT_EQ(w->test.sel, 1);
  EXPECT_TRUE(w.button("重跑这个用例"));
  EXPECT_TRUE(w.button("跳到 main_test.go:8"));
  EXPECT_TRUE(w.shows("    main_test.go:8: want 1, got 2"));
  EXPECT_FALSE(w.shows("    "));  // blank output lines are left out
  click("跳到 main_test.go:8");
  ASSERT_NE(w->doc(), nullptr);
  EXPECT_EQ(w->doc()->path, root + "/main_test.go");
  EXPECT_EQ(w->doc()->st.CursorPos(), (editor::Pos{7, 0}));
  click("TestA/sub/deep");
  EXPECT_TRUE(w.button("重跑这个用例"));
  EXPECT_FALSE(w.button("跳到 "));
}

TEST_F(TestPage, ALargeTreeBuildsTheRowsInViewOnly) {
  for (int i = 0; i < 10000; i++) event(i % 2 ? "pass" : "run", kMod, Sprintf("Test%05d", i));
  show();
  EXPECT_EQ(w->test.nodes.size(), 10001u);
  EXPECT_LT(buttonsWith("Test0"), 60);
  EXPECT_GE(buttonsWith("Test0"), 10);
  EXPECT_TRUE(buttonAt("Test00000"));
  // Scrolled to the end the last rows are there, and a click selects the row under it.
  w->test.scroll.offset.y = 1e9;
  w.redraw();
  w.redraw();
  ASSERT_TRUE(buttonAt("Test09999"));
  EXPECT_FALSE(buttonAt("Test00005"));
  EXPECT_TRUE(buttonAt(w->modulePrefix() + "（整个包）"));  // the selected row stays built
  click("Test09998");
  EXPECT_EQ(w->test.sel, 9999);
  EXPECT_TRUE(w.button("重跑这个用例"));
  ASSERT_TRUE(buttonAt("Test09999"));
}

}  // namespace
}  // namespace kestrava::app
