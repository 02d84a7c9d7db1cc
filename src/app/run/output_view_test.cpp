// The bottom panel on the workbench's main view: the page bar, the run page, a click on a
// location line, and the status-bar button.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "app/testing/headless_app.h"
#include "app/views/tool_rail.h"
#include "kit/testing/fake_shaper.h"
#include "kit/testing/harness.h"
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

// Remembers the family each text was last shaped in.
struct FamilyShaper final : kit::Shaper {
  kit::testing::FakeShaper fake;
  std::map<std::string, std::string> family;
  kit::LayoutPtr shape(std::string_view text, const kit::TextStyle& style, std::span<const kit::StyleSpan> spans,
                       float wrapWidth) override {
    family[std::string(text)] = style.family;
    return fake.shape(text, style, spans, wrapWidth);
  }
  kit::FontMetrics metrics(const kit::TextStyle& style) override { return fake.metrics(style); }
  uint64_t generation() const override { return fake.generation(); }
  std::vector<kit::FontFamily> families() override { return fake.families(); }
};

// Columns a program aligns with tabs and spaces stay aligned: its lines are drawn in the
// editor's monospaced family, the workbench's own lines in the UI font.
TEST(OutputRows, AProgramsOwnLinesUseTheEditorsMonospacedFamily) {
  struct Case {
    std::string editorFamily, want;
  };
  for (const Case& c : {Case{"", "monospace"}, Case{"Fake Mono", "Fake Mono"}}) {
    testing::HeadlessApp h;
    h->applied.FontFamily = c.editorFamily;
    h->th.fontFamily = "Fake Sans";
    h->appendOut("$ go test -v ./...");
    h->appendProgramOut("=== RUN   TestDecode");
    h->appendProgramOut("name\tsize\ttype");
    h->appendOut("已重命名 a.go");
    FamilyShaper shaper;
    kit::testing::Harness frames(
        [&](kit::Frame& f) {
          f.setTheme(h->th);
          f.column([&] { h->runView(f); }).fillWidth().fillHeight();
        },
        shaper, {800, 300});
    frames.frame();
    EXPECT_EQ(shaper.family["=== RUN   TestDecode"], c.want);
    EXPECT_EQ(shaper.family["name\tsize\ttype"], c.want);
    EXPECT_EQ(shaper.family["$ go test -v ./..."], "Fake Sans");
    EXPECT_EQ(shaper.family["已重命名 a.go"], "Fake Sans");
  }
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
