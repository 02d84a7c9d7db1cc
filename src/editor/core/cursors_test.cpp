/*
 * Runs the multi-selection commands on small texts with hand-counted byte offsets, then on Go
 * sources. The helpers set selections through setSels and read them back as plain ranges. The
 * source tests compare repeated commands with a simple search loop, or check that growth can be
 * undone step by step. Their random generators have fixed seeds, so a failure can be repeated on
 * the same files.
 */
#include "editor/core/cursors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "editor/core/testing/corpus_test_util.h"
#include "editor/document/testing/test_util.h"
#include "editor/document/words.h"

namespace kestrava::editor {
namespace {

using testing::LangFixture;

using span = std::pair<int64_t, int64_t>;

// Start and end hide the direction and the id, so two equal lists may still differ in those.
std::vector<span> ranges(const Editor& e) {
  std::vector<span> out;
  for (const sel& s : e.sels) out.push_back({s.start(), s.end()});
  return out;
}

span primaryRange(const Editor& e) {
  const sel& p = e.sels[e.primary()];
  return {p.start(), p.end()};
}

// Goes through setSels and so also ends a run of added carets and drops the growth history, which
// some tests below rely on.
void select(Editor& e, std::vector<span> list) {
  std::vector<sel> sels;
  for (auto [a, h] : list) sels.push_back(e.newSel(a, h));
  e.setSels(sels, 0);
}

// The words lie at [0, 3), [4, 10) and [11, 14).
TEST(SelectNext, WholeWordsFromACaret) {
  LangFixture f("foo foobar foo");
  select(f.e, {{1, 1}});
  EXPECT_TRUE(selectNext(f.e, false));  // the word under the caret, nothing added
  EXPECT_EQ(ranges(f.e), (std::vector<span>{{0, 3}}));
  EXPECT_TRUE(f.e.wholeWord);
  EXPECT_TRUE(selectNext(f.e, false));  // 'foobar' is passed over
  EXPECT_EQ(ranges(f.e), (std::vector<span>{{0, 3}, {11, 14}}));
  EXPECT_EQ(primaryRange(f.e), (span{11, 14}));
  EXPECT_TRUE(f.e.wholeWord);
  EXPECT_FALSE(selectNext(f.e, false));  // every occurrence is selected
  EXPECT_EQ(ranges(f.e), (std::vector<span>{{0, 3}, {11, 14}}));
}

TEST(SelectNext, Cases) {
  struct Case {
    std::string name, text;
    span selected;  // a caret when empty
    bool prev;
    std::vector<span> want;  // after one call
  };
  const Case cases[] = {
      {"a selection made by hand finds words inside words",
       "foo foobar foo",
       {0, 3},
       false,
       {{0, 3}, {4, 7}}},
      {"previous wraps around to the last", "foo foobar foo", {0, 3}, true, {{0, 3}, {11, 14}}},
      {"a caret in spaces takes the run of spaces", "a   b", {2, 2}, false, {{1, 4}}},
      {"occurrences that overlap a selection are refused", "aaa", {0, 2}, false, {{0, 2}}},
      {"the next one after the selection", "ab x ab x ab", {5, 7}, false, {{5, 7}, {10, 12}}},
      {"then from the top", "ab x ab x ab", {10, 12}, false, {{0, 2}, {10, 12}}},
  };
  for (const Case& c : cases) {
    LangFixture f(c.text);
    select(f.e, {c.selected});
    // The result is not checked, because it differs between the cases: for "aaa" the only other
    // occurrence, at 1, overlaps the selection and the call returns false.
    selectNext(f.e, c.prev);
    EXPECT_EQ(ranges(f.e), c.want) << c.name;
  }
  LangFixture empty("  \n");
  select(empty.e, {{3, 3}});  // an empty line: no run
  EXPECT_FALSE(selectNext(empty.e, false));
}

TEST(SelectAllMatches, ReplacesEverySelection) {
  LangFixture f("x y x\nzz x\nq");
  // The selection made last, the "x" at [4, 5), is the primary; the two carets must be gone
  // afterwards.
  std::vector<sel> list = {f.e.newSel(8, 8), f.e.newSel(12, 12), f.e.newSel(4, 5)};
  f.e.setSels(list, 0);
  const int64_t before = f.e.sels[f.e.primary()].id;
  // Cleared first, so that the check below notices a reveal requested by the command.
  f.e.reveal = revealNone;
  EXPECT_TRUE(selectAllMatches(f.e));
  EXPECT_EQ(ranges(f.e), (std::vector<span>{{0, 1}, {4, 5}, {9, 10}}));
  EXPECT_EQ(primaryRange(f.e), (span{4, 5}));
  EXPECT_GT(f.e.sels[f.e.primary()].id, before);
  EXPECT_EQ(f.e.reveal, revealNone);  // the view does not scroll

  LangFixture a("aaaa");
  select(a.e, {{0, 2}});
  EXPECT_TRUE(selectAllMatches(a.e));
  // The search goes on after each occurrence, so the one starting at 1 is not reported.
  EXPECT_EQ(ranges(a.e), (std::vector<span>{{0, 2}, {2, 4}}));
}

TEST(SelectAllMatches, StopsAtTheSelectionCap) {
  std::string text;
  // Fifty more occurrences than the cap allows; the primary at the start has to be counted within
  // it.
  for (size_t i = 0; i < maxMatchSels + 50; ++i) text += "a ";
  LangFixture f(text);
  select(f.e, {{0, 1}});
  EXPECT_TRUE(selectAllMatches(f.e));
  EXPECT_EQ(f.e.sels.size(), maxMatchSels);
  EXPECT_EQ(primaryRange(f.e), (span{0, 1}));
}

TEST(SelectAllMatches, AcrossChunkBoundaries) {
  std::mt19937 rng(1);
  std::string text;
  // With just two letters "abba" is frequent and can overlap itself, as in "abbabba", which also
  // tests where the search resumes after a boundary.
  for (int i = 0; i < 200000; ++i) text += "ab"[rng() % 2];
  LangFixture f(text);
  // Selecting the first occurrence keeps the primary in step with the loop below, which counts
  // from the front without overlaps.
  const int64_t first = int64_t(text.find("abba"));
  select(f.e, {{first, first + 4}});
  ASSERT_TRUE(selectAllMatches(f.e));
  std::vector<int64_t> got, want;
  for (const sel& s : f.e.sels) got.push_back(s.start());
  for (size_t p = text.find("abba"); p != std::string::npos; p = text.find("abba", p + 4))
    want.push_back(int64_t(p));
  EXPECT_EQ(got, want);
}

// Three lines of 20 characters around a short one; characters are 8 pixels wide.
const char* const columns = "aaaaaaaaaaaaaaaaaaaa\nbbb\ncccccccccccccccccccc\ndddddddddddddddddddd";

TEST(AddCursor, RunsAndTakingBack) {
  LangFixture f(columns);
  select(f.e, {{25 + 10, 25 + 10}});  // line 2, column 10
  EXPECT_TRUE(addCursor(f.e, -1));
  EXPECT_TRUE(addCursor(f.e, -1));
  EXPECT_EQ(ranges(f.e), (std::vector<span>{{10, 10}, {24, 24}, {35, 35}}))
      << "the short line takes its end, the next long line the column again";
  EXPECT_FALSE(addCursor(f.e, -1)) << "nothing above the first line";
  EXPECT_TRUE(addCursor(f.e, +1));  // takes back the caret on line 0 first
  EXPECT_EQ(ranges(f.e), (std::vector<span>{{24, 24}, {35, 35}}));
  EXPECT_TRUE(addCursor(f.e, +1));
  EXPECT_EQ(ranges(f.e), (std::vector<span>{{35, 35}}));
  // Both added carets have been taken back, so the stack is empty and this call sets a new
  // direction instead of undoing.
  EXPECT_TRUE(addCursor(f.e, +1));  // a new run downwards
  EXPECT_EQ(ranges(f.e), (std::vector<span>{{35, 35}, {56, 56}}));
  EXPECT_FALSE(addCursor(f.e, +1)) << "nothing below the last line";
  // An ordinary selection change ends the run.
  select(f.e, {{0, 0}});
  EXPECT_TRUE(f.e.addStack.empty());
}

TEST(AddCursor, PassesOverFoldedLines) {
  LangFixture f("top\n  a\n  b\nbottom");
  f.e.folds = {{0, 2}};
  f.e.updateHidden();
  select(f.e, {{1, 1}});
  EXPECT_TRUE(addCursor(f.e, +1));
  EXPECT_EQ(ranges(f.e), (std::vector<span>{{1, 1}, {13, 13}}));
}

TEST(SelectLarger, LadderAndBack) {
  const std::string text = "call(a, 'one two')\nmore\n";
  LangFixture f(text, "x.js");
  select(f.e, {{14, 14}});  // inside 'two'
  // Each entry follows from the one before through a different rule of larger: word, inside of the
  // string, string, inside of the brackets, brackets, line, text.
  const std::vector<span> ladder = {
      {13, 16},                   // two
      {9, 16},                    // one two
      {8, 17},                    // 'one two'
      {5, 17},                    // between the parentheses
      {4, 18},                    // with the parentheses
      {0, 18},                    // the line
      {0, int64_t(text.size())},  // the text
  };
  for (const span& want : ladder) {
    ASSERT_TRUE(selectLarger(f.e));
    EXPECT_EQ(ranges(f.e), std::vector<span>{want});
  }
  EXPECT_FALSE(selectLarger(f.e)) << "the whole text grows no further";
  // Starts at the entry before the last, since the last one is the current selection: i runs from
  // 5 down to 0. The step back to the caret is checked separately below.
  for (size_t i = ladder.size() - 1; i-- > 0;) {
    ASSERT_TRUE(selectSmaller(f.e));
    EXPECT_EQ(ranges(f.e), std::vector<span>{ladder[i]});
  }
  ASSERT_TRUE(selectSmaller(f.e));
  EXPECT_EQ(ranges(f.e), (std::vector<span>{{14, 14}}));
  EXPECT_FALSE(selectSmaller(f.e));

  selectLarger(f.e);
  select(f.e, {{2, 2}});  // moving the caret drops the history
  EXPECT_FALSE(selectSmaller(f.e));
}

// Occurrences in real files against a plain find loop.
std::vector<int64_t> findAll(std::string_view text, std::string_view needle, bool whole) {
  std::vector<int64_t> out;
  // Goes on after the whole occurrence even when it was refused, as the search in selectAllMatches
  // does; otherwise the two could disagree on overlapping matches.
  for (size_t p = text.find(needle); p != std::string_view::npos; p = text.find(needle, p + needle.size())) {
    if (!whole || isWholeWord(text, int64_t(p), int64_t(p + needle.size()), "")) out.push_back(int64_t(p));
  }
  return out;
}

TEST(OccurrencesOnGoSources, MatchAFindLoop) {
  const auto files = testing::goFiles(30, 180);
  if (files.empty()) GTEST_SKIP() << "no Go tree installed";
  std::mt19937 rng(11);
  int tried = 0;
  for (const auto& path : files) {
    const std::string src = testing::readFile(path);
    for (int n = 0; n < 3; ++n) {
      LangFixture f(src, "x.go");
      // The distribution includes its upper bound, so a caret at the very end of the text can
      // occur.
      const int64_t c = std::uniform_int_distribution<int64_t>(0, int64_t(src.size()))(rng);
      auto [ws, we] = wordAt(f.e.view.text, c, "");
      // The length is tested first, so RuneAt is reached only with a run that has text at ws.
      if (we - ws < 2 || classOf(f.e.view.text.RuneAt(ws).rune, "") != classWord) continue;
      const std::string word = src.substr(size_t(ws), size_t(we - ws));
      const std::vector<int64_t> want = findAll(src, word, true);
      // Bounds the loops below, where each selectNext call adds one occurrence and copies the
      // text.
      if (want.size() > 300) continue;
      ++tried;

      select(f.e, {{c, c}});
      ASSERT_TRUE(selectAllMatches(f.e));
      std::vector<int64_t> got;
      for (const sel& s : f.e.sels) got.push_back(s.start());
      ASSERT_EQ(got, want) << path << " " << word;

      for (bool prev : {false, true}) {
        select(f.e, {{c, c}});
        // The first call merely selects the word at the caret, which is why order begins with ws.
        ASSERT_TRUE(selectNext(f.e, prev));
        std::vector<int64_t> order = {ws};
        while (selectNext(f.e, prev)) {
          // Also ends the loop if selectNext should go on succeeding for ever.
          ASSERT_LE(order.size(), want.size()) << "an occurrence was selected twice";
          order.push_back(primaryRange(f.e).first);
        }
        // Forwards: the occurrences after the word, then from the top; backwards the reverse.
        std::vector<int64_t> expect = want;
        auto at = std::find(expect.begin(), expect.end(), ws);
        ASSERT_NE(at, expect.end());
        // With occurrences at 0, 11 and 20 and the word at 11, forwards expects 11, 20, 0.
        // Reversing all but the first gives 11, 0, 20 for backwards.
        std::rotate(expect.begin(), at, expect.end());
        if (prev) std::reverse(expect.begin() + 1, expect.end());
        ASSERT_EQ(order, expect) << path << " " << word << (prev ? " backwards" : "");
      }
    }
  }
  // Fails when the filters above skipped so much that hardly anything was compared.
  EXPECT_GT(tried, 20);
}

TEST(GrowthOnGoSources, SmallerUndoesLarger) {
  const auto files = testing::goFiles(30, 170);
  if (files.empty()) GTEST_SKIP() << "no Go tree installed";
  std::mt19937 rng(5);
  int rounds = 0;
  for (const auto& path : files) {
    const std::string src = testing::readFile(path);
    std::vector<span> carets;
    for (int n = 0; n < 4; ++n) {
      const int64_t c = std::uniform_int_distribution<int64_t>(0, int64_t(src.size()))(rng);
      carets.push_back({c, c});
    }
    // Growth is the same every time: count the steps before two selections grow into one
    // (the way back is not unique then), and take that many on a fresh editor.
    int steps = 0;
    {
      LangFixture f(src, "x.go");
      select(f.e, carets);
      // Counted after setSels, so random carets that fell on the same place are already merged.
      // The step that reduces this number ends the loop without being counted.
      const size_t n = f.e.sels.size();
      while (steps < 8 && selectLarger(f.e) && f.e.sels.size() == n) ++steps;
    }
    if (steps == 0) continue;
    LangFixture f(src, "x.go");
    select(f.e, carets);
    const std::vector<span> start = ranges(f.e);
    for (int i = 0; i < steps; ++i) ASSERT_TRUE(selectLarger(f.e)) << path;
    // Without this, a selectLarger that changed nothing would pass the comparison with start
    // below.
    ASSERT_NE(ranges(f.e), start);
    for (int i = 0; i < steps; ++i) ASSERT_TRUE(selectSmaller(f.e)) << path;
    ASSERT_EQ(ranges(f.e), start) << path;
    // As many steps back as forward must use up the history of every selection.
    EXPECT_FALSE(selectSmaller(f.e));
    ++rounds;
  }
  EXPECT_GT(rounds, 12);
}

}  // namespace
}  // namespace kestrava::editor
