// The diff model on small texts: its lines in both line-ending modes, the queries on hunks,
// the edits that revert or accept a hunk, and how edits of either side reach the hunks.
#include "editor/diffmodel/diff_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "diff/diff_test_util.h"

namespace kestrava::editor {
namespace {

using diff::Hunk;
using hunkList = std::vector<Hunk>;

// The temporary buffer goes away at the end of the expression, so the tests rely on the returned
// text standing on its own.
rope::Text text(std::string_view s) { return NewBuffer(s)->Snapshot().Text(); }

// Binds no buffers: count, lines, sameLine and compare take their texts as arguments, so only the
// line-ending mode matters to them.
diffModel modelOf(bool eol) {
  diffModel m;
  m.set(nullptr, nullptr, eol);
  return m;
}

// Two buffers and a model bound to them, brought up to date.
struct twoBuffers {
  std::shared_ptr<Buffer> a, b;
  diffModel m;
  // The first update runs one full diff, so fullDiffs() stands at 1 when a test body begins, and
  // later counts include it.
  twoBuffers(std::string_view oldText, std::string_view newText, bool eol = false)
      : a(NewBuffer(oldText)), b(NewBuffer(newText)) {
    m.set(a, b, eol);
    m.update();
  }
};

std::string lines(int n, const std::string& prefix = "line ") {
  std::string s;
  for (int i = 0; i < n; ++i) s += prefix + std::to_string(i) + "\n";
  return s;
}

TEST(DiffModel, CountAndLinesInBothModes) {
  struct tc {
    const char* text;
    bool eol;
    int64_t count;
    std::vector<std::string> lines;
  };
  // The empty text with eol off counts as one line yet yields none; in the other cases the count
  // and the lines returned agree. A final break gives "a\n" 2 lines with eol off and 1 with eol
  // on.
  const tc cases[] = {
      {"", false, 1, {}},
      {"a", false, 1, {"a"}},
      {"a\n", false, 2, {"a", ""}},
      {"a\nb", false, 2, {"a", "b"}},
      {"", true, 0, {}},
      {"a", true, 1, {"a"}},
      {"a\n", true, 1, {"a\n"}},
      {"a\nb", true, 2, {"a\n", "b"}},
  };
  for (const tc& c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.text << "\" eol " << c.eol);
    const diffModel m = modelOf(c.eol);
    const rope::Text t = text(c.text);
    EXPECT_EQ(m.count(t), c.count);
    EXPECT_EQ(m.lines(t, 0, m.count(t)), c.lines);
  }
  const diffModel on = modelOf(true), off = modelOf(false);
  EXPECT_EQ(on.lines(text("a\nb\nc"), 1, 9), (std::vector<std::string>{"b\n", "c"})) << "past the end";
  EXPECT_EQ(off.lines(text("a\nb\nc"), 1, 2), (std::vector<std::string>{"b"}));
  EXPECT_TRUE(on.lines(text("a\nb"), 1, 1).empty());
}

// The lines of a flat string, as the model cuts them.
std::vector<std::string> flatLines(const std::string& s, bool eol, int64_t i, int64_t j) {
  std::vector<std::string> all;
  if (!s.empty()) {
    size_t at = 0;
    for (size_t nl; (nl = s.find('\n', at)) != std::string::npos; at = nl + 1)
      all.push_back(s.substr(at, (eol ? nl + 1 : nl) - at));
    if (at < s.size() || !eol) all.push_back(s.substr(at));
  }
  i = std::clamp<int64_t>(i, 0, int64_t(all.size()));
  j = std::clamp<int64_t>(j, i, int64_t(all.size()));
  return {all.begin() + i, all.begin() + j};
}

TEST(DiffModel, LinesRunningAcrossLeaves) {
  // Lines shorter than, as long as and longer than a leaf, so that breaks fall at every
  // place in a leaf and some lines span several; edits leave small leaves between big ones.
  std::string s;
  const int lengths[] = {0, 1, 37, 4095, 4096, 4097, 9000, 200, 0, 0, 5};
  for (int k = 0; k < 40; ++k) s += std::string(size_t(lengths[k % 11]), char('a' + k % 26)) + "\n";
  rope::Text built = text(s);
  // Going from the highest offset down keeps each insertion from moving the places still to come.
  // Each adds one break to the 40 there are, which makes 45.
  for (int64_t at : {70000, 30000, 12345, 4096, 1}) {
    built = built.Replace(at, at, "x\ny");
    s.insert(size_t(at), "x\ny");
  }
  for (bool eol : {false, true}) {
    for (bool finalBreak : {true, false}) {
      SCOPED_TRACE(testing::Message() << "eol " << eol << " final break " << finalBreak);
      const std::string flat = finalBreak ? s : s.substr(0, s.size() - 1);
      const rope::Text t = finalBreak ? built : built.Replace(built.Len() - 1, built.Len(), "");
      const diffModel m = modelOf(eol);
      const int64_t n = m.count(t);
      EXPECT_EQ(m.lines(t, 0, n), flatLines(flat, eol, 0, n));
      EXPECT_EQ(m.lines(t, 5, 17), flatLines(flat, eol, 5, 17));
      EXPECT_EQ(m.lines(t, n - 1, n + 3), flatLines(flat, eol, n - 1, n + 3));
    }
  }
}

TEST(DiffModel, AFinalBreakCountsOnlyWithEol) {
  EXPECT_EQ(modelOf(true).compare(text("a"), text("a\n")), (hunkList{{0, 1, 0, 1}}));
  EXPECT_EQ(modelOf(false).compare(text("a"), text("a\n")), (hunkList{{1, 1, 1, 2}}));
  EXPECT_TRUE(modelOf(true).sameLine(text("a\na\n"), 0, 1));
  EXPECT_FALSE(modelOf(true).sameLine(text("a\na"), 0, 1)) << "the last line has no break";
  EXPECT_TRUE(modelOf(false).sameLine(text("a\na"), 0, 1));
}

TEST(DiffModel, HunkQueries) {
  // New text "k0\nx1\nk2\nk3\nk4\n" (eol off: 6 lines, the last empty) against an old text
  // that had a line before k2 removed, x1 modified and a line after the end.
  twoBuffers p("k0\no1\ngone\nk2\nk3\nk4\n\nend", "k0\nx1\nk2\nk3\nnew\nk4\n");
  const hunkList want{{1, 3, 1, 2}, {5, 5, 4, 5}, {7, 8, 7, 7}};
  ASSERT_EQ(p.m.hunks(), want);
  const diffModel& m = p.m;
  struct at {
    int64_t line;
    bool old;
    int want;
  };
  for (const at& c : std::vector<at>{{0, false, -1},
                                     {1, false, 0},
                                     {2, false, -1},
                                     {4, false, 1},
                                     {6, false, 2},  // the new side's last line: text removed after it
                                     {5, false, -1},
                                     {1, true, 0},
                                     {2, true, 0},
                                     {3, true, -1},
                                     {5, true, 1},  // empty on the old side exactly there
                                     {7, true, 2}}) {
    EXPECT_EQ(m.hunkAt(c.line, c.old), c.want) << "line " << c.line << " old " << c.old;
  }
  EXPECT_EQ(m.pastEnd(false), 2);
  EXPECT_EQ(m.pastEnd(true), -1);
  // 1 is an added line, 2 a modified one, 3 a line next to removed text and 0 an unchanged one.
  EXPECT_EQ(m.status(1), 2);
  EXPECT_EQ(m.status(4), 1);
  EXPECT_EQ(m.status(6), 3);
  EXPECT_EQ(m.status(0), 0);

  struct touch {
    int64_t a, b;
    std::vector<int> want;
  };
  for (const touch& c : std::vector<touch>{{0, 0, {}},
                                           {0, 1, {0}},
                                           {2, 3, {}},
                                           {1, 4, {0, 1}},
                                           {4, 4, {1}},
                                           {6, 6, {2}},
                                           {5, 5, {}},
                                           {0, 6, {0, 1, 2}}}) {
    EXPECT_EQ(m.hunksTouching(c.a, c.b), c.want) << c.a << ".." << c.b;
  }
  EXPECT_EQ(m.newLineOf(0), 0);
  EXPECT_EQ(m.newLineOf(1), std::nullopt);
  EXPECT_EQ(m.newLineOf(3), 2);
  EXPECT_EQ(m.newLineOf(5), 5) << "after the insertion before old line 5";
  EXPECT_EQ(m.newLineOf(6), 6);
  EXPECT_EQ(m.stats(), (std::pair<int64_t, int64_t>{2, 3}));
}

TEST(DiffModel, MergeHunks) {
  // Once sorted, {0, 1, 0, 0} ends where {1, 2, 0, 1} starts on both sides, so they join, and so
  // do the last two; {3, 3, 2, 2} covers nothing and goes.
  EXPECT_EQ(diffModel::mergeHunks({{5, 6, 5, 6}, {0, 1, 0, 0}, {3, 3, 2, 2}, {1, 2, 0, 1}, {6, 6, 6, 8}}),
            (hunkList{{0, 2, 0, 1}, {5, 6, 5, 8}}))
      << "sorted by new start, empty ones dropped, touching ones joined";
  EXPECT_EQ(diffModel::mergeHunks({{2, 2, 2, 3}, {1, 1, 2, 3}}), (hunkList{{1, 1, 2, 3}, {2, 2, 2, 3}}))
      << "ties go by the old start";
}

TEST(DiffModel, HunkEdits) {
  struct tc {
    const char* name;
    bool eol;
    const char *source, *target;  // the edit gives the target the source's lines
    const char* want;
  };
  // Each pair differs in a single hunk. Together the cases take the branches of hunkEdit:
  // replacement, the three kinds of removal, insertion before a line and after the last, and the
  // eol path.
  const tc cases[] = {
      {"lines replaced", false, "a\nB\nC\nd", "a\nx\nd", "a\nB\nC\nd"},
      {"lines removed before the last", false, "a\nd", "a\nx\ny\nd", "a\nd"},
      {"the last lines removed", false, "a", "a\nx\ny", "a"},
      {"every line removed", false, "", "x\ny", ""},
      {"lines inserted", false, "a\nb\nc", "a\nc", "a\nb\nc"},
      {"lines after a last line without a break", false, "a\nb\nc", "a", "a\nb\nc"},
      {"eol: lines after a last line without a break", true, "a\nb\nc", "a", "a\nb\nc"},
      {"eol: the break comes back", true, "a\n", "a", "a\n"},
      {"eol: lines removed", true, "a\nd\n", "a\nx\nd\n", "a\nd\n"},
  };
  for (const tc& c : cases) {
    SCOPED_TRACE(c.name);
    twoBuffers p(c.source, c.target, c.eol);
    ASSERT_EQ(p.m.hunks().size(), 1u);
    const Hunk h = p.m.hunks()[0];
    const Edit e = p.m.hunkEdit(h.A0, h.A1, h.B0, h.B1, p.m.oldText(), p.m.newText());
    std::string got = c.target;
    got.replace(size_t(e.Start), size_t(e.End - e.Start), e.Text);
    EXPECT_EQ(got, c.want);
    // The same through the model, on the buffer.
    EXPECT_TRUE(p.m.revert(0));
    EXPECT_EQ(p.b->String(), c.want);
    p.m.update();
    EXPECT_TRUE(p.m.hunks().empty());
  }
}

TEST(DiffModel, AcceptGivesTheOldSideTheNewText) {
  twoBuffers p("a\nb\nc\nd", "a\nB\nc\nD");
  ASSERT_EQ(p.m.hunks().size(), 2u);
  EXPECT_TRUE(p.m.accept(1));
  EXPECT_EQ(p.a->String(), "a\nb\nc\nD");
  EXPECT_TRUE(p.a->Undo()) << "one undo step";
  EXPECT_EQ(p.a->String(), "a\nb\nc\nd");
}

TEST(DiffModel, RevertAndAcceptRefuseHunksThatNoLongerFit) {
  twoBuffers p("a\nb\nc", "a\nB\nc");
  ASSERT_EQ(p.m.hunks().size(), 1u);
  // Edits no update has seen yet: the hunk's offsets moved.
  p.b->Edit({{0, 0, "z\n"}});
  EXPECT_FALSE(p.m.revert(0));
  EXPECT_EQ(p.b->String(), "z\na\nB\nc");
  p.a->Edit({{0, 0, "y\n"}});
  EXPECT_FALSE(p.m.accept(0));
  EXPECT_EQ(p.a->String(), "y\na\nb\nc");
  // The test runs no update of its own here, so the refused calls have to leave the hunks up to
  // date with both edits.
  ASSERT_EQ(p.m.hunks(), (hunkList{{0, 1, 0, 1}, {2, 3, 2, 3}}));
  EXPECT_FALSE(p.m.revert(-1));
  EXPECT_FALSE(p.m.revert(2));
  EXPECT_TRUE(p.m.revert(0)) << "the hunks are current again";
  EXPECT_EQ(p.b->String(), "y\na\nB\nc");
}

TEST(DiffModel, ATypedLineStaysWhereItWasTyped) {
  twoBuffers p("a\na\na\nb", "a\na\na\nb");
  ASSERT_TRUE(p.m.hunks().empty());
  p.b->Edit({{0, 0, "a\n"}});
  EXPECT_TRUE(p.m.update());
  // The new line equals its neighbours, so it could stand at 0, 1, 2 or 3 with an equally short
  // diff. The window re-diff slides it over the equal lines to where it overlaps the edit most.
  EXPECT_EQ(p.m.hunks(), (hunkList{{0, 0, 0, 1}}));
  EXPECT_EQ(modelOf(false).compare(p.m.oldText(), p.m.newText()), (hunkList{{3, 3, 3, 4}}))
      << "the line diff alone puts it last";
  EXPECT_EQ(p.m.fullDiffs(), 1);
}

TEST(DiffModel, TypingInALargeTextKeepsTheOtherHunks) {
  // 3,000 lines, every 100th changed.
  std::string oldText = lines(3000), newText;
  for (int i = 0; i < 3000; ++i) newText += (i % 100 == 50 ? "changed " : "line ") + std::to_string(i) + "\n";
  twoBuffers p(oldText, newText);
  const hunkList before = p.m.hunks();
  ASSERT_EQ(before.size(), 30u);
  const uint64_t v = p.m.version();
  // One character into line 1020, then a line break into line 2000.
  p.b->Edit({{p.b->Offset({1020, 0}), p.b->Offset({1020, 0}), "x"}});
  EXPECT_TRUE(p.m.update());
  EXPECT_GT(p.m.version(), v);
  hunkList want = before;
  want.insert(want.begin() + 10, Hunk{1020, 1021, 1020, 1021});
  EXPECT_EQ(p.m.hunks(), want);
  // The break splits one line in two, so the new side gains a line and the hunks below shift by
  // one on that side alone.
  p.b->Edit({{p.b->Offset({2000, 2}), p.b->Offset({2000, 2}), "\n"}});
  p.m.update();
  EXPECT_EQ(p.m.hunks(), p.m.compare(p.m.oldText(), p.m.newText()));
  EXPECT_EQ(p.m.hunks().back(), (Hunk{2950, 2951, 2951, 2952})) << "the hunks below move with the line";
  EXPECT_EQ(p.m.fullDiffs(), 1);
  EXPECT_FALSE(p.m.update()) << "nothing changed since";
}

TEST(DiffModel, FullDiffs) {
  struct tc {
    const char* name;
    std::function<void(twoBuffers&)> step;
    int64_t fulls;
  };
  // The counts include the constructor's full diff: 2 means the step forced another, 1 that the
  // window re-diff was enough.
  const std::vector<tc> cases = {
      {"an edit of the old side",
       [](twoBuffers& p) {
         // The window re-diff follows edits of the new side, so an edit of the old side costs a
         // full diff.
         p.a->Edit({{0, 0, "x"}});
       },
       2},
      {"an edit of the new side",
       [](twoBuffers& p) {
         p.b->Edit({{0, 0, "x"}});
       },
       1},
      {"more edits than the change log keeps",
       [](twoBuffers& p) {
         // Once the log has dropped some of the edits, those since the last update can't all be
         // read back, so no window can be worked out.
         for (int i = 0; i < 300; ++i) p.b->Edit({{0, 0, "x"}});
       },
       2},
      {"other buffers",
       [](twoBuffers& p) {
         p.b = NewBuffer("q");
         p.m.set(p.a, p.b, false);
         ASSERT_EQ(p.m.oldVer(), -1);
       },
       2},
      {"another line-ending mode", [](twoBuffers& p) { p.m.set(p.a, p.b, true); }, 2},
      {"the new side emptied", [](twoBuffers& p) { p.b->Set(""); }, 2},
  };
  for (const tc& c : cases) {
    SCOPED_TRACE(c.name);
    twoBuffers p("a\nb\nc", "a\nB\nc");
    ASSERT_EQ(p.m.fullDiffs(), 1);
    c.step(p);
    EXPECT_TRUE(p.m.update());
    EXPECT_EQ(p.m.fullDiffs(), c.fulls);
    EXPECT_EQ(p.m.hunks(), p.m.compare(p.a->Snapshot().Text(), p.b->Snapshot().Text()));
  }
}

TEST(DiffModel, OneBufferOnBothSides) {
  auto b = NewBuffer("a\nb");
  diffModel m;
  m.set(b, b, false);
  EXPECT_FALSE(m.update());
  b->Edit({{0, 1, "x"}});
  m.update();
  EXPECT_TRUE(m.hunks().empty());
  m.set(nullptr, b, false);
  EXPECT_FALSE(m.update()) << "no old buffer: no hunks";
}

TEST(DiffModel, WordHighlightsAreCachedUntilTheHunksChange) {
  twoBuffers p("foo(bar, baz)\nx", "foo(bar, qux)\nx");
  const diff::hunkWords& w = p.m.wordsOf(0, diff::InlineWords);
  ASSERT_EQ(w.oldWords.at(0), (std::vector<diff::diffRange>{{9, 12}}));
  EXPECT_EQ(&p.m.wordsOf(0, diff::InlineWords), &w) << "cached";
  // The mode is part of the cache key, so asking with another one makes its own entry and leaves
  // the first alone.
  EXPECT_TRUE(p.m.wordsOf(0, diff::InlineOff).newWords.empty());
  p.b->Edit({{0, 0, "y"}});
  p.m.update();
  EXPECT_EQ(p.m.wordsOf(0, diff::InlineWords).newWords.at(0),
            (std::vector<diff::diffRange>{{0, 4}, {10, 13}}));
}

}  // namespace
}  // namespace kestrava::editor
