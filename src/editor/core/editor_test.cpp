#include "editor/core/editor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/log.h"
#include "base/utf8.h"
#include "editor/core/run.h"
#include "editor/document/testing/test_util.h"
#include "editor/document/words.h"
#include "editor/view/theme.h"
#include "kit/theme.h"

namespace kestrava::editor {
namespace {

using testing::u8;

// An editor on a new buffer, laid out with the test shaper: line height 20, characters 8
// wide (CJK 16, combining marks 0), a 400 x 200 element with the text at x 0.
struct Fixture {
  explicit Fixture(std::string_view text, options o = {}) : b(NewBuffer(text)) {
    e.init(b, nullptr, o);
    e.viewH = 200;
    e.r = {0, 0, 400, 200};
  }
  std::shared_ptr<Buffer> b;
  Editor e;
};

std::string lines(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "line " + std::to_string(i) + "\n";
  return s;
}

TEST(EditorInit, FirstCaretAndIds) {
  Fixture f("abc");
  ASSERT_EQ(f.e.sels.size(), 1u);
  EXPECT_EQ(f.e.sels[0], (sel{0, 0, -1, 0}));
  EXPECT_EQ(f.e.nextID, 1);
  EXPECT_EQ(f.e.newSel(1, 2).id, 2);
  EXPECT_EQ(f.e.view.lineHeight, 20);
  EXPECT_EQ(f.e.view.charWidth, 8);
  EXPECT_EQ(f.e.hover.asked, -1);
}

TEST(EditorInit, SameBufferKeepsStateAnotherResetsIt) {
  Fixture f("one\ntwo\nthree");
  f.e.setSels({f.e.newSel(2, 5)}, 0);
  f.e.folds = {{0, 2}};
  f.e.diags = {{1, 2}};
  f.e.view.setLineStyles(std::vector<LineStyle>{{2, {}, 3}});
  f.e.init(f.b, nullptr, {});  // every frame re-runs init
  EXPECT_EQ(f.e.sels, (std::vector<sel>{{2, 5, -1, 2}}));
  EXPECT_EQ(f.e.folds.size(), 1u);

  f.e.init(NewBuffer("other"), nullptr, {});
  EXPECT_EQ(f.e.sels, (std::vector<sel>{{0, 0, -1, 2}}));  // the next id, then counted on
  EXPECT_EQ(f.e.nextID, 3);
  EXPECT_TRUE(f.e.folds.empty());
  EXPECT_TRUE(f.e.diags.empty());
  EXPECT_TRUE(f.e.selUndo.empty());
  EXPECT_TRUE(f.e.view.lineStyles.empty());  // they were the old text's
}

TEST(EditorInit, TabSizeIsClamped) {
  struct Case {
    int option, want;
  };
  for (Case c : {Case{0, 4}, Case{-3, 4}, Case{2, 2}, Case{16, 16}, Case{40, 16}}) {
    options o;
    o.tabSize = c.option;
    Fixture f("x", o);
    EXPECT_EQ(f.e.tabSize(), c.want) << c.option;
    EXPECT_EQ(f.e.view.tabSize, c.want) << c.option;
  }
}

TEST(EditorInit, ScrollbarTrackWidth) {
  options o;
  Fixture f("x", o);
  EXPECT_EQ(f.e.barStyle.trackWidth, 10);
  kit::Theme ui = kit::DarkTheme();
  ui.scrollbarStyle.trackWidth = 14;
  f.e.init(f.b, &ui, o);
  EXPECT_EQ(f.e.barStyle.trackWidth, 14);
  o.scrollbar.trackWidth = 12;
  f.e.init(f.b, &ui, o);
  EXPECT_EQ(f.e.barStyle.trackWidth, 12);
  EXPECT_TRUE(f.e.barStyle.thumb.visible());
  f.e.scrollbar.active = true;  // a drag under way when the scrollbars go
  o.hideScrollbars = true;
  f.e.init(f.b, &ui, o);
  EXPECT_FALSE(f.e.scrollbar.active);
}

TEST(MapLine, Table) {
  // Line 2 replaced by three lines (2..4); lines 6..7 joined into one.
  const changeList cl{{0, 0, 0, 0, 2, 2, 2, 4}, {0, 0, 0, 0, 6, 7, 8, 8}};
  struct Case {
    int line, want;
  };
  for (Case c :
       {Case{0, 0}, Case{1, 1}, Case{2, 2}, Case{3, 5}, Case{5, 7}, Case{6, 8}, Case{7, 8}, Case{9, 10}}) {
    EXPECT_EQ(mapLine(c.line, cl), c.want) << c.line;
  }
  // A line inside a change keeps its distance from the first line, up to the new last line.
  const changeList shrink{{0, 0, 0, 0, 1, 5, 1, 2}};
  EXPECT_EQ(mapLine(2, shrink), 2);
  EXPECT_EQ(mapLine(4, shrink), 2);
  EXPECT_EQ(mapLine(6, shrink), 3);
}

TEST(EditorSync, PositionsFollowAnotherWriter) {
  Fixture f("0123456789\nabcdefghij\nklm\nnop\n");
  f.e.setSels({{4, 8, -1, 1}, {12, 12, -1, 2}}, 0);
  f.e.folds = {{1, 3}};
  f.e.diags = {{2, 4, SeverityWarning}};
  f.e.marked = {{12, 14}};
  f.e.autoclosed = {{12}};
  f.e.anchorLine = 2;
  f.e.larged = {{30, 32, -1, 1}};
  f.b->Edit({{4, 4, "X"}, {12, 12, "YY"}});  // another writer
  f.e.sync();
  // [4, 8) with a character inserted at its start moves to [5, 9); the caret at 12 moves
  // behind the insertion, and so does the auto-closed offset; the mark takes the insertion in.
  EXPECT_EQ(f.e.sels, (std::vector<sel>{{5, 9, -1, 1}, {15, 15, -1, 2}}));
  EXPECT_EQ(f.e.autoclosed[0].offset, 15);
  EXPECT_EQ(f.e.marked[0], (markRange{13, 17}));
  EXPECT_EQ(f.e.diags[0].Start, 2);
  EXPECT_EQ(f.e.diags[0].End, 4);  // text inserted at its end stays outside
  EXPECT_EQ(f.e.folds, (std::vector<fold>{{1, 3}}));
  EXPECT_EQ(f.e.anchorLine, 2);
  EXPECT_EQ(f.e.larged, (std::vector<sel>{{33, 35, -1, 1}}));  // what selectSmaller puts back

  f.b->Edit({{9, 9, "Q"}});  // at the end of the selection: stays outside
  f.e.sync();
  EXPECT_EQ(f.e.sels[0], (sel{5, 9, -1, 1}));
}

TEST(EditorSync, ReplacedSelectionCollapsesToTheEnd) {
  Fixture f("abcdefgh");
  f.e.setSels({{6, 2, -1, 7}}, 0);
  f.b->Edit({{2, 6, "XY"}});
  f.e.sync();
  EXPECT_EQ(f.e.sels, (std::vector<sel>{{4, 4, -1, 7}}));
}

TEST(EditorSync, FoldsAndHiddenSpans) {
  Fixture f(lines(10));
  f.e.folds = {{2, 5}, {5, 6}};
  EXPECT_EQ(f.e.hiddenSpans(), (std::vector<lineSpan>{{3, 6}}));
  f.e.folds = {{2, 5}, {7, 9}};
  EXPECT_EQ(f.e.hiddenSpans(), (std::vector<lineSpan>{{3, 5}, {8, 9}}));
  // Deleting lines 2..5 leaves the first fold with no lines.
  int64_t from = f.b->Snapshot().LineStart(2), to = f.b->Snapshot().LineStart(6);
  f.b->Edit({{from, to, ""}});
  f.e.sync();
  EXPECT_EQ(f.e.folds, (std::vector<fold>{{3, 5}}));
}

TEST(EditorSync, ViewFarBehindGetsOneLineDiff) {
  Fixture f(lines(50));
  f.e.setSels({{30, 30, -1, 1}, {200, 210, -1, 2}}, 0);
  view behind;
  behind.setBuffer(f.b);
  for (int i = 0; i < 300; ++i) f.b->Edit({{0, 0, "x"}});
  int calls = 0;
  EXPECT_FALSE(behind.sync([&](const changeList&) { ++calls; }));
  EXPECT_EQ(calls, 1);
  // Only line 0 differs, so the carets below it move by the 300 bytes added there.
  f.e.sync();
  EXPECT_EQ(f.e.sels, (std::vector<sel>{{330, 330, -1, 1}, {500, 510, -1, 2}}));
}

TEST(SetSels, HistoryAndSuggestion) {
  Fixture f("hello world");
  f.e.suggestion = "x";
  f.e.setSels(f.e.sels, 0);  // the identical list
  EXPECT_TRUE(f.e.selUndo.empty());
  EXPECT_EQ(f.e.suggestion, "x");
  f.e.setSels({f.e.newSel(1, 1)}, 1);
  EXPECT_EQ(f.e.selUndo.size(), 1u);
  EXPECT_EQ(f.e.suggestion, "");
  EXPECT_EQ(f.e.reveal, revealMargin);
  f.e.setSels({f.e.newSel(2, 2)}, 0);  // a lower level keeps the pending request
  EXPECT_EQ(f.e.reveal, revealMargin);
  for (int i = 0; i < 1100; ++i) f.e.setSels({f.e.newSel(i % 11, i % 11)}, 0);
  EXPECT_EQ(f.e.selUndo.size(), 1024u);
}

TEST(SetSels, HistoryHoldsAtMostAMillionSelections) {
  Fixture f(std::string(200000, 'a'));
  std::vector<sel> many;
  for (int64_t i = 0; i < 100000; ++i) many.push_back({2 * i, 2 * i, -1, i + 1});
  for (int round = 0; round < 12; ++round) {
    for (sel& s : many) s.goal = float(round);  // a different list each time
    f.e.setSels(many, 0);
  }
  size_t stored = 0;
  for (const auto& l : f.e.selUndo) stored += l.size();
  EXPECT_LE(stored, 1000000u);
  EXPECT_GE(f.e.selUndo.size(), 9u);
}

TEST(Reveal, MarginCentreAndAlways) {
  Fixture f(lines(100));
  f.e.o.scrollMargin = 3;
  f.e.setScroll(400);  // line 20 at the top
  // Level 1: a caret two lines below the top keeps three lines above it.
  f.e.setSels({f.e.newSel(f.b->Snapshot().LineStart(22), f.b->Snapshot().LineStart(22))}, revealMargin);
  f.e.doReveal();
  EXPECT_EQ(f.e.scrollY, 22 * 20 - 3 * 20);
  // Level 2 with the caret inside the view does not scroll.
  f.e.reveal = revealCentre;
  f.e.doReveal();
  EXPECT_EQ(f.e.scrollY, 380);
  // Level 3 centres it all the same.
  f.e.reveal = revealAlways;
  f.e.doReveal();
  EXPECT_EQ(f.e.scrollY, 22 * 20 - (200 - 20) / 2.0);
  // In a view four lines high the margin is half the free height: 1.5 lines.
  f.e.viewH = 80;
  f.e.setScroll(0);
  f.e.setSels({f.e.newSel(f.b->Snapshot().LineStart(10), f.b->Snapshot().LineStart(10))}, revealMargin);
  f.e.doReveal();
  EXPECT_EQ(f.e.scrollY, 11 * 20 + 30 - 80);
  // No view height yet: the request stays pending.
  f.e.viewH = 0;
  f.e.reveal = revealMargin;
  f.e.doReveal();
  EXPECT_EQ(f.e.reveal, revealMargin);
}

TEST(Reveal, UnfoldsTheCaretLineAndScrollsSideways) {
  Fixture f(lines(10) + std::string(200, 'w'));
  f.e.folds = {{1, 4}};
  f.e.updateHidden();
  int64_t at = f.b->Snapshot().LineStart(3);
  f.e.setSels({f.e.newSel(at, at)}, revealMargin);
  f.e.doReveal();
  EXPECT_TRUE(f.e.folds.empty());
  EXPECT_FALSE(f.e.view.heights.isHidden(3));

  int64_t end = f.b->Len();
  f.e.setSels({f.e.newSel(end, end)}, revealMargin);
  f.e.doReveal();
  // x 1600, room 400 - 0 - 8, two characters of slack.
  EXPECT_EQ(f.e.scrollX, 1600 + 16 - 392);
}

TEST(Geometry, CaretRectAndOffsetAtRoundTrip) {
  // Tabs, CJK and combining marks; clusters are whole.
  const std::string text = u8(U"\tx\t\u4E2Dy\n") + u8(U"e\u0301\u0302z\u6587\t!\n") + "\n" + "tail";
  Fixture f(text);
  std::vector<int64_t> boundaries;
  for (int64_t o = 0; o <= int64_t(text.size()); ++o) {
    unsigned char c = o < int64_t(text.size()) ? static_cast<unsigned char>(text[size_t(o)]) : 0;
    if (utf8::IsContinuation(c)) continue;
    boundaries.push_back(o);
  }
  const int64_t insideCluster[] = {9, 11};  // before each combining mark
  for (int64_t o : boundaries) {
    if (std::find(std::begin(insideCluster), std::end(insideCluster), o) != std::end(insideCluster)) continue;
    caretBox c = f.e.caretRect(o);
    ASSERT_TRUE(c.visible) << o;
    EXPECT_EQ(f.e.offsetAt(c.x, c.y + c.h / 2), o) << o;
  }
  // The tab at 0 spans four columns; the CJK character two.
  EXPECT_EQ(f.e.caretRect(1).x, 32);
  EXPECT_EQ(f.e.caretRect(3).x, 64);  // the second tab stops at column 8
  EXPECT_EQ(f.e.caretRect(6).x, 80);
  EXPECT_EQ(f.e.caretRect(14).x, 16);  // marks take no room
  EXPECT_EQ(f.e.caretRect(8).y, 20);
}

TEST(Geometry, VerticalMoveKeepsGoalAcrossHiddenLines) {
  Fixture f("abcdefgh\nab\nhidden\nhidden\nabcdefgh\n");
  f.e.folds = {{1, 3}};
  f.e.updateHidden();
  auto [down, goal] = f.e.verticalMove(6, 2, -1);
  EXPECT_EQ(goal, 48);
  EXPECT_EQ(down, f.b->Snapshot().LineStart(4) + 6);  // lines 2 and 3 are skipped
  auto [up, goal2] = f.e.verticalMove(down, -1, goal);
  EXPECT_EQ(up, f.b->Snapshot().LineStart(1) + 2);  // the short line clamps
  EXPECT_EQ(goal2, 48);
  EXPECT_EQ(f.e.verticalMove(up, -1, goal2).first, 6);  // the goal brings it back
  EXPECT_EQ(f.e.verticalMove(f.b->Len(), 1, -1).first, f.b->Len());
  EXPECT_EQ(f.e.verticalMove(3, -1, -1).first, 0);
  // A hidden caret line reports no rectangle.
  EXPECT_FALSE(f.e.caretRect(f.b->Snapshot().LineStart(2)).visible);
}

// Lines of code-like pieces, most of them plain (printable ASCII and tabs), some with wide
// characters, marks or controls, some long enough to wrap, and every 17th longer than a plain
// line holds.
std::string motionText(std::mt19937& rng, int lines) {
  // the first six plain, the rest not
  static const char* const parts[] = {"\t", "    ", "x := 1", "}", "a\tb", ".", "中文", "e\u0301", "\U0001F600", "\x01"};
  std::string t;
  for (int i = 0; i < lines; i++) {
    if (i % 17 == 5) t += std::string(2100, 'w');
    for (int k = i % 13 == 7 ? 40 : int(rng() % 10); k > 0; k--) {
      const bool plain = rng() % 5 != 0;
      t += parts[rng() % (plain ? 6 : std::size(parts))];
    }
    t += '\n';
  }
  return t + "last";
}

// Lines outside the rows last shown are measured by their widths where those tell, and laid
// out only where they do not: moving carets over them gives what moving them over laid-out
// lines gives, goal included.
TEST(Geometry, VerticalMoveOutsideTheViewAsOverLaidOutLines) {
  std::mt19937 rng(31);
  // Under soft wrap a styled line's rows need its tokens, so only an unstyled view measures.
  Theme unstyled = DefaultTheme(kit::LightTheme());
  for (TokenStyle& t : unstyled.Tokens) t.Bold = t.Italic = false;
  struct Case {
    const char* name;
    int tab;
    float wrap;  // 0: no soft wrap
    bool foldsAndInlays;
    const Theme* theme;  // none: the default, with bold and italic tokens
    bool measured;       // most lines are measured, not laid out
  };
  const Case cases[] = {
      {"tabs of 4", 4, 0, false, nullptr, true},
      {"tabs of 8", 8, 0, false, nullptr, true},
      {"soft wrap", 4, 480, false, &unstyled, true},
      {"soft wrap, styled", 4, 480, false, nullptr, false},
      {"folds and inlays", 4, 0, true, nullptr, true},
  };
  for (const Case& c : cases) {
    const std::string text = motionText(rng, 90);
    options o;
    o.tabSize = c.tab;
    o.theme = c.theme;
    Fixture laidOut(text, o), outside(text, o);
    const int lines = int(laidOut.e.view.text.LineCount());
    for (Fixture* f : {&laidOut, &outside}) {
      if (c.wrap > 0) f->e.view.setWrap(true, c.wrap);
      if (c.foldsAndInlays) {
        f->e.folds = {{3, 6}, {40, 44}};
        f->e.updateHidden();
        const rope::Text& t = f->e.view.text;
        f->e.view.inlays = {
            {t.LineStart(10) + 1, ": int"}, {t.LineStart(11), "x"}, {t.LineEnd(12), " // hint"}};
      }
    }
    laidOut.e.shown = {0, lines - 1};
    outside.e.shown = {lines, lines};  // past the last line: every line is outside
    for (int k = 0; k < 300; k++) {
      const int64_t at = int64_t(rng() % uint64_t(text.size() + 1));
      for (int n : {1, -1, 3, -4}) {
        const auto want = laidOut.e.verticalMove(at, n, -1);
        ASSERT_EQ(outside.e.verticalMove(at, n, -1), want) << c.name << ": from " << at << " by " << n;
        ASSERT_EQ(outside.e.verticalMove(want.first, n, want.second),
                  laidOut.e.verticalMove(want.first, n, want.second))
            << c.name << ": on from " << want.first << " by " << n;
      }
    }
    EXPECT_EQ(outside.e.view.maxLine, laidOut.e.view.maxLine) << c.name;
    if (c.measured)
      EXPECT_LT(outside.e.view.lines.m.size(), laidOut.e.view.lines.m.size() / 2)
          << c.name << ": lines laid out";
  }
}

// A command moves all its carets with one walk of the text, from caret to caret: each lands
// where moving it over laid-out lines would, with the same goal, and the list comes out the
// same. The text spans several leaves of the rope, and some lines cross from one to the next.
TEST(Geometry, VerticalMoveAtManyCaretsAsOverLaidOutLines) {
  std::mt19937 rng(47);
  struct Case {
    const char* name;
    Command command;
    int tab;
    bool selections;  // else carets
  };
  const Case cases[] = {
      {"down", Command::MoveDown, 4, false},
      {"up", Command::MoveUp, 4, false},
      {"down from selections, tabs of 8", Command::MoveDown, 8, true},
      {"select up", Command::SelectUp, 4, true},
      {"page down", Command::MovePageDown, 4, false},
  };
  for (const Case& c : cases) {
    const std::string text = motionText(rng, 400);
    options o;
    o.tabSize = c.tab;
    Fixture laidOut(text, o), outside(text, o);
    const int lines = int(laidOut.e.view.text.LineCount());
    laidOut.e.shown = {0, lines - 1};
    outside.e.shown = {lines, lines};
    std::vector<sel> list;
    for (int k = 0; k < 300; k++) {
      const int64_t at = int64_t(rng() % uint64_t(text.size() + 1));
      const int64_t head = c.selections ? std::min<int64_t>(at + int64_t(rng() % 40), int64_t(text.size())) : at;
      list.push_back(laidOut.e.newSel(at, head));
    }
    for (int step = 0; step < 3; step++) {  // the goals kept from the step before
      for (Fixture* f : {&laidOut, &outside}) {
        if (step == 0) f->e.setSels(list, 0);
        run(f->e, c.command);
      }
      ASSERT_EQ(outside.e.sels, laidOut.e.sels) << c.name << ", step " << step;
    }
    EXPECT_LT(outside.e.view.lines.m.size(), laidOut.e.view.lines.m.size() / 2) << c.name << ": lines laid out";
  }
}

TEST(Scrolling, ScrollMaxAndAnchor) {
  options o;
  o.scrollPastEnd = true;
  Fixture f(lines(20), o);  // 21 lines, 420 px
  EXPECT_EQ(f.e.scrollMax(), 420 - 20);
  f.e.o.scrollPastEnd = false;
  EXPECT_EQ(f.e.scrollMax(), 420 - 200);
  f.e.setScroll(1000);
  EXPECT_EQ(f.e.scrollY, 220);
  f.e.setScroll(-5);
  EXPECT_EQ(f.e.scrollY, 0);
  f.e.setScroll(105);
  EXPECT_EQ(f.e.anchorLine, 5);
  EXPECT_EQ(f.e.anchorOff, 5);
  // Lines inserted above the view move the anchor, and the view keeps its text.
  f.b->Edit({{0, 0, "new\nnew\n"}});
  f.e.sync();
  f.e.restoreScroll();
  EXPECT_EQ(f.e.scrollY, 145);
  EXPECT_EQ(f.e.visibleLines(145, 345), (std::pair<int, int>{7, 17}));
}

TEST(Scrolling, SharedScrollAndDestroyedMembers) {
  sharedScroll group;
  options o;
  o.sharedScroll = &group;
  Fixture a(lines(30), o);
  {
    Fixture b(lines(60), o);
    ASSERT_EQ(group.eds.size(), 2u);
    group.set(5000);
    EXPECT_EQ(a.e.scrollY, 60 * 20 + 20 - 200);  // the larger range of the two
    EXPECT_EQ(b.e.scrollY, a.e.scrollY);
  }
  EXPECT_EQ(group.eds.size(), 1u);
  group.set(10);
  EXPECT_EQ(a.e.scrollY, 10);
}

TEST(Gutter, Width) {
  options o;
  o.folding = true;
  o.minDigits = 3;
  Fixture f("1\n2\n3\n4\n5", o);
  EXPECT_EQ(f.e.gutterWidth(), std::ceil(8 * 3 + 12 + 0.8 * 20 + 4));
  f.e.toggledNumbers = true;  // numbers off: only the chevrons
  EXPECT_EQ(f.e.gutterWidth(), std::ceil(0.8 * 20 + 4));
  f.e.o.folding = false;
  EXPECT_EQ(f.e.gutterWidth(), 0);
  f.e.o.gutterMarks = {{1, {}}};
  EXPECT_EQ(f.e.gutterWidth(), 14 + 4);
}

TEST(Reads, SelectedTextAndPrimary) {
  Fixture f("alpha beta gamma");
  f.e.setSels({{0, 5, -1, 4}, {6, 6, -1, 9}, {11, 16, -1, 9}}, 0);
  EXPECT_EQ(f.e.selectedText(), "alpha\ngamma");
  EXPECT_EQ(f.e.primary(), 1u);  // the first of the highest id
}

TEST(Retry, GivesUpAfterEightAttempts) {
  Fixture f("x");
  LogCapture log;
  int runs = 0;
  EXPECT_TRUE(f.e.retry([&] {
    ++runs;
    f.e.stale = runs < 3;
    return true;
  }));
  EXPECT_EQ(runs, 3);
  runs = 0;
  EXPECT_FALSE(f.e.retry([&] {
    ++runs;
    f.e.stale = true;
    return true;
  }));
  EXPECT_EQ(runs, 8);
  EXPECT_EQ(log.Lines().size(), 1u);
}

// Two editors follow a buffer that a worker thread edits, undoes, redoes and resets; a plain
// model maps the same positions through the same change lists and must agree.
TEST(EditorSync, TwoEditorsFollowAWorker) {
  std::mt19937 rng(7);
  auto b = NewBuffer(lines(40));
  Editor eds[2];
  struct Model {
    std::vector<sel> sels;
    std::vector<fold> folds;
    std::vector<Diagnostic> diags;
    int anchor = 0;
    uint64_t version = 0;
    rope::Text text;
  } models[2];
  for (int k = 0; k < 2; ++k) {
    eds[k].init(b, nullptr, {});
    eds[k].setSels({{3, 3, -1, 1}, {40 + k, 60, -1, 2}, {150, 140, -1, 3}}, 0);
    eds[k].folds = {{2, 6}, {10, 12}};
    eds[k].diags = {{5, 9}, {100, 130}};
    eds[k].anchorLine = 20;
    models[k] = {eds[k].sels, eds[k].folds, eds[k].diags, 20, b->Version(), b->Snapshot().Text()};
  }
  for (int step = 0; step < 60; ++step) {
    std::thread worker([&, seed = rng()] {
      std::mt19937 r(seed);
      for (int i = 0, n = 1 + int(r() % 4); i < n; ++i) {
        int64_t len = b->Len();
        switch (r() % 6) {
          case 0: b->Undo(); break;
          case 1: b->Redo(); break;
          case 2:
            if (r() % 10 == 0) b->Reset(lines(1 + int(r() % 50)));
            break;
          default: {
            int64_t at = len ? int64_t(r() % uint64_t(len)) : 0;
            int64_t end = std::min<int64_t>(len, at + int64_t(r() % 12));
            b->Edit({{at, end, r() % 2 ? "new\nlines\n" : "x"}});
          }
        }
      }
    });
    worker.join();
    for (int k = 0; k < 2; ++k) {
      Model& m = models[k];
      Buffer::changesToResult r = b->changesTo(m.version);
      std::vector<changeList> lists = r.lists;
      if (!r.ok) lists = {changesBetween(m.text, r.text)};
      for (const changeList& cl : lists) {
        for (sel& s : m.sels) s = mapSel(s, cl);
        for (fold& f : m.folds) f = {mapLine(f.start, cl), mapLine(f.end, cl)};
        std::erase_if(m.folds, [](const fold& f) { return f.start >= f.end; });
        for (Diagnostic& d : m.diags) {
          d.Start = mapOffset(d.Start, cl, Stick::After);
          d.End = std::max(d.Start, mapOffset(d.End, cl, Stick::Before));
        }
        m.anchor = mapLine(m.anchor, cl);
      }
      m.sels = mergeSels(m.sels);
      m.version = r.version;
      m.text = r.text;
      eds[k].sync();
      ASSERT_EQ(eds[k].sels, m.sels) << "step " << step;
      ASSERT_EQ(eds[k].folds, m.folds) << "step " << step;
      ASSERT_EQ(eds[k].diags, m.diags) << "step " << step;
      ASSERT_EQ(eds[k].anchorLine, m.anchor) << "step " << step;
      for (const sel& s : eds[k].sels) ASSERT_LE(s.end(), b->Len());
    }
  }
}

}  // namespace
}  // namespace kestrava::editor
