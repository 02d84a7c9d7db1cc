/*
 * Checks the diff view's operations on states laid out without a window. Most cases share a
 * 300-line text with three rewritten lines: a test lays it out, moves the caret or expands a run,
 * and reads back the caret, the hidden spans or a line's top. Changes to what is revealed show in
 * the hidden spans only after another lay(), so those tests lay out again before comparing. Small
 * texts cover the ends: a hunk past the last new line, and deleted lines in the unified layout.
 */
#include <gtest/gtest.h>

#include "editor/diffview/testing/laid_diff.h"

namespace kestrava::editor {
namespace {

using testing::laidDiff;
using testing::numbered;

// 300 numbered lines with lines 10, 30 and 287 rewritten: runs of 19 and 256 unchanged
// lines between the hunks (250 of the second collapse).
std::string rewritten() {
  std::string out;
  for (int i = 0; i < 300; ++i) out += (i == 10 || i == 30 || i == 287 ? "changed " : "line ") + std::to_string(i) + "\n";
  return out;
}

// Sets an empty selection without revealing it, so that placing the caret asks for no scrolling.
void caretAt(DiffState& s, DiffSide side, int line) {
  Editor& e = s.editorOf(side);
  const int64_t at = e.view.text.LineStart(line);
  e.setSels({e.newSel(at, at)}, revealNone);
}

TEST(DiffOps, ANewStateComparesTwoEmptyBuffers) {
  DiffState s;
  EXPECT_TRUE(s.Hunks().empty());
  EXPECT_EQ(s.Stats(), std::make_pair(int64_t(0), int64_t(0)));
  EXPECT_FALSE(s.Comparing());
  EXPECT_TRUE(s.Old && s.New);
  EXPECT_EQ(s.CurrentHunk(), std::make_pair(-1, false));
}

TEST(DiffOps, CurrentHunk) {
  laidDiff d(numbered(300), rewritten());
  d.lay();
  struct Case {
    int line;
    std::pair<int, bool> want;
  };
  for (const Case& c : {Case{2, {-1, false}}, Case{10, {0, true}}, Case{20, {0, false}}, Case{30, {1, true}},
                        Case{100, {1, false}}, Case{287, {2, true}}, Case{299, {2, false}}}) {
    caretAt(d.s, DiffNew, c.line);
    EXPECT_EQ(d.s.CurrentHunk(), c.want) << c.line;
  }
}

TEST(DiffOps, GoToHunk) {
  laidDiff d(numbered(300), rewritten());
  d.lay();
  d.s.GoToHunk(1);
  EXPECT_EQ(d.s.CursorPos(), (Pos{30, 0}));
  EXPECT_EQ(d.ed(DiffNew).reveal, revealCentre);
  d.s.GoToHunk(7);
  EXPECT_EQ(d.s.CursorPos(), (Pos{30, 0})) << "outside the hunks: nothing";
  // The flag alone switches sides here, as the state is laid out side by side.
  d.s.oldActive = true;
  d.s.GoToHunk(2);
  EXPECT_EQ(d.s.ActiveSide(), DiffOld);
  EXPECT_EQ(d.s.CursorPos(), (Pos{287, 0}));

  laidDiff end("a\nb", "a");
  end.s.Editable = true;
  end.lay();
  // The new range 1 to 1 is empty and starts one past the only new line.
  ASSERT_EQ(end.s.Hunks(), (std::vector<DiffHunk>{{1, 2, 1, 1}}));
  end.s.GoToHunk(0);
  EXPECT_EQ(end.s.CursorPos(), (Pos{0, 0})) << "past the last new line: the last line";
}

TEST(DiffOps, ExpandingARunOf250HiddenLines) {
  struct Case {
    const char* name;
    int direction;
    bool all;
    std::vector<lineSpan> wantHidden;  // of the run between the second and third hunk
  };
  const Case cases[] = {
      {"up reveals the last 100", -1, false, {{34, 183}}},
      {"down the first 100", 1, false, {{134, 283}}},
      {"all of them", 1, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    laidDiff d(numbered(300), rewritten());
    d.lay();
    ASSERT_EQ(d.s.gapList[2].hidden, 250);
    auto run = [&] {
      std::vector<lineSpan> h;
      // The bounds keep only spans between the second and third hunk, leaving out the other gaps
      // and the end of the text.
      for (const lineSpan& s : d.hidden(DiffNew))
        if (s.from > 30 && s.to < 287) h.push_back(s);
      return h;
    };
    ASSERT_EQ(run(), (std::vector<lineSpan>{{34, 283}}));
    // A step is 100 lines: taking 184 to 283 from the end leaves 34 to 183, and taking 34 to 133
    // from the start leaves 134 to 283.
    d.s.expand(d.s.gapList[2].a, c.direction, c.all);
    d.lay();
    EXPECT_EQ(run(), c.wantHidden);
    d.s.CollapseAll();
    d.lay();
    EXPECT_EQ(run(), (std::vector<lineSpan>{{34, 283}})) << "collapsed again";
  }
  laidDiff d(numbered(300), rewritten());
  d.s.ExpandAll();
  d.lay();
  EXPECT_EQ(d.hidden(DiffNew), (std::vector<lineSpan>{{300, 300}})) << "only the empty last line";
}

TEST(DiffOps, LineTops) {
  laidDiff d(numbered(300), rewritten());
  d.lay();
  heights& h = d.ed(DiffNew).view.heights;
  // top includes the blocks above the line while textTop does not, so the separator is found at
  // top.
  const double sep = h.geometry(284).top;  // the separator above the first line after the run
  EXPECT_DOUBLE_EQ(d.s.LineTop(DiffNew, 100), sep) << "a collapsed line: its separator";
  EXPECT_DOUBLE_EQ(d.s.LineTop(DiffNew, 30), h.geometry(30).textTop);
  EXPECT_DOUBLE_EQ(d.s.LineTop(DiffOld, 30), d.ed(DiffOld).view.heights.geometry(30).textTop);
  EXPECT_DOUBLE_EQ(d.s.LineTop(DiffNew, 5000), h.total());

  laidDiff u("a\nb\nc\nd\ne\n", "a\ne\n");
  u.s.Layout = DiffUnified;
  u.lay();
  heights& uh = u.ed(DiffNew).view.heights;
  EXPECT_DOUBLE_EQ(u.s.LineTop(DiffOld, 0), uh.geometry(0).textTop);
  EXPECT_DOUBLE_EQ(u.s.LineTop(DiffOld, 3), uh.geometry(1).top + 40) << "inside the deleted block";
  EXPECT_DOUBLE_EQ(u.s.LineTop(DiffOld, 4), uh.geometry(1).textTop) << "unchanged: its new line";
}

TEST(DiffOps, FindAndRunOnTheActiveSide) {
  laidDiff d("alpha\nbeta\n", "alpha\ngamma beta\n");
  d.lay();
  d.s.Find("beta");
  EXPECT_TRUE(d.ed(DiffNew).find.open);
  // The match covers columns 6 to 10 of "gamma beta", and the caret ends up behind it.
  EXPECT_EQ(d.s.CursorPos(), (Pos{1, 10}));
  EXPECT_TRUE(d.s.Run(Command::SelectAll));
  EXPECT_EQ(d.s.Cursor(), d.s.New->Len());
}

}  // namespace
}  // namespace kestrava::editor
