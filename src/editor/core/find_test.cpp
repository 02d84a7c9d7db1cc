/*
 * Exercises opening the bar, searching, the status line, stepping, selecting all, and keeping
 * matches current through edits. A fixture holds an editor over a given text; tests set fields of
 * its finder, as the bar would, then search and compare offsets. Many expected ranges come from
 * marked strings, where brackets stand for a range and ^ for a caret. The edit tests rely on an
 * order: a search fills the list, an edit patches it and leaves dirty lines or a stale flag, and
 * the next search settles it. The finder's state carries over between those calls.
 */
#include "editor/core/find.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "editor/core/testing/find_test_util.h"
#include "editor/document/testing/test_util.h"

namespace kestrava::editor {
namespace {

using testing::annotate;
using testing::repeat;
using Fixture = testing::FindFixture;

std::vector<diffRange> rangesOf(const testing::annotated& a) {
  std::vector<diffRange> out;
  for (auto [s, e] : a.ranges) out.push_back({s, e});
  return out;
}

TEST(FindShow, QueryFromSelectionOrWord) {
  struct Case {
    const char* marked;  // "^" a caret, "[ ]" a selection
    const char* before;
    const char* after;
  } cases[] = {
      {"one tw^o three", "", "two"},        {"one two^ three", "", "two"},  // just after a word
      {"one tw^o three", "kept", "kept"},   {"one [two thr]ee", "kept", "two thr"},
      {"one [two\nthr]ee", "kept", "kept"}, {"^", "", ""},
  };
  for (const Case& c : cases) {
    // The marks are stripped from the text and come back as offsets, so "one [two thr]ee" gives
    // the range 4 to 11. A row without brackets uses its single point as the caret.
    testing::annotated a = annotate(c.marked);
    Fixture f(a.text);
    if (a.ranges.empty()) {
      f.caret(a.points[0]);
    } else {
      f.select(a.ranges[0].first, a.ranges[0].second);
    }
    f.e.find.query = c.before;
    show(f.e.find, f.e, false);
    EXPECT_EQ(f.e.find.query, c.after) << c.marked;
    EXPECT_TRUE(f.e.find.open && f.e.find.focusQuery && f.e.find.stale && f.e.find.scrollTo);
    EXPECT_FALSE(f.e.find.replacing);
  }
}

TEST(FindShow, ReplaceRowStaysOnAndScopeIsRetaken) {
  Fixture f("abc");
  show(f.e.find, f.e, true);
  show(f.e.find, f.e, false);
  EXPECT_TRUE(f.e.find.replacing);
  f.e.find.inSelection = true;
  // Stands for a scope taken by an earlier search. Opening the bar again must drop it, so that the
  // next search takes the scope from the selections of that moment.
  f.e.find.scope = {{0, 1, -1, 9}};
  show(f.e.find, f.e, false);
  EXPECT_TRUE(f.e.find.scope.empty());
}

// The marked string supplies both the text and the expected list: "[ab] Ab [ab]c" is searched as
// "ab Ab abc" and must give 0 to 2 and 6 to 8. A fresh fixture per row keeps results and compiled
// patterns from carrying over.
TEST(FindSearch, MatchesByMode) {
  struct Case {
    const char* marked;  // the expected matches in "[ ]"
    const char* query;
    findOptions opts;
  } cases[] = {
      {"[ab] Ab [ab]c", "ab", {.caseSens = true}},
      {"[ab] [Ab] [ab]c [AB]", "ab", {}},
      {"[AB] [ab]", "AB", {}},
      {"[aaa]a b [aaa][aaa]", "aaa", {.caseSens = true}},  // never overlapping
      {"[ab] abc _ab [ab].", "ab", {.wholeWord = true}},
      {"[Äpfel] [äpfel] apfel", "Äpfel", {}},
      {"[äpfel] Äpfel", "äpfel", {.caseSens = true}},
      {"[ab]\n[ab]c\nx ab", "^ab", {.regex = true}},
      {"[Ab]\n[ab]", "^ab", {.regex = true}},
      {"ab c\nAb", "^ab$", {.caseSens = true, .regex = true}},
      {"[ab]\nAb", "^ab$", {.caseSens = true, .regex = true}},
      {"a[xx]b[x]", "x*", {.regex = true}},  // empty matches are not reported
      {"[a.c] abc", "a.c", {}},              // plain queries are literal
      {"[a.c] [abc]", "a.c", {.regex = true}},
      {"[foo] foobar [foo]", "\\bfoo\\b", {.regex = true}},
      {"x\n[a\nb]\na", "a\nb", {}},
      {"a b", "", {}},
  };
  for (const Case& c : cases) {
    testing::annotated a = annotate(c.marked);
    Fixture f(a.text);
    f.e.find.query = c.query;
    f.e.find.caseSens = c.opts.caseSens;
    f.e.find.wholeWord = c.opts.wholeWord;
    f.e.find.regex = c.opts.regex;
    EXPECT_EQ(f.found(), rangesOf(a)) << c.marked << " / " << c.query;
    EXPECT_FALSE(f.e.find.err) << c.marked;
  }
}

TEST(FindSearch, AsciiIgnoringCaseSearchesTheLoweredCopyNonAsciiTheEngine) {
  Fixture f("Hello hello");
  f.e.find.query = "HELLO";
  EXPECT_EQ(f.found().size(), 2u);
  // A plain ASCII query compiles nothing: it is compared with the lowered copy, which is kept
  // along with the text version it was made from.
  EXPECT_FALSE(f.e.find.pattern);
  EXPECT_EQ(f.e.find.lower, "hello hello");
  EXPECT_EQ(f.e.find.lowerVer, f.e.view.version);

  f.e.find.query = "HÉLLO";
  // Emptied by hand, so the last check can tell whether the next search made a new copy.
  f.e.find.lower.clear();
  f.edit({{0, 0, "héllo "}});
  // The é takes two bytes, so the match ends at 6 and not 5.
  EXPECT_EQ(f.found(), (std::vector<diffRange>{{0, 6}}));
  EXPECT_TRUE(f.e.find.pattern);
  EXPECT_TRUE(f.e.find.lower.empty());  // no lowered copy is made for the engine
}

TEST(FindSearch, RegexSubmatchesArePairsOfDocumentOffsets) {
  Fixture f("x ab-cd y");
  f.e.find.regex = true;
  f.e.find.query = "(\\w+)-(\\w+)|(z)";
  ASSERT_EQ(f.found(), (std::vector<diffRange>{{2, 7}}));
  // The first pair is the whole match, then one pair per group: "ab" at 2 to 4, "cd" at 5 to 7,
  // and -1, -1 for the alternative that took no part.
  EXPECT_EQ(f.e.find.subs, (std::vector<std::vector<int64_t>>{{2, 7, 2, 4, 5, 7, -1, -1}}));
}

TEST(FindSearch, InSelectionKeepsMatchesInsideTheScope) {
  testing::annotated a = annotate("ab [ab ab] ab [a]b");
  Fixture f(a.text);
  f.e.setSels({f.e.newSel(a.ranges[0].first, a.ranges[0].second),
               f.e.newSel(a.ranges[1].first, a.ranges[1].second), f.e.newSel(0, 0)},
              0);
  f.e.find.inSelection = true;
  f.e.find.query = "ab";
  // The text has "ab" at 0, 3, 6, 9 and 12. The selections cover 3 to 8 and 12 to 13, so the match
  // at 12 is refused: it ends at 14, past its selection.
  EXPECT_EQ(f.found(), (std::vector<diffRange>{{3, 5}, {6, 8}}));
  EXPECT_EQ(f.e.find.scope.size(), 2u);  // carets bound nothing
  // The scope stays while the selections change, and goes when the option is turned off.
  f.select(0, 0);
  // Forces a search from scratch, which must reuse the scope taken earlier even though only a
  // caret is left.
  f.e.find.stale = true;
  EXPECT_EQ(f.found().size(), 2u);
  f.e.find.inSelection = false;
  EXPECT_EQ(f.found().size(), 5u);
  EXPECT_TRUE(f.e.find.scope.empty());
}

TEST(FindSearch, InvalidRegexSetsErrUntilTheQueryChanges) {
  Fixture f("a(b");
  f.e.find.regex = true;
  f.e.find.query = "a(";
  EXPECT_TRUE(f.found().empty());
  ASSERT_TRUE(f.e.find.err);
  EXPECT_EQ(status(f.e.find, "en"), "Invalid");
  EXPECT_EQ(status(f.e.find, "zh-CN"), "无效");
  f.e.find.query = "a\\(";
  // The new query alone is enough to clear the error; no stale flag is set by hand.
  EXPECT_EQ(f.found(), (std::vector<diffRange>{{0, 2}}));
  EXPECT_FALSE(f.e.find.err);
  EXPECT_EQ(status(f.e.find, "en"), "1 of 1");
}

// Refused candidates must not use up the limit. If they did, both searches would stop before
// reaching the matches that stand at the end of the text.
TEST(FindSearch, CapCountsOnlyAcceptedMatches) {
  // 100,001 refused candidates before the one whole word.
  Fixture w(repeat("cab ", 100001) + "ab");
  w.e.find.wholeWord = true;
  w.e.find.query = "ab";
  EXPECT_EQ(w.found().size(), 1u);
  // An expression that matches empty everywhere still finds the far non-empty matches.
  Fixture x(std::string(300000, '-') + "xx-x");
  x.e.find.regex = true;
  x.e.find.query = "x*";
  // Each dash is a place where x* matches empty, so the scan passes three times maxMatches of them
  // first.
  EXPECT_EQ(x.found(), (std::vector<diffRange>{{300000, 300002}, {300003, 300004}}));
}

TEST(FindStatus, CountsAndTheLimit) {
  struct Case {
    int count;
    const char* query;
    int current;
    const char* en;
    const char* zh;
  } cases[] = {
      {3, "", 0, "", ""},
      {0, "a", 0, "No results", "没有结果"},
      {3, "a", 1, "2 of 3", "第 2 项，共 3 项"},
      {99999, "a", 12344, "12345 of 99999", "第 12345 项，共 99999 项"},
      {100000, "a", 0, "1 of 100000+", "第 1 项，共 100000 项以上"},
      {100005, "a", 0, "1 of 100000+", "第 1 项，共 100000 项以上"},
  };
  for (const Case& c : cases) {
    // The trailing "b" leaves some text to search even when the count is 0.
    Fixture f(repeat("a ", c.count) + "b");
    f.e.find.query = c.query;
    search(f.e.find, f.e);
    // Set after the search so the status is read with exactly this index. It counts from 0 and the
    // status from 1: 12344 shows as 12345. A full list of 100,000 gets the plus sign, as it can't
    // tell whether more follow.
    f.e.find.current = c.current;
    EXPECT_EQ(status(f.e.find, "en"), c.en) << c.count;
    EXPECT_EQ(status(f.e.find, "zh-CN"), c.zh) << c.count;
  }
}

TEST(FindStep, WrapsBothWays) {
  testing::annotated a = annotate("[ab] x [ab] ^x [ab]");
  Fixture f(a.text);
  f.e.find.query = "ab";
  f.caret(a.points[0]);
  auto selected = [&] { return std::pair{f.e.sels[0].anchor, f.e.sels[0].head}; };
  ASSERT_TRUE(step(f.e.find, f.e, +1));
  // The matches start at 0, 5 and 10. From the caret at 8 the next one is at 10, which is index 2.
  EXPECT_EQ(selected(), a.ranges[2]);
  EXPECT_EQ(f.e.find.current, 2);
  ASSERT_TRUE(step(f.e.find, f.e, +1));
  EXPECT_EQ(selected(), a.ranges[0]);  // from the last to the first
  ASSERT_TRUE(step(f.e.find, f.e, -1));
  EXPECT_EQ(selected(), a.ranges[2]);  // from the first to the last
  ASSERT_TRUE(step(f.e.find, f.e, -1));
  EXPECT_EQ(selected(), a.ranges[1]);
  EXPECT_EQ(f.e.reveal, revealCentre);
  EXPECT_EQ(f.e.sels.size(), 1u);

  f.e.find.query = "zz";
  EXPECT_FALSE(step(f.e.find, f.e, +1));
}

TEST(FindUpdate, TypingSelectsTheFirstMatchFromTheSelection) {
  Fixture f("ab x ab y ab");
  f.caret(3);
  show(f.e.find, f.e, false);
  f.e.find.query = "ab";
  update(f.e.find, f.e);
  // The caret was at 3, inside no match, so the first match starting at or after it is taken: 5 to
  // 7, index 1.
  EXPECT_EQ(f.e.sels, (std::vector<sel>{{5, 7, -1, f.e.nextID}}));
  EXPECT_EQ(f.e.find.current, 1);
  // A frame without typing leaves the selection alone.
  f.caret(0);
  update(f.e.find, f.e);
  EXPECT_EQ(f.e.sels[0].head, 0);
  // Typing on: the match nearest the selection's start.
  f.select(8, 8);
  // The longer query matches only at 0 and 5, since the last "ab" has no space after it. Nothing
  // starts at or after 8.
  f.e.find.query = "ab ";
  update(f.e.find, f.e);
  EXPECT_EQ(f.e.sels, (std::vector<sel>{{0, 3, -1, f.e.nextID}}));  // wraps to the first
}

TEST(FindSelectAll, EveryMatchTheLastPrimary) {
  Fixture f("ab ab ab");
  f.e.find.open = true;
  f.e.find.query = "ab";
  // No search ran before this, so selectAll has to fill the match list itself.
  ASSERT_TRUE(selectAll(f.e.find, f.e));
  ASSERT_EQ(f.e.sels.size(), 3u);
  EXPECT_EQ(f.e.primary(), 2u);
  EXPECT_EQ(f.e.sels[2], (sel{6, 8, -1, f.e.nextID}));
  EXPECT_FALSE(f.e.find.open);
  EXPECT_TRUE(f.e.refocus);
  f.e.find.query = "q";
  EXPECT_FALSE(selectAll(f.e.find, f.e));
}

TEST(FindEdits, TypingInsideAMatchDropsItUntilTheLineIsSearched) {
  Fixture f("foo x\nfoo y\nfoo");
  f.e.find.query = "foo";
  ASSERT_EQ(f.found().size(), 3u);
  f.edit({{7, 7, "Z"}});  // "fZoo y"
  // Read before any new search, so this is the work of the edit alone: the touched match is gone
  // and the one behind it moved by the inserted byte, from 12 to 13.
  EXPECT_EQ(f.e.find.matches, (std::vector<diffRange>{{0, 3}, {13, 16}}));
  // Still not stale: only the edited line waits to be searched, and the list already carries the
  // new text version.
  EXPECT_FALSE(f.e.find.stale);
  EXPECT_EQ(f.e.find.version, f.e.view.version);
  EXPECT_EQ(f.found(), (std::vector<diffRange>{{0, 3}, {13, 16}}));
  // Both edits use offsets of the text before either is applied, so 14 is the place after the last
  // line's "f" while the Z still stands.
  f.edit({{7, 8, ""}, {14, 14, "\n"}});  // back to "foo y", and "f\noo" on the last line
  EXPECT_EQ(f.found(), (std::vector<diffRange>{{0, 3}, {6, 9}}));
  // Removing the line break joins "f" and "oo", so a match appears that neither line held before.
  f.edit({{13, 14, ""}});
  EXPECT_EQ(f.found(), (std::vector<diffRange>{{0, 3}, {6, 9}, {12, 15}}));
}

TEST(FindEdits, RegexAndStaleResultsSearchAgainFromScratch) {
  Fixture f("ab ab");
  f.e.find.regex = true;
  f.e.find.query = "ab";
  ASSERT_EQ(f.found().size(), 2u);
  f.edit({{0, 0, "ab "}});
  // The matches of a regular expression are not patched; the edit only marks them as out of date.
  EXPECT_TRUE(f.e.find.stale);
  EXPECT_EQ(f.found().size(), 3u);
  f.e.find.regex = false;
  f.e.find.stale = true;
  f.edit({{0, 0, "ab "}});  // not current: nothing is patched
  EXPECT_TRUE(f.e.find.dirty.empty());
  EXPECT_EQ(f.found().size(), 4u);
}

// After every edit the patched list equals a search from scratch of the same text.
TEST(FindEdits, PatchedMatchesEqualAFreshSearch) {
  struct Mode {
    const char* query;
    findOptions opts;
  } modes[] = {{"ab", {.caseSens = true}}, {"aB", {}}, {"ab", {.caseSens = true, .wholeWord = true}}};
  // The pieces join and split words, change case, add line breaks and, with the empty one, delete,
  // so matches appear and vanish at the edges of each edit.
  const char* pieces[] = {"a", "b", "ab", "AB", " ", "\n", "x", "ab\nab", "", "bab a"};
  for (const Mode& m : modes) {
    // A fixed seed, started again for each mode, makes a failing round repeatable.
    std::mt19937 rng(42);
    Fixture f(repeat("ab xab ab\nAb aB  abab\n", 40));
    f.e.find.query = m.query;
    f.e.find.caseSens = m.opts.caseSens;
    f.e.find.wholeWord = m.opts.wholeWord;
    search(f.e.find, f.e);
    for (int round = 0; round < 300; ++round) {
      const auto len = int64_t(f.e.view.text.Len());
      std::vector<Edit> edits;
      int64_t at = 0;
      const int n = round % 10 == 9 ? 40 : 1 + int(rng() % 3);  // many spans now and then
      for (int k = 0; k < n && at <= len; ++k) {
        // Dividing the random distance by n leaves room for the later spans of the round. The
        // start never passes len.
        int64_t s = at + int64_t(rng() % uint64_t(std::max<int64_t>(len - at + 1, 1)) / uint64_t(n));
        int64_t e = std::min(len, s + int64_t(rng() % 12));
        // About a third of the spans become pure insertions.
        if (rng() % 3 == 0) e = s;
        edits.push_back({s, e, pieces[rng() % std::size(pieces)]});
        // Keeps the spans in ascending order with at least one byte between them, so they never
        // touch or overlap.
        at = e + 1;
      }
      f.edit(edits);
      // A stale list would be searched from scratch by found, and the comparison below would then
      // say nothing about patching.
      ASSERT_FALSE(f.e.find.stale) << round;
      if (round % 4 == 3) continue;  // dirty lines carried through a second sync
      std::vector<diffRange> patched = f.found();
      // A new fixture has no earlier matches to patch, so its list serves as the reference.
      Fixture fresh(f.e.view.text.String());
      fresh.e.find.query = m.query;
      fresh.e.find.caseSens = m.opts.caseSens;
      fresh.e.find.wholeWord = m.opts.wholeWord;
      ASSERT_EQ(patched, fresh.found()) << m.query << " round " << round;
    }
  }
}

TEST(FindEdits, AFullListIsSearchedAgainAfterAnEdit) {
  Fixture f(repeat("a ", 100003));
  f.e.find.query = "a";
  ASSERT_EQ(f.found().size(), maxMatches);
  f.edit({{0, 2, ""}});
  // Deleting the first "a " leaves 100,002 matches. Patching alone would leave 99,999 in the list,
  // so the places freed must be filled from the text beyond the old end.
  EXPECT_EQ(f.found().size(), maxMatches);
  // Matches stand at every even offset, so the last one kept, index 99,999, starts at 199,998.
  EXPECT_EQ(f.e.find.matches.back(), (diffRange{199998, 199999}));
}

TEST(FindCommands, DelegatesOfTheFindCommands) {
  Fixture f("ab ab");
  f.select(0, 2);
  EXPECT_TRUE(runFind(f.e, Command::UseSelectionForFind));
  EXPECT_EQ(f.e.find.query, "ab");
  // Taking the selection as the query must not open the bar; the two steps that follow work with
  // it closed.
  EXPECT_FALSE(f.e.find.open);
  EXPECT_TRUE(runFind(f.e, Command::FindNext));
  EXPECT_EQ(f.e.sels[0].start(), 3);
  EXPECT_TRUE(runFind(f.e, Command::FindPrevious));
  EXPECT_EQ(f.e.sels[0].start(), 0);
  EXPECT_TRUE(runFind(f.e, Command::FindInSelection));
  EXPECT_TRUE(f.e.find.open && f.e.find.inSelection);
  EXPECT_TRUE(runFind(f.e, Command::FindReplace));
  EXPECT_TRUE(f.e.find.replacing);
  // The false result tells the caller that the command is not one of the finder's.
  EXPECT_FALSE(runFind(f.e, Command::GoToLine));
}

}  // namespace
}  // namespace kestrava::editor
