#include <gtest/gtest.h>

#include "editor/diffview/patch.h"
#include "editor/diffview/testing/laid_diff.h"

namespace kestrava::editor {
namespace {

using testing::blk;
using testing::laidDiff;
using testing::numbered;

// The old text of 30 numbered lines with the given lines rewritten.
std::string changed(int n, std::initializer_list<int> lines) {
  // Each line ends in a break, so the buffer holds n + 1 lines, the last one empty.
  std::string out;
  for (int i = 0; i < n; ++i) {
    const bool c = std::find(lines.begin(), lines.end(), i) != lines.end();
    out += (c ? "changed " : "line ") + std::to_string(i) + "\n";
  }
  return out;
}

TEST(DiffLayout, CollapsedRuns) {
  struct Case {
    const char* name;
    int lines;
    std::initializer_list<int> changes;
    int context;
    bool expandAll;
    std::vector<lineSpan> revealed, want;
  };
  // The last span ends at 30 and not 29 because the hidden empty line after the final break joins
  // it. With everything expanded, that line alone stays hidden.
  const Case cases[] = {
      {"context 3", 30, {5, 20}, 3, false, {}, {{0, 1}, {9, 16}, {24, 30}}},
      {"context 0 counts as 3", 30, {5, 20}, 0, false, {}, {{0, 1}, {9, 16}, {24, 30}}},
      {"negative context as 0", 30, {5, 20}, -1, false, {}, {{0, 4}, {6, 19}, {21, 30}}},
      {"7 lines between hunks stay", 30, {5, 13}, 3, false, {}, {{0, 1}, {17, 30}}},
      {"8 lines between hunks: 2 collapse", 30, {5, 14}, 3, false, {}, {{0, 1}, {9, 10}, {18, 30}}},
      {"one-sided context of the first and last runs", 200, {99}, 3, false, {}, {{0, 95}, {103, 200}}},
      {"expand unchanged", 30, {5, 20}, 3, true, {}, {{30, 30}}},
      {"revealed from the first hidden line", 30, {5, 20}, 3, false, {{9, 12}}, {{0, 1}, {13, 16}, {24, 30}}},
      {"revealed in the middle", 30, {5, 20}, 3, false, {{11, 12}}, {{0, 1}, {9, 16}, {24, 30}}},
      {"revealed up to the last hidden line", 30, {5, 20}, 3, false, {{14, 16}}, {{0, 1}, {9, 13}, {24, 30}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    laidDiff d(numbered(c.lines), changed(c.lines, c.changes));
    d.s.ContextLines = c.context;
    d.s.ExpandUnchanged = c.expandAll;
    d.s.ensure();
    d.s.revealed = c.revealed;
    // The layout key holds this counter and not the spans, so new spans need a new count to take
    // effect.
    d.s.expandV++;
    d.lay();
    EXPECT_EQ(d.hidden(DiffOld), c.want);
    EXPECT_EQ(d.hidden(DiffNew), c.want);
    EXPECT_EQ(d.ed(DiffNew).view.heights.hidden, c.want) << "the editor took them";
  }
}

TEST(DiffLayout, RevealedSpansFollowEditsOfTheOldText) {
  laidDiff d(numbered(30), changed(30, {5, 20}));
  d.s.ensure();
  d.s.revealed = {{9, 12}};
  const uint64_t v = d.s.expandV;
  // Two lines inserted at the top push the revealed span from 9..12 down to 11..14.
  d.s.Old->Edit({{0, 0, "x\ny\n"}});
  d.s.ensure();
  EXPECT_EQ(d.s.revealed, (std::vector<lineSpan>{{11, 14}}));
  EXPECT_GT(d.s.expandV, v);
  d.s.Old = NewBuffer(numbered(30));
  d.s.ensure();
  EXPECT_TRUE(d.s.revealed.empty()) << "another old buffer";
}

TEST(DiffLayout, SeparatorsStandForTheCollapsedRuns) {
  laidDiff d(numbered(30), changed(30, {5, 20}));
  d.lay();
  const std::vector<block> want = {
      blk(blockSeparator, 2, false, 32, 0, 2, 0, 0),
      blk(blockSeparator, 17, false, 32, 9, 17, 6, 1),
      blk(blockSeparator, 23, true, 32, 24, 30, 21, 2),  // the run reaches the end: below, last
  };
  EXPECT_EQ(d.blocks(DiffOld), want);
  EXPECT_EQ(d.blocks(DiffNew), want);
  ASSERT_EQ(d.s.gapList.size(), 3u);
  EXPECT_TRUE(d.s.gapList[0].before);
  EXPECT_TRUE(d.s.gapList[2].after);
}

TEST(DiffLayout, EndMarks) {
  struct Case {
    const char* name;
    const char* oldText;
    const char* newText;
    bool editable;
    bool markOld, markNew;
    int shownOld;  // lines not hidden at the end
  };
  const Case cases[] = {
      {"read-only without final breaks", "a\nb", "a\nc", false, true, true, 2},
      {"editable never", "a\nb", "a\nc", true, false, false, 2},
      {"read-only hides the empty last line", "a\nb\n", "a\nc\n", false, false, false, 2},
      {"editable shows it", "a\nb\n", "a\nc\n", true, false, false, 3},
      {"one side only", "a\nb\n", "a\nc", false, false, true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    laidDiff d(c.oldText, c.newText);
    d.s.Editable = c.editable;
    d.lay();
    for (DiffSide side : {DiffOld, DiffNew}) {
      const editor::view& v = d.ed(side).view;
      std::vector<inlay> want;
      if (side == DiffOld ? c.markOld : c.markNew) want.push_back({v.text.Len(), d.s.endMark, inlayEndOfText, ""});
      EXPECT_EQ(v.inlays, want) << int(side);
      const std::vector<lineSpan> h = d.hidden(side);
      // These texts are too short for a run to collapse, so a hidden span can only be the final
      // empty line, and its start equals the number of shown lines.
      const int shown = h.empty() ? int(v.text.LineCount()) : h.back().from;
      EXPECT_EQ(shown, c.shownOld) << int(side);
    }
    // Laying out again has to find the mark in place and not add a second one.
    d.lay();
    EXPECT_EQ(d.ed(DiffNew).view.inlays.size(), size_t(c.markNew)) << "one mark, kept";
  }
}

TEST(DiffLayout, AShortSideGetsStripedSpacersBesideItsPartnerLine) {
  struct Case {
    const char* name;
    const char* newText;
    std::vector<block> wantOld;
  };
  // The old line pairs with the most similar new line: the fillers go above or below it.
  const Case cases[] = {
      {"partner last", "a\nqq one\nqq two\nfoo baz\nz\n", {blk(blockSpacer, 1, false, 40, 1, 0, 0, 0)}},
      {"partner first", "a\nfoo baz\nqq one\nqq two\nz\n", {blk(blockSpacer, 1, true, 40, 1, 0, 0, 0)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    laidDiff d("a\nfoo bar\nz\n", c.newText);
    d.lay();
    ASSERT_EQ(d.s.Hunks(), (std::vector<DiffHunk>{{1, 2, 1, 4}}));
    // Two new lines have no partner, which leaves 2 * 20 = 40 pixels to fill; the 1 in from marks
    // the spacer as striped.
    EXPECT_EQ(d.blocks(DiffOld), c.wantOld);
    EXPECT_EQ(d.blocks(DiffNew), std::vector<block>{});
    EXPECT_DOUBLE_EQ(d.ed(DiffOld).view.heights.top(2), d.ed(DiffNew).view.heights.top(4)) << "level after it";
  }
}

TEST(DiffLayout, AnEmptyOldSideHoldsItsFillerBelowItsOnlyLine) {
  laidDiff d("", "x\ny\n");
  d.lay();
  ASSERT_EQ(d.s.Hunks(), (std::vector<DiffHunk>{{0, 0, 0, 2}}));
  EXPECT_EQ(d.blocks(DiffOld), (std::vector<block>{blk(blockSpacer, 0, true, 40, 1, 0, 0, 0)}));
}

TEST(DiffLayout, AnnotationsSideBySide) {
  laidDiff d("a\nb\nc\n", "a\nB\nc\n");
  d.s.Annotations = {{DiffOld, 0, 10, "x"}, {DiffNew, 2, 7, "y"}, {DiffOld, 0, 5, "z"}, {DiffSide(7), 1, 50, "ignored"}};
  d.lay();
  EXPECT_EQ(d.blocks(DiffOld), (std::vector<block>{blk(blockAnnotation, 0, true, 15, 0, 0, 0), blk(blockSpacer, 2, true, 7)}));
  EXPECT_EQ(d.blocks(DiffNew), (std::vector<block>{blk(blockSpacer, 0, true, 15), blk(blockAnnotation, 2, true, 7, 0, 0, 2)}));
}

TEST(DiffLayout, UnifiedDeletedLinesAndAnnotations) {
  laidDiff d("a\nb\nb2\nc\n", "a\nB\nc\n");
  d.s.Layout = DiffUnified;
  d.s.Annotations = {{DiffOld, 0, 15, "moved"}, {DiffOld, 1, 4, "inside"}, {DiffNew, 2, 7, "own"}, {DiffOld, 3, 1, "too"}};
  d.lay();
  ASSERT_EQ(d.s.Hunks(), (std::vector<DiffHunk>{{1, 3, 1, 2}}));
  EXPECT_EQ(d.blocks(DiffNew), (std::vector<block>{
                                   blk(blockDeleted, 1, false, 44, 1, 3, 0, 0),
                                   blk(blockAnnotation, 0, true, 15, 0, 0, 0),
                                   blk(blockAnnotation, 2, true, 8, 0, 0, 2),
                               }));
  EXPECT_EQ(d.s.deletedTops, (std::vector<std::vector<double>>{{0, 24, 44}}));
  EXPECT_FALSE(d.s.eds[DiffOld]) << "the old editor is not used";
}

TEST(DiffLayout, UnifiedDeletionAfterTheLastLine) {
  laidDiff d("a\nb\nc", "a");
  d.s.Layout = DiffUnified;
  d.s.Editable = true;
  d.lay();
  ASSERT_EQ(d.s.Hunks(), (std::vector<DiffHunk>{{1, 3, 1, 1}}));
  EXPECT_EQ(d.blocks(DiffNew), (std::vector<block>{blk(blockDeleted, 0, true, 40, 1, 3, 0, 0)}));
}

TEST(DiffLayout, PatchHeaders) {
  laidDiff d("", "");
  FilePatch p;
  p.NewName = "x.go";
  p.Hunks = {{1, 3, 1, 3, "func a()", {" a", "-b", "+c", " d"}}, {10, 2, 10, 2, "", {" x", "-y", "+Y"}}};
  SetPatch(d.s, p);
  d.lay();
  const std::vector<block> want = {blk(blockHeader, 0, false, 32, 0, 0, 0, 0), blk(blockHeader, 3, false, 32, 0, 0, 1, 1)};
  EXPECT_EQ(d.blocks(DiffOld), want);
  EXPECT_EQ(d.blocks(DiffNew), want);
  EXPECT_TRUE(d.s.gapList.empty()) << "nothing collapses in patch mode";
  EXPECT_EQ(d.s.partial->headers[0], "@@ -1,3 +1,3 @@ func a()");
  // Without a function text the header ends at the second pair of signs, with no trailing space.
  EXPECT_EQ(d.s.partial->headers[1], "@@ -10,2 +10,2 @@");
}

TEST(DiffLayout, AnnotationsKeyIsFnv1aOfSidesLinesAndHeights) {
  // Computed by python3 over struct.pack('<Q', v) of the count, then side, line, float bits.
  EXPECT_EQ(annotationsKey({}), 0xa8c7f832281a39c5ull);
  // Includes a negative line, which is sign-extended to 64 bits, and a side that is neither old
  // nor new.
  EXPECT_EQ(annotationsKey({{DiffOld, 3, 12.5f, "a"}, {DiffNew, 7, 20, "b"}, {DiffNew, -2, 0, "c"}, {DiffSide(5), 1, 1, "d"}}),
            0x6a0c4e06723bc099ull);
  EXPECT_EQ(annotationsKey({{DiffOld, 3, 12.5f, "a"}}), annotationsKey({{DiffOld, 3, 12.5f, "another key"}}));
}

TEST(DiffLayout, AnUnchangedKeyChangesNothing) {
  laidDiff d(numbered(30), changed(30, {5, 20}));
  d.lay();
  const uint64_t v = d.s.blocksV;
  const blockList before = d.s.sides[DiffNew].blks;
  d.lay();
  EXPECT_EQ(d.s.blocksV, v);
  EXPECT_EQ(d.s.sides[DiffNew].blks, before) << "the same list";
  d.s.ContextLines = 2;
  d.lay();
  // setSide raises the version once per changed side, and the smaller context hides more lines on
  // both.
  EXPECT_EQ(d.s.blocksV, v + 2) << "both sides changed";
  // The annotation's side and the count enter the key, so the layout runs again, but setSide then
  // finds equal lists and keeps the version.
  d.s.Annotations = {{DiffSide(3), 0, 9, "no side"}};
  d.lay();
  EXPECT_EQ(d.s.blocksV, v + 2) << "a new key whose blocks are the same";
}

TEST(DiffLayout, WrappedHunkLinesAreMeasuredAndAligned) {
  const std::string longLine(120, 'x');
  laidDiff d("a\n" + longLine + "\nz\n", "a\nshort\nz\n");
  d.s.Wrap = true;
  d.lay();
  d.lay();
  EXPECT_GT(d.ed(DiffOld).view.heights.wraps.rows(1), 1);
  EXPECT_DOUBLE_EQ(d.ed(DiffOld).view.heights.top(2), d.ed(DiffNew).view.heights.top(2));
}

// A clock that moves a millisecond at every reading.
struct steppingClock final : Clock {
  mutable TimePoint t{};
  // The scan sets its deadline 4 ms after one reading and reads again once per 32 rows, so with
  // this clock a frame's scan stops after at most 4 * 32 = 128 rows.
  TimePoint Now() const override { return t += std::chrono::milliseconds(1); }
};

TEST(DiffLayout, HunkLinesFarFromTheViewAreMeasuredOverLaterFrames) {
  std::string a, b;
  for (int i = 0; i < 3000; ++i) {
    a += "old " + std::to_string(i) + std::string(100, 'x') + "\n";
    b += "new " + std::to_string(i) + std::string(100, 'y') + "\n";
  }
  laidDiff d(a, b);
  d.s.Wrap = true;
  d.lay();
  steppingClock clock;
  d.ed(DiffNew).view.clock = &clock;
  d.lay();
  // Held by reference, so the loop below sees the counts as later lay calls fill them in.
  const wrapRows& w = d.ed(DiffNew).view.heights.wraps;
  EXPECT_NE(w.extra[10], wrapRows::unmeasured) << "near the view: at once";
  EXPECT_EQ(w.extra[2999], wrapRows::unmeasured) << "far away: later";
  int frames = 0;
  // The cap turns a scan that makes no progress into a failed check instead of an endless loop.
  while (w.extra[2999] == wrapRows::unmeasured && frames < 1000) {
    d.lay();
    ++frames;
  }
  EXPECT_GT(frames, 3);
  EXPECT_LT(frames, 1000);
  // With the rows of both sides measured, the spacers must bring them to the same total height.
  EXPECT_DOUBLE_EQ(d.ed(DiffOld).view.heights.total(), d.ed(DiffNew).view.heights.total());
}

}  // namespace
}  // namespace kestrava::editor
