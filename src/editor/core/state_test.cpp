/*
 * Exercises the public object without drawing a frame: the tests set fields or a buffer, call a
 * method, and read the outcome through getters or directly from ed(). Two helpers turn diagnostics
 * to and from plain offset pairs, so a whole list can be compared at once. Edits go straight to
 * the Buffer and reach the editor at the next call that runs ensure().
 */
#include "editor/core/state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/document/testing/test_util.h"

namespace kestrava::editor {
namespace {

std::vector<Diagnostic> diags(std::initializer_list<std::pair<int64_t, int64_t>> ranges) {
  std::vector<Diagnostic> out;
  for (auto [s, e] : ranges) out.push_back({s, e, SeverityError, "m" + std::to_string(s)});
  return out;
}

std::vector<std::pair<int64_t, int64_t>> rangesOf(const std::vector<Diagnostic>& list) {
  std::vector<std::pair<int64_t, int64_t>> out;
  for (const Diagnostic& d : list) out.push_back({d.Start, d.End});
  return out;
}

TEST(State, ZeroStateMakesItsBuffer) {
  State s;
  // No buffer is set beforehand; this first call creates it through ensure().
  EXPECT_EQ(s.Selection(), (Selection{0, 0}));
  EXPECT_EQ(s.CursorPos(), (Pos{0, 0}));
  ASSERT_TRUE(s.Buffer);
  EXPECT_EQ(s.Buffer->Len(), 0);
  // With Label left empty, the editor's name for itself depends on its locale.
  EXPECT_EQ(s.ed().label(), "代码编辑器");
  s.ed().locale = "en";
  EXPECT_EQ(s.ed().label(), "Code editor");
  s.Label = "main.go";
  s.ensure();
  EXPECT_EQ(s.options().label, "main.go");
}

TEST(State, AnotherBufferStartsAfresh) {
  State s;
  s.Buffer = NewBuffer("hello\nworld");
  s.GoTo({1, 3});
  EXPECT_EQ(s.Cursor(), 9);
  s.Buffer = NewBuffer("other");
  // Reading the selection is enough to notice the swap: ensure() compares buffers and initialises
  // again, which also drops the selection history.
  EXPECT_EQ(s.Selection(), (Selection{0, 0}));
  EXPECT_TRUE(s.ed().selUndo.empty());
}

TEST(State, Options) {
  struct Case {
    int margin;
    bool noPastEnd, fit;
    int wantMargin;
    bool wantPastEnd;
  };
  const Case cases[] = {
      {0, false, false, 3, true}, {-1, false, false, 0, true}, {5, false, false, 5, true},
      {0, true, false, 3, false}, {0, false, true, 3, false},
  };
  for (const Case& c : cases) {
    State s;
    s.ScrollMargin = c.margin;
    s.NoScrollPastEnd = c.noPastEnd;
    s.FitContent = c.fit;
    s.NoFolding = true;
    // options() only reads fields and does not call ensure(), so no buffer is needed here.
    options o = s.options();
    EXPECT_EQ(o.scrollMargin, c.wantMargin) << c.margin;
    EXPECT_EQ(o.scrollPastEnd, c.wantPastEnd) << c.noPastEnd << c.fit;
    EXPECT_FALSE(o.folding);
    EXPECT_TRUE(o.autoClose);
    EXPECT_EQ(o.minDigits, 3);
    EXPECT_EQ(o.diffSide, 0);
  }
}

TEST(State, GoToClampsAndCentres) {
  State s;
  s.Buffer = NewBuffer("0123456789\nabc\n\nx\ny\nz\nw\nv\nu\nt");
  s.GoTo({1000, 0});
  EXPECT_EQ(s.Cursor(), s.Buffer->Len());
  // A line before the text gives offset 0 whatever the column, while a column past its line, as in
  // the next call, stops at that line's end.
  s.GoTo({-4, 2});
  EXPECT_EQ(s.Cursor(), 0);
  s.GoTo({1, 99});
  EXPECT_EQ(s.CursorPos(), (Pos{1, 3}));
  EXPECT_EQ(s.ed().reveal, revealCentre);
  EXPECT_EQ(s.ed().sels[0].goal, -1);
  // Each of the three GoTo calls left one entry, the clamped ones included.
  EXPECT_EQ(s.ed().selUndo.size(), 3u);
}

TEST(State, ScrollAndLineTop) {
  State s;
  // 50 newlines make 51 lines, numbered 0 to 50, each 20 high.
  s.Buffer = NewBuffer(std::string(50, '\n'));
  s.ensure();
  s.ed().viewH = 200;
  EXPECT_EQ(s.LineTop(10), 200);
  EXPECT_EQ(s.LineTop(51), 51 * 20);
  s.ScrollTo(10);
  EXPECT_EQ(s.ScrollY(), 200);
  s.SetScrollY(1e9);
  EXPECT_EQ(s.ScrollY(), 51 * 20 - 20);  // scrolling past the end leaves the last line at the top
}

TEST(State, SetDiagnostics) {
  State s;
  s.Buffer = NewBuffer(std::string(40, 'a'));
  s.ensure();
  uint64_t v0 = s.Buffer->Version();

  // The current version: sorted by Start, stable among equal starts.
  s.SetDiagnostics(v0, diags({{9, 9}, {3, 4}, {3, 8}}));
  EXPECT_EQ(rangesOf(s.Diagnostics()), (std::vector<std::pair<int64_t, int64_t>>{{3, 4}, {3, 8}, {9, 9}}));

  // A list for the version before an insertion of 3 bytes at 10 is mapped to the text shown.
  s.Buffer->Edit({{10, 10, "bbb"}});
  s.SetDiagnostics(v0, diags({{10, 12}, {5, 10}}));
  // The insertion touches both ranges at offset 10: as a Start it moves behind the new bytes to
  // 13, as an End it stays. The result is also put in order, since {10, 12} was given first.
  EXPECT_EQ(rangesOf(s.Diagnostics()), (std::vector<std::pair<int64_t, int64_t>>{{5, 10}, {13, 15}}));

  // A deletion over a whole diagnostic leaves an empty range at the deletion point.
  uint64_t v1 = s.Buffer->Version();
  s.Buffer->Edit({{20, 30, ""}});
  s.SetDiagnostics(v1, diags({{22, 28}}));
  // 22 and 28 both lie in the removed bytes 20 to 30, so both fall to 20.
  EXPECT_EQ(rangesOf(s.Diagnostics()), (std::vector<std::pair<int64_t, int64_t>>{{20, 20}}));

  // A newer version than the buffer's, or one the log no longer reaches, changes nothing,
  // not even with an empty list.
  s.SetDiagnostics(s.Buffer->Version() + 5, {});
  EXPECT_EQ(s.Diagnostics().size(), 1u);
  // Enough separate edits that the change log no longer goes back to v1.
  for (int i = 0; i < 300; ++i) s.Buffer->Edit({{0, 0, "x"}});
  s.SetDiagnostics(v1, {});
  EXPECT_EQ(s.Diagnostics().size(), 1u);

  // Offsets past the text are clamped; an end before the start becomes the start.
  int64_t len = s.Buffer->Len();
  // Both offsets of the first range are cut to len, and the sort then puts it behind {7, 7}.
  s.SetDiagnostics(s.Buffer->Version(), diags({{len + 5, len + 9}, {7, 2}}));
  EXPECT_EQ(rangesOf(s.Diagnostics()), (std::vector<std::pair<int64_t, int64_t>>{{7, 7}, {len, len}}));
}

TEST(State, ShowHoverGathersDiagnostics) {
  State s;
  s.Buffer = NewBuffer("0123456789");
  s.SetDiagnostics(s.Buffer->Version(), diags({{5, 7}, {7, 7}, {8, 9}}));
  s.ShowHover(7, 8, "doc", nullptr);
  const hover& h = s.ed().hover;
  EXPECT_TRUE(h.shown);
  EXPECT_EQ(h.text, "doc");
  // The hover starts at 7: {5, 7} matches by its end, {7, 7} by its one-byte reach, and {8, 9}
  // starts too late although the hover extends to 8.
  EXPECT_EQ(rangesOf(h.diags), (std::vector<std::pair<int64_t, int64_t>>{{5, 7}, {7, 7}}));
  // A list already held stays; a range past the text is clamped into it.
  s.ShowHover(50, 40, "", nullptr);
  EXPECT_EQ(h.diags.size(), 2u);
  EXPECT_EQ(h.start, 10);
  EXPECT_EQ(h.end, 10);
}

TEST(State, AnEditClosesTheHoverAndMovesTheCompletionWord) {
  State s;
  s.Buffer = NewBuffer("fmt.Pr");
  s.GoTo({0, 6});
  // A start of -1 leaves the beginning of the word to be found: offset 4, just after the dot.
  s.ShowCompletions(-1, {{"Println"}, {"Printf"}});
  EXPECT_TRUE(s.ed().complete.shown);
  EXPECT_EQ(s.ed().complete.at, 4);
  s.ShowHover(0, 3, "package fmt", nullptr);
  s.Buffer->Edit({{0, 0, "x"}});
  s.ensure();
  EXPECT_FALSE(s.ed().hover.shown);
  // One byte inserted at 0 shifts the word from 4 to 5 and the caret from 6 to 7.
  EXPECT_EQ(s.ed().complete.at, 5);
  EXPECT_EQ(s.ed().complete.caret, 7);
}

TEST(State, InlaysStaySortedBesideTheSuggestion) {
  State s;
  s.Buffer = NewBuffer("abcdef");
  s.ensure();
  // The suggestion is planted in the view directly, because SetInlays must keep it while replacing
  // the rest.
  s.ed().view.inlays = {{3, "sugg", inlaySuggestion, ""}};
  s.SetInlays({{5, ": int"}, {1, "x:", false}, {99, " // end", true, "…"}});
  const auto& in = s.ed().view.inlays;
  // Three given inlays plus the kept suggestion; the one at 99 ends up at 6, the text's length.
  ASSERT_EQ(in.size(), 4u);
  EXPECT_EQ(in[0].at, 1);
  EXPECT_EQ(in[1].kind, inlaySuggestion);
  EXPECT_EQ(in[2].at, 5);
  EXPECT_EQ(in[3].at, 6);
  EXPECT_EQ(in[3].kind, inlayTrailing);
}

TEST(State, RunAnswersFalseForAnUnknownCommand) {
  State s;
  EXPECT_FALSE(s.Run(Command::None));
}

}  // namespace
}  // namespace kestrava::editor
