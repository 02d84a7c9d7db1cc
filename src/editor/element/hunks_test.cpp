// Change markers against a diff base in a shown editor: the model it keeps, going from hunk
// to hunk with wrap-around, and reverting the hunks under the selections in one undo step.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "editor/core/hunks.h"
#include "editor/core/state.h"
#include "editor/element/element.h"
#include "kit/frame.h"
#include "kit/testing/harness.h"

namespace kestrava::editor {
namespace {

using kit::testing::Harness;

// A State with a diff base, shown in a 400 x 300 window.
struct withBase {
  // Declared before the harness, so it is built first and destroyed last: the harness's frame
  // callback reads it through this.
  State st;
  Harness h{[this](kit::Frame& f) {
              f.column([&] {
                 f.key("editor");
                 View(f, st).grow(1).fillWidth();
               })
                  .fillWidth()
                  .fillHeight();
            },
            {400, 300}};

  // Both buffers are in place before the frame at the end, so a test can use model() as soon as
  // the fixture is built.
  withBase(std::string_view base, std::string_view text) {
    st.Buffer = NewBuffer(text);
    st.DiffBase = NewBuffer(base);
    h.window.setLocale("en");
    h.frame();
  }
  // A frame after a change the window was not told of.
  void rebuild() {
    st.ed().services.redraw();
    h.frame();
  }
  // Needs a diff base: gitDiff is null once DiffBase is dropped and a frame has run.
  diffModel& model() { return *st.ed().gitDiff; }
  int64_t line() { return st.CursorPos().Line; }
  // Columns are added to the line's start as byte offsets and not clamped, so they must lie within
  // the line.
  void select(Pos from, Pos to) {
    Editor& e = st.ed();
    e.setSels(
        {e.newSel(e.view.text.LineStart(from.Line) + from.Col, e.view.text.LineStart(to.Line) + to.Col)}, 0);
  }
};

// Ten lines l0..l9; the text changes l2 and l3, removes l5 and adds a line after l7.
constexpr const char* base = "l0\nl1\nl2\nl3\nl4\nl5\nl6\nl7\nl8\nl9";
constexpr const char* text = "l0\nl1\nL2\nL3\nl4\nl6\nl7\nnew\nl8\nl9";

// The two buffers are distinct but hold the same text. With no hunk to go to or to revert, both
// commands report false and the caret stays where it was.
TEST(Hunks, ABaseEqualToTheTextMarksNothing) {
  withBase s(text, text);
  ASSERT_TRUE(s.st.ed().gitDiff);
  EXPECT_TRUE(s.model().hunks().empty());
  EXPECT_FALSE(s.st.Run(Command::NextHunk));
  EXPECT_FALSE(s.st.Run(Command::RevertHunk));
  EXPECT_EQ(s.line(), 0);
}

TEST(Hunks, TheEditorFollowsItsBaseAndText) {
  withBase s(base, text);
  ASSERT_EQ(s.model().hunks(), (std::vector<diff::Hunk>{{2, 4, 2, 4}, {5, 6, 5, 5}, {8, 8, 7, 8}}));
  EXPECT_EQ(s.model().status(5), 3) << "a line gone between l4 and l6: marked on l6";
  s.st.DiffBase->Edit({{0, 2, "L0"}});
  s.rebuild();
  EXPECT_EQ(s.model().hunks().front(), (diff::Hunk{0, 1, 0, 1}));
  s.st.DiffBase = nullptr;
  s.rebuild();
  EXPECT_FALSE(s.st.ed().gitDiff);
  EXPECT_FALSE(s.st.Run(Command::NextHunk));
}

TEST(Hunks, NextAndPreviousWrapAround) {
  withBase s(base, text);
  struct step {
    Command c;
    int64_t want;
  };
  // Hunks start at lines 2, 5 and 7.
  const step steps[] = {{Command::NextHunk, 2},     {Command::NextHunk, 5},     {Command::NextHunk, 7},
                        {Command::NextHunk, 2},     {Command::PreviousHunk, 7}, {Command::PreviousHunk, 5},
                        {Command::PreviousHunk, 2}, {Command::PreviousHunk, 7}};
  // The steps share one editor, so each starts where the last one ended: next from 7 wraps to 2,
  // and previous from 2 wraps back to 7.
  for (const step& st : steps) {
    ASSERT_TRUE(s.st.Run(st.c));
    EXPECT_EQ(s.line(), st.want);
    EXPECT_EQ(s.st.CursorPos().Col, 0);
    EXPECT_TRUE(s.st.Selection().Empty());
  }
  s.st.GoTo({3, 1});  // inside the first hunk
  ASSERT_TRUE(s.st.Run(Command::NextHunk));
  EXPECT_EQ(s.line(), 5);
  s.st.GoTo({3, 1});
  ASSERT_TRUE(s.st.Run(Command::PreviousHunk));
  EXPECT_EQ(s.line(), 2);
  EXPECT_EQ(s.st.ed().reveal, revealCentre);
}

TEST(Hunks, TheKeysRunTheCommands) {
  withBase s(base, text);
  const kit::Rect r = *s.h.rect("editor");
  s.h.click({float(r.x + s.st.ed().textX + 4), r.y + 5});  // on line 0
  s.h.key(kit::Key::F5, kit::ModAlt).frame();
  EXPECT_EQ(s.line(), 2);
  s.h.key(kit::Key::F5, kit::ModAlt | kit::ModShift).frame();
  EXPECT_EQ(s.line(), 7);
}

TEST(Hunks, RevertingTheHunksUnderTheSelections) {
  struct tc {
    const char* name;
    Pos from, to;
    const char* want;
  };
  const tc cases[] = {
      {"a caret inside a block restores the whole block",
       {3, 1},
       {3, 1},
       "l0\nl1\nl2\nl3\nl4\nl6\nl7\nnew\nl8\nl9"},
      {"a selection over two hunks restores both",
       {2, 1},
       {5, 1},
       "l0\nl1\nl2\nl3\nl4\nl5\nl6\nl7\nnew\nl8\nl9"},
      {"a selection ending at column 0 leaves that line",
       {4, 0},
       {7, 0},
       "l0\nl1\nL2\nL3\nl4\nl5\nl6\nl7\nnew\nl8\nl9"},
      {"an added line goes", {7, 2}, {7, 2}, "l0\nl1\nL2\nL3\nl4\nl6\nl7\nl8\nl9"},
      {"a caret on an unchanged line reverts nothing", {0, 0}, {0, 0}, text},
  };
  for (const tc& c : cases) {
    SCOPED_TRACE(c.name);
    withBase s(base, text);
    s.select(c.from, c.to);
    // The string_view makes this a comparison of contents: the command must report true just where
    // the text is expected to change.
    EXPECT_EQ(s.st.Run(Command::RevertHunk), c.want != std::string_view(text));
    EXPECT_EQ(s.st.Buffer->String(), c.want);
    s.st.Buffer->Undo();
    EXPECT_EQ(s.st.Buffer->String(), text) << "one undo step brings it all back";
  }
}

// The removed lines come after the only line, and that line has no line break of its own, so the
// revert has to bring the break in as well.
TEST(Hunks, RevertingTheTextRemovedAfterTheLastLine) {
  withBase s("a\nb\nc", "a");
  s.select({0, 1}, {0, 1});
  ASSERT_TRUE(s.st.Run(Command::RevertHunk));
  EXPECT_EQ(s.st.Buffer->String(), "a\nb\nc");
  s.h.frame();
  EXPECT_TRUE(s.model().hunks().empty());
}

// Jobs kept instead of started.
struct heldJobs {
  std::vector<std::function<void()>> works;
  jobStarter previous;
  // The starter captures this, so the object must stay in place while installed. works is declared
  // first and so exists before a job can arrive.
  heldJobs() : previous(setJobStarter([this](std::function<void()> w) { works.push_back(std::move(w)); })) {}
  ~heldJobs() { setJobStarter(std::move(previous)); }
};

TEST(Hunks, NothingIsRevertedInAReadOnlyEditorOrWhileTheBaseIsCompared) {
  {
    withBase s(base, text);
    s.st.ReadOnly = true;
    s.rebuild();
    s.select({3, 0}, {3, 0});
    EXPECT_FALSE(s.st.Run(Command::RevertHunk));
    EXPECT_EQ(s.st.Buffer->String(), text);
    EXPECT_TRUE(s.st.Run(Command::NextHunk)) << "moving is no edit";
  }
  // 12,000 lines: a window shows the editor's buffer, so its base is compared in the
  // background, and the hunks are not known meanwhile.
  heldJobs held;
  std::string big;
  for (int i = 0; i < 6000; ++i) big += "line " + std::to_string(i) + "\n";
  withBase s(big, "changed\n" + big.substr(7));
  ASSERT_TRUE(s.model().comparing());
  s.select({0, 1}, {0, 1});
  EXPECT_FALSE(s.st.Run(Command::RevertHunk));
  EXPECT_FALSE(s.st.Run(Command::NextHunk));
  // Joining makes the result complete before the next frame takes it in. at(0) throws if no job
  // was handed over.
  std::thread(held.works.at(0)).join();
  s.h.frame();
  ASSERT_EQ(s.model().hunks(), (std::vector<diff::Hunk>{{0, 1, 0, 1}}));
  EXPECT_TRUE(s.st.Run(Command::RevertHunk));
  EXPECT_EQ(s.st.Buffer->String(), big);
}

// A side of a diff view hands the editor the view's model and its side.
struct side final : decor {
  diffModel* model = nullptr;
  bool old = false;
  bool oldSide() const override { return old; }
  modelSide changes() override { return {model, old}; }
};

TEST(Hunks, ASideOfADiffViewUsesTheViewsModel) {
  auto oldBuf = NewBuffer(base), newBuf = NewBuffer(text);
  diffModel m;
  m.set(oldBuf, newBuf, false);
  m.update();
  for (bool old : {false, true}) {
    SCOPED_TRACE(old ? "old side" : "new side");
    // Declared before the harness, whose callback passes its address on in every frame.
    side d;
    d.model = &m;
    d.old = old;
    State st;
    st.Buffer = old ? oldBuf : newBuf;
    st.DiffBase = NewBuffer("ignored beside a diff view");
    Harness h(
        [&](kit::Frame& f) {
          options o = st.options();
          o.decor = &d;
          o.diffSide = old ? 2 : 1;
          build(st.ed(), f, st.Buffer, o).grow(1);
        },
        {400, 300});
    h.frame();
    EXPECT_FALSE(st.ed().gitDiff) << "no model of its own";
    EXPECT_EQ(shownModel(st.ed()).model, &m);
    ASSERT_TRUE(st.Run(Command::NextHunk));
    EXPECT_EQ(st.CursorPos().Line, 2);
    ASSERT_TRUE(st.Run(Command::NextHunk));
    EXPECT_EQ(st.CursorPos().Line, 5) << "the hunk's start on this side";
    ASSERT_TRUE(st.Run(Command::NextHunk));
    EXPECT_EQ(st.CursorPos().Line, old ? 8 : 7);
    EXPECT_EQ(st.Run(Command::RevertHunk), !old) << "the old side reverts nothing";
  }
  // The one revert that took effect was made with the caret on the added line, so the other two
  // hunks are still there.
  EXPECT_EQ(newBuf->String(), "l0\nl1\nL2\nL3\nl4\nl6\nl7\nl8\nl9");
  EXPECT_EQ(oldBuf->String(), base);
}

}  // namespace
}  // namespace kestrava::editor
