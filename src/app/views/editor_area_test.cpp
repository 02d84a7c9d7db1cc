#include <gtest/gtest.h>

#include "app/views/tabs_fixture.h"

namespace kestrava::app {
namespace {

using testing::Tabs;
using K = kit::testing::PaintOp::Kind;

struct Steps {
  std::vector<std::string> seen;
  explicit Steps(Tabs& t) {
    t.w->areaTrace = [this](std::string_view s) { seen.emplace_back(s); };
  }
  // The steps of the frames since the last call.
  std::vector<std::string> take() { return std::exchange(seen, {}); }
};

// Whether steps is one or more passes of the same sequence.
bool passesOf(const std::vector<std::string>& steps, const std::vector<std::string>& pass) {
  if (steps.empty() || steps.size() % pass.size() != 0) return false;
  for (size_t i = 0; i < steps.size(); i++)
    if (steps[i] != pass[i % pass.size()]) return false;
  return true;
}

TEST(EditorArea, ItsStepsInOrder) {
  Tabs t({"a.go"});
  Steps s(t);
  t.w->pendingCmd = editor::Command::SelectAll;
  t.w.redraw();
  const auto steps = s.take();
  EXPECT_TRUE(passesOf(steps, {"pendingCmd", "decorate", "breadcrumb", "editor", "minimap"}))
      << ::testing::PrintToString(steps);
  EXPECT_EQ(t.w->pendingCmd, editor::Command::None);

  // The history view and the diff view take the area's place, and nothing else runs.
  t.w->histView.open = true;
  t.w->diff.open = true;
  t.w.redraw();
  EXPECT_TRUE(passesOf(s.take(), {"historyView"}));
  EXPECT_FALSE(t.w.frames.rect("editor").has_value());
  t.w->histView.open = false;
  t.w.redraw();
  EXPECT_TRUE(passesOf(s.take(), {"renderDiff"}));
}

TEST(EditorArea, ScrollingPastTheEndIsAlwaysOff) {
  Tabs t({"a.go"});
  t.w->docs[0]->st.NoScrollPastEnd = false;
  t.w.redraw();
  EXPECT_TRUE(t.w->docs[0]->st.NoScrollPastEnd);
}

TEST(EditorArea, AViewerLeavesTheFocusRequestToTheEditor) {
  Tabs t({"a.go", "说明.md"});
  Steps s(t);
  auto md = t.w->docs[1];
  ASSERT_EQ(md->kind, files::fileKind::Markdown);
  t.w.frames.settle();
  ASSERT_TRUE(md->st.ed().focused) << "a Markdown document out of preview is edited as text";

  md->preview = true;
  t.w->wantFocus = true;
  t.w.redraw();
  EXPECT_TRUE(passesOf(s.take(), {"viewerArea"}));
  EXPECT_TRUE(t.w->wantFocus);

  // The next editor built takes the request: a document whose editor had lost the focus.
  t.w.frames.click(t.w.frames.center("label"));  // the first tab's label takes the focus
  t.w.frames.settle();
  auto go = t.w->docs[0];
  ASSERT_EQ(t.w->active, go->path);
  t.w.frames.click(t.w.frames.center("label"));
  t.w.frames.settle();
  ASSERT_FALSE(go->st.ed().focused);
  t.w->wantFocus = true;
  t.w.redraw();
  EXPECT_FALSE(t.w->wantFocus);
  t.w.redraw();  // the editor sees its focus when next built
  EXPECT_TRUE(go->st.ed().focused);
}

TEST(EditorArea, EmptyAreaTexts) {
  Tabs t;
  EXPECT_TRUE(t.w.shows("没有打开的文件"));
  EXPECT_TRUE(t.w.shows("在左侧单击文件即可打开"));
  EXPECT_FALSE(t.w.frames.rect("tabBar").has_value());
}

TEST(EditorArea, TheSeparatorStandsAtTheEditorsGutter) {
  Tabs t({"a.go"});
  auto d = t.w->docs[0];
  // Breakpoint marks with the numbers hidden: the editor makes room for the marks.
  d->st.LineNumbers = editor::LineNumbersHidden;
  d->st.GutterMarks = {{0, kit::Color{255, 0, 0, 255}}};
  t.w.redraw();
  t.w.frames.settle();
  const kit::Rect ed = *t.w.frames.rect("editor");
  const double gutter = d->st.ed().gutterW;
  ASSERT_GT(gutter, 0);
  std::vector<kit::Rect> lines;
  for (const auto& op : t.w.frames.painter.of(K::FillRect))
    if (op.rect.w == 1 && op.rect.h == ed.h && op.color == t.w->th.border) lines.push_back(op.rect);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], (kit::Rect{ed.x + float(gutter) - 1, ed.y, 1, ed.h}));
}

}  // namespace
}  // namespace kestrava::app
