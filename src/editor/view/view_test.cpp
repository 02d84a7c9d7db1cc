/*
 * Checks what a view keeps and what it drops as its style, wrap width, shaper and text change. The
 * tests plant recognisable values in the view's row counts, scan position and caches, then repeat
 * the calls a frame makes, so a needless reset shows as a lost value or an extra shape call. The
 * later tests edit the buffer first and then call sync, which brings the view's text, counts,
 * inlays and line styles up to the buffer's version.
 */
#include "editor/view/view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "editor/view/testing/fake_view.h"

namespace kestrava::editor {
namespace {

using testing::fakeView;

std::string numbered(int n) {
  std::string s;
  for (int i = 0; i < n; i++) s += (i ? "\nline " : "line ") + std::to_string(i);
  return s;
}

TEST(ViewStyle, DefaultsAndClamps) {
  struct Case {
    const char* name;
    int tab;
    float factor, scale, size;
    std::string family;
    int wantTab;
    float wantLh, wantScale, wantSize;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The line height is rounded in device pixels and then divided by the scale: 13 px at 1.5 is
  // 19.5, which becomes 20 at scale 1, but at scale 2 it is 39 whole device pixels and stays 19.5.
  const Case cases[] = {
      {"size 0 and factor 0: 13 px at 1.5", 4, 0, 1, 0, "", 4, 20, 1, 13},
      {"tab 0 is 1", 0, 1.5f, 1, 13, "Mono", 1, 20, 1, 13},
      {"tab 40 is 16", 40, 1.5f, 1, 13, "Mono", 16, 20, 1, 13},
      {"whole device pixels at scale 2", 4, 1.5f, 2, 13, "", 4, 19.5f, 2, 13},
      {"a NaN scale is 1", 4, 1.5f, nan, 13, "", 4, 20, 1, 13},
      {"a scale below 1 is 1", 4, 1.5f, 0.5f, 13, "", 4, 20, 1, 13},
      {"factor 2 at 10 px", 4, 2, 1, 10, "", 4, 20, 1, 10},
  };
  for (const Case& c : cases) {
    fakeView f("x");
    kit::Font font;
    font.family = c.family;
    font.size = c.size;
    f.view.setStyle(c.tab, c.factor, c.scale, font);
    EXPECT_EQ(f.view.tabSize, c.wantTab) << c.name;
    EXPECT_EQ(f.view.lineHeight, c.wantLh) << c.name;
    // The height table has its own copy of the line height, which must change together with the
    // view's.
    EXPECT_EQ(f.view.heights.lh, c.wantLh) << c.name;
    EXPECT_EQ(f.view.scale, c.wantScale) << c.name;
    EXPECT_EQ(f.view.style.size, c.wantSize) << c.name;
    EXPECT_EQ(f.view.style.family, c.family.empty() ? "monospace" : c.family) << c.name;
    // The fake shaper's advance is 8 at 10 px and at 13 px alike, so the width does not follow the
    // size here.
    EXPECT_EQ(f.view.charWidth, 8) << c.name;
    EXPECT_EQ(f.view.ascent, kit::testing::FakeShaper::Ascent) << c.name;
  }
}

TEST(ViewStyle, SameStyleEveryFrameKeepsEveryCache) {
  fakeView f(numbered(5));
  f.view.setWrap(true, 400);
  f.view.heights.wraps.set(2, 3);
  f.view.wrapAt = 4;
  // The address stands for the cached layout: a rebuilt one could land at the same address, so the
  // shape count below is checked as well.
  const lineLayout* l = &f.view.line(1);
  f.view.shaped.get("func");
  f.view.widths.of(U'中');
  // Counted after every cache has been filled once, so any later increase is text shaped a second
  // time.
  const int shapes = f.shaper.shapeCalls();
  for (int frame = 0; frame < 3; frame++) {
    f.view.setStyle(4, 1.5f, 1, {});
    // 400.4 floors to the 400 already set, so the row counts planted above must survive.
    f.view.setWrap(true, 400.4f);
    EXPECT_EQ(&f.view.line(1), l);
    f.view.shaped.get("func");
    f.view.widths.of(U'中');
    f.view.endFrame();
  }
  EXPECT_EQ(f.shaper.shapeCalls(), shapes);
  EXPECT_EQ(f.view.heights.wraps.rows(2), 3);
  EXPECT_EQ(f.view.wrapAt, 4);

  f.view.setStyle(8, 1.5f, 1, {});  // an effective change drops the layouts and the counts
  // A line whose count was dropped reads as one row until it is measured again.
  EXPECT_EQ(f.view.heights.wraps.rows(2), 1);
  EXPECT_EQ(f.view.wrapAt, 0);
  f.view.line(1);
  // Only the line is shaped again: the tab size changes the layout but not the character widths.
  EXPECT_EQ(f.shaper.shapeCalls(), shapes + 1);
}

TEST(ViewWrap, FlooredWidths) {
  fakeView f(numbered(3));
  f.view.setWrap(true, 640.2f);
  EXPECT_EQ(f.view.wrapWidth, 640);
  f.view.heights.wraps.set(1, 2);
  f.view.wrapAt = 2;
  f.view.setWrap(true, 640.7f);
  EXPECT_EQ(f.view.heights.wraps.rows(1), 2) << "both floor to 640";
  EXPECT_EQ(f.view.wrapAt, 2);
  f.view.setWrap(true, 641);
  EXPECT_EQ(f.view.heights.wraps.rows(1), 1);
  EXPECT_EQ(f.view.wrapAt, 0);
  f.view.setWrap(false, 10);
  EXPECT_EQ(f.view.heights.wraps.count(), 0);
  // Cleared by hand, so that the next call would be caught if it reported a change.
  f.view.stylesDirty = false;
  f.view.setWrap(false, 99);
  EXPECT_FALSE(f.view.stylesDirty) << "off stays off whatever the width";

  // NaN never equals itself, so comparing raw widths would drop the counts on every frame. It is
  // stored as 0, which compares equal the next time and gives no breaks at all.
  f.view.setWrap(true, std::nanf(""));
  EXPECT_EQ(f.view.wrapWidth, 0) << "no width";
  f.view.heights.wraps.set(1, 2);
  f.view.setWrap(true, std::nanf(""));
  EXPECT_EQ(f.view.heights.wraps.rows(1), 2) << "the same NaN every frame keeps the counts";
}

TEST(ViewTokens, NoHighlighterGivesEmptyExactTokens) {
  fakeView f("package main\nfunc f() {}");
  // Starts with a leftover token to show that the call empties the vector instead of appending to
  // it.
  std::vector<syntax::Token> scratch{{3, syntax::TokenKeyword}};
  EXPECT_TRUE(f.view.tokens(1, "func f() {}", scratch));
  EXPECT_TRUE(scratch.empty());
  EXPECT_FALSE(f.view.approx);
  EXPECT_TRUE(f.view.advanceSyntax(1, std::chrono::milliseconds(4)));
}

// An entry survives the end of a frame if that frame used it. Frame 1 shapes both texts, frame 2
// uses only "kept", so "dropped" is gone when frame 2 ends and is shaped again: 2 + 1 = 3 calls.
TEST(ViewCaches, ShapedTextLivesWhileFramesUseIt) {
  fakeView f("x");
  const int base = f.shaper.shapeCalls();
  f.view.shaped.get("kept");
  f.view.shaped.get("dropped");
  f.view.endFrame();  // frame 1 ends
  f.view.shaped.get("kept");
  f.view.endFrame();  // frame 2 ends
  f.view.shaped.get("kept");
  f.view.shaped.get("dropped");
  EXPECT_EQ(f.shaper.shapeCalls(), base + 3);
}

TEST(ViewCaches, FaceTables) {
  fakeView f("x");
  charWidths& both = f.view.widthsOf(faceBold | faceItalic);
  EXPECT_EQ(both.style.weight, 700);
  EXPECT_TRUE(both.style.italic);
  // Face 0 is the view's regular table itself, not a second copy that would need its own reset.
  EXPECT_EQ(&f.view.widthsOf(0), &f.view.widths);
  EXPECT_FALSE(f.view.widthsOf(faceItalic).style.weight == 700);

  kit::Font heavy;
  heavy.weight = 700;
  f.view.setStyle(4, 1.5f, 1, heavy);
  // Bold is relative to the style's own weight: 400 would give no contrast over a 700 font, so it
  // goes up to 900.
  EXPECT_EQ(f.view.widthsOf(faceBold).style.weight, 900);
  // The run covers both characters in the bold face, 2 × 8 = 16. A run in the regular face, as on
  // the next line, needs no span.
  EXPECT_EQ(f.view.runsWidth("ab", std::vector<faceRun>{{2, faceBold, 0}}, 0, 2), 16);
  EXPECT_EQ(f.view.spansIn("ab", std::vector<faceRun>{{2, 0, 0}}, 0, 2), "");
}

TEST(ViewCaches, NewGenerationDropsWidthsAndShapes) {
  fakeView f("abc");
  f.view.widths.of(U'中');
  f.view.widthsOf(faceBold);
  f.view.shaped.get("one");
  // Moves "one" to the previous frame's entries while "two" goes into the current ones, so both
  // halves of the cache hold something to drop.
  f.view.endFrame();
  f.view.shaped.get("two");
  f.view.maxLine = 300;
  f.view.setStyle(4, 1.5f, 1, {});
  EXPECT_EQ(f.view.widths.other->size(), 1u) << "same generation: nothing dropped";

  f.shaper.setGeneration(2);
  f.view.setStyle(4, 1.5f, 1, {});
  EXPECT_EQ(f.view.textGen, 2u);
  ASSERT_TRUE(f.view.widths.other);
  EXPECT_TRUE(f.view.widths.other->empty());
  EXPECT_EQ(f.view.widths.mono, 8) << "rebuilt at once";
  EXPECT_FALSE(f.view.faceWidths[faceBold].other) << "face tables wait for their next use";
  EXPECT_TRUE(f.view.shaped.cur.empty());
  EXPECT_TRUE(f.view.shaped.prev.empty());
  EXPECT_EQ(f.view.maxLine, 0);
}

TEST(ViewCaches, AnotherShaperMeasuresAgain) {
  fakeView f("abc");
  f.view.line(0);
  // Generation numbers are equal here, so only the shaper's address tells that the old
  // measurements no longer hold.
  kit::testing::FakeShaper other;  // the same generation number as the first
  f.view.sys = &other;
  f.view.setStyle(4, 1.5f, 1, {});
  f.view.line(0);
  EXPECT_EQ(f.view.widths.sys, &other);
  EXPECT_EQ(f.view.shaped.sys, &other);
  EXPECT_GE(other.shapeCalls(), 2) << "the width table and the line";
  f.view.sys = &f.shaper;  // back before the view goes
  // The width table and the shaped text keep shaper pointers of their own, which this call resets.
  // The second shaper is declared after the view's fixture and is therefore destroyed first.
  f.view.setStyle(4, 1.5f, 1, {});
}

// 100 edits, each a line break put at the start of a line, seen by one sync.
TEST(ViewSync, FollowsTheLogChangeByChange) {
  fakeView f(numbered(20));
  f.view.setWrap(true, 400);
  std::vector<int> model;  // the expected row counts, 1 for unmeasured
  for (int k = 0; k < 20; k++) {
    // Planted counts run from 2 to 5, never 1, so a kept count cannot be mistaken for an
    // unmeasured line.
    f.view.heights.wraps.set(k, k % 4 + 2);
    model.push_back(k % 4 + 2);
  }
  f.view.wrapAt = 19;
  f.view.inlays = {{f.buf->Snapshot().Text().LineStart(1), "hint", inlayHint, ""}};
  std::vector<int> edited;
  for (int j = 0; j < 100; j++) {
    const int lines = int(f.buf->LineCount());
    const int line = 3 + (j * 7) % (lines - 3);
    f.buf->Edit({{f.buf->Offset({line, 0}), f.buf->Offset({line, 0}), "\n"}});
    edited.push_back(line);
    model.erase(model.begin() + line);
    // A break at the start of a line leaves an empty line and the old text below it, and both lose
    // their count.
    model.insert(model.begin() + line, {1, 1});
  }
  f.buf->Edit({{f.buf->Offset({1, 0}), f.buf->Offset({1, 0}), "ins "}});  // at the inlay
  edited.push_back(1);
  model[1] = 1;

  std::vector<int> seen;
  // Each edit arrives as a change list of its own, in edit order, because every line number refers
  // to the text as that edit left it.
  EXPECT_TRUE(f.view.sync([&](const changeList& l) {
    ASSERT_EQ(l.size(), 1u);
    seen.push_back(int(l[0].newLine));
  }));
  EXPECT_EQ(seen, edited);
  EXPECT_EQ(f.view.version, f.buf->Version());
  EXPECT_EQ(f.view.heights.n, 120);
  ASSERT_EQ(f.view.heights.wraps.count(), 120);
  for (int k = 0; k < 120; k++) EXPECT_EQ(f.view.heights.wraps.rows(k), model[size_t(k)]) << k;
  // The measuring scan resumes from here, so it must fall back to the lowest changed line: 19
  // drops to 3 with the first break and to 1 with the last edit.
  EXPECT_EQ(f.view.wrapAt, 1);
  EXPECT_EQ(f.view.inlays[0].at, f.buf->Offset({1, 4})) << "an inlay sticks after text inserted at it";
  EXPECT_TRUE(f.view.sync([&](const changeList&) { ADD_FAILURE() << "nothing new"; }));
}

TEST(ViewSync, BeyondTheLogOneLineDiffAndNoCounts) {
  fakeView f(numbered(20));
  f.view.setWrap(true, 400);
  for (int k = 0; k < 20; k++) f.view.heights.wraps.set(k, 3);
  f.view.wrapAt = 12;
  for (int j = 0; j < 300; j++) f.buf->Edit({{0, 0, "x"}});
  int calls = 0;
  // False tells the caller that the single change is a diff of the old and new text, not the edits
  // themselves. The 101 edits of the test above were still followed one by one.
  EXPECT_FALSE(f.view.sync([&](const changeList& l) {
    calls++;
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].oldLine, 0);
    EXPECT_EQ(l[0].newStart, 0);
  }));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(f.view.heights.wraps.known, 0);
  // The table still has an entry for each of the 20 lines, but none is known, so the scan starts
  // again at 0.
  EXPECT_EQ(f.view.heights.wraps.count(), 20);
  EXPECT_EQ(f.view.wrapAt, 0);
  EXPECT_EQ(f.view.text.Slice(0, 3), "xxx");
}

TEST(ViewSync, LineStylesFollowTheirLines) {
  fakeView f("zero\none\ntwo\nthree");
  auto styleAt = [&](int line) {
    appLineStyle s;
    s.Line = line;
    // The height travels with the style while the line number is rewritten, so the pairs below
    // show which style ended up where.
    s.LineHeight = float(line);  // tells the styles apart
    s.at = f.view.text.LineStart(line);
    return s;
  };
  f.view.lineStyles = {styleAt(1), styleAt(2)};
  auto lines = [&] {
    std::vector<std::pair<int, float>> out;
    for (const appLineStyle& s : f.view.lineStyles) out.push_back({s.Line, s.LineHeight});
    return out;
  };
  f.buf->Edit({{0, 0, "above\n"}});  // a line inserted above both
  f.view.sync([](const changeList&) {});
  EXPECT_EQ(lines(), (std::vector<std::pair<int, float>>{{2, 1}, {3, 2}}));
  EXPECT_TRUE(f.view.stylesDirty);
  // Taken from the view's text, which matches the buffer only because sync has just run.
  const int64_t brk = f.view.text.LineStart(3) - 1;
  f.buf->Edit({{brk, brk + 1, ""}});  // the second styled line joins the first: the earlier stays
  f.view.sync([](const changeList&) {});
  // Line measuring finds a style by binary search on its line number, so the list must stay
  // sorted, with at most one style per line.
  EXPECT_EQ(lines(), (std::vector<std::pair<int, float>>{{2, 1}}));
  EXPECT_EQ(f.view.lineStyles[0].at, f.view.text.LineStart(2));
}

}  // namespace
}  // namespace kestrava::editor
