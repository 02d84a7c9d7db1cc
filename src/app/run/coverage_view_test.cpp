// The coverage page on the workbench's main view: the empty page, the rows of an applied
// profile least covered first, the failure row and its way to the run output, and the clear
// button, which empties the data and the open documents' colours.
#include <gtest/gtest.h>

#include <fstream>

#include "app/views/workbench_fixture.h"
#include "i18n/catalog.h"

namespace kestrava::app {
namespace {

using testing::Workbench;

const std::string kMod = "example.org/m";

struct CoveragePage : ::testing::Test {
  Workbench w;
  std::string root = w.openWorkspace();

  void show() {
    w->panel = true;
    w->panelTab = 6;
    w.redraw();
  }
  void click(std::string_view name) {
    for (const auto& n : w.frames.window.accessibilityTree())
      if (n.role == kit::Role::Button && n.name == name) {
        w.frames.click({float(n.bounds.x + n.bounds.w / 2), float(n.bounds.y + n.bounds.h / 2)});
        w.h.drain();
        w.redraw();
        return;
      }
    ADD_FAILURE() << "no button " << name;
  }
  // The indexes of the texts in the last frame, -1 for one not shown.
  int64_t at(std::string_view text) const {
    auto t = w.texts();
    auto it = std::find(t.begin(), t.end(), text);
    return it == t.end() ? -1 : it - t.begin();
  }
};

TEST_F(CoveragePage, EmptyUntilAProfileIsApplied) {
  show();
  EXPECT_TRUE(w.shows(i18n::T("panel.noCoverage")));
  EXPECT_TRUE(w.shows(i18n::T("panel.noCoverageHint")));
  EXPECT_TRUE(w.button("统计覆盖率"));
  EXPECT_FALSE(w.button("清除"));
  w->cover.running = true;
  w.redraw();
  EXPECT_TRUE(w.shows("统计中…"));
}

TEST_F(CoveragePage, RowsFailureRowAndClear) {
  std::ofstream(root + "/a.go") << "package m\n\nfunc A() {\n}\n";
  ASSERT_TRUE(w->loadDoc(root + "/a.go"));
  w->applyCoverage(kMod + "/a.go:3.1,4.2 3 1\n" + kMod + "/a.go:3.1,4.2 1 0\n" + kMod + "/b/b.go:1.1,2.1 1 0\n" +
                       kMod + "/c.go:1.1,2.1 1 1\n" + kMod + "/c.go:2.1,2.9 1 0\n",
                   root, kMod);
  w->cover.failMsg = "1 个用例失败（退出码 1），覆盖率数字仅供参考";
  show();
  EXPECT_TRUE(w.shows("覆盖率 57.1%"));  // 4 of 7 statements
  EXPECT_TRUE(w.shows("⚠ 1 个用例失败（退出码 1），覆盖率数字仅供参考"));
  EXPECT_TRUE(w.shows("覆盖 75%"));  // the status bar, of a.go
  // Least covered first, each percentage before its file.
  const int64_t b = at(kMod + "/b/b.go"), c = at(kMod + "/c.go"), a = at(kMod + "/a.go");
  ASSERT_GE(b, 0);
  EXPECT_LT(b, c);
  EXPECT_LT(c, a);
  EXPECT_EQ(at("0%"), b - 1);
  EXPECT_EQ(at("50%"), c - 1);
  EXPECT_EQ(at("75%"), a - 1);

  click(std::string(i18n::T("panel.viewTestOutput")));
  EXPECT_EQ(w->panelTab, 0);
  show();
  click("清除");
  EXPECT_TRUE(w->cover.files.empty());
  EXPECT_TRUE(w->cover.failMsg.empty());
  EXPECT_TRUE(w->doc()->coverBG.empty());
  EXPECT_TRUE(w.shows(i18n::T("panel.noCoverage")));
  EXPECT_FALSE(w.shows("覆盖 75%"));
}

}  // namespace
}  // namespace kestrava::app
