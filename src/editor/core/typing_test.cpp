/*
 * Checks the typing operations against real buffers and editors. The table tests write text with
 * marks, run one operation and compare the marked result. The randomized tests derive the expected
 * text from a simpler model, such as one caret at a time on a fresh buffer or a plain string
 * edited beside the editor, and then undo back to the start. The shared-buffer tests put other
 * writers between an editor's view and its buffer, so an operation may be refused and has to run
 * again through retry after a sync.
 */
#include "editor/core/typing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/json.h"
#include "base/log.h"
#include "editor/core/run.h"
#include "editor/core/testing/marked_editor.h"
#include "editor/document/graphemes.h"
#include "editor/document/testing/test_util.h"
#include "editor/document/words.h"
#include "editor/syntax/language.h"
#include "kit/testing/fake_clipboard.h"
#include "base/test_paths.h"

namespace kestrava::editor {
namespace {

using testing::annotate;
using testing::u8;
using testing::written;

options typingOptions() {
  options o;
  o.autoClose = true;
  return o;
}

// Auto-closing on, as the editor has it by default.
struct Fx : testing::markedEditor {
  // In the marked text ^ is a caret and [ ] a selection. The file name picks the language, and
  // with an empty one no pairs close.
  explicit Fx(std::string_view marked, std::string_view file = "", options o = typingOptions())
      : markedEditor(marked, file, std::move(o)) {}
};

// ---- typing ----

TEST(Insert, ClosingPairs) {
  struct Case {
    const char* name;
    const char* file;
    const char* before;
    const char* typed;
    const char* want;
  };
  // The first row shows that the carets decide together: the second one, at the end of the text,
  // could take a pair, but the b after the first makes both insert the opener alone.
  const Case cases[] = {
      {"a letter after one caret: both insert the opener alone", "x.go", "a^b\nc^", "(", "a(^b\nc(^"},
      {"a closer after the caret", "x.go", "x^)", "(", "x(^))"},
      {"a comma after the caret", "x.go", "f(a^, b)", "[", "f(a[^], b)"},
      {"a CJK closing mark after the caret", "x.go", "^。", "(", "(^)。"},
      {"a quote after a letter", "x.go", "a^", "\"", "a\"^"},
      {"a quote after a Han character", "x.go", "中^", "\"", "中\"^\""},
      {"a quote in a comment", "x.go", "x // a ^", "\"", "x // a \"^"},
      {"all selections wrapped", "x.go", "[ab] [cd]", "(", "([ab]) ([cd])"},
      {"a caret among selections: plain replacement", "x.go", "[ab] ^", "(", "(^ (^"},
      {"no language: no pairs", "", "^", "(", "(^"},
  };
  for (const Case& c : cases) {
    Fx f(c.before, c.file);
    insert(f.e, c.typed);
    EXPECT_EQ(f.shown(), c.want) << c.name;
  }
}

// insert records a pair it closes in e.autoclosed. Typing the closer there steps over the recorded
// one and uses the record up, so the text stays at three bytes.
TEST(Insert, TypingOverAnAutomaticCloser) {
  Fx f("x^", "x.go");
  insert(f.e, "(");
  EXPECT_EQ(f.shown(), "x(^)");
  insert(f.e, ")");
  EXPECT_EQ(f.shown(), "x()^");
  EXPECT_TRUE(f.e.autoclosed.empty());

  // After a caret motion the pair is forgotten and the closer is typed.
  Fx g("x^", "x.go");
  insert(g.e, "(");
  // Offset 2 is where the caret already stands in x(), so the text and the caret are unchanged.
  // Setting the selections is what drops the record of the pair.
  g.e.setSels({g.e.newSel(2, 2)}, revealMargin);
  insert(g.e, ")");
  EXPECT_EQ(g.shown(), "x()^)");
}

TEST(Insert, UndoStepsOfTyping) {
  FakeClock clock;
  struct Case {
    std::vector<const char*> keys;
    int steps;
  };
  // Letters in a row join into one undo step, while the space splits the run: a, the space and b
  // undo one by one.
  for (const Case& c : {Case{{"a", "b", "c"}, 1}, Case{{"a", " ", "b"}, 3}}) {
    Fx f("^", "");
    f.b->setClock(&clock);
    for (const char* k : c.keys) {
      insert(f.e, k);
      // The fake clock makes the gaps between keys fixed at 50 ms, so the number of steps depends
      // on the keys and not on the speed of the machine.
      clock.Advance(std::chrono::milliseconds(50));
    }
    // The bound of 20 ends the loop even if undo kept returning true; the comparison below then
    // fails instead of the test hanging.
    int steps = 0;
    while (steps < 20 && undo(f.e, false)) ++steps;
    EXPECT_EQ(steps, c.steps) << c.keys[1];
    EXPECT_EQ(f.shown(), "^");
  }
}

TEST(Insert, ReadOnlyRefuses) {
  options o = typingOptions();
  o.readOnly = true;
  Fx f("ab^", "", o);
  EXPECT_FALSE(insert(f.e, "x"));
  EXPECT_FALSE(backspace(f.e));
  EXPECT_FALSE(paste(f.e, "y"));
  EXPECT_FALSE(undo(f.e, false));
  EXPECT_EQ(f.shown(), "ab^");
}

TEST(Insert, CompletionTrigger) {
  options o = typingOptions();
  o.onCompletion = [](const CompletionRequest&) {};
  Fx f("^", "", o);
  // The flag is set by hand, so the test needs no real completion list: it only watches whether
  // typing leaves the flag or clears it.
  f.e.complete.shown = true;
  insert(f.e, "a");  // a word character keeps the list (and asks for completions)
  EXPECT_TRUE(f.e.complete.shown);
  insert(f.e, ")");
  EXPECT_FALSE(f.e.complete.shown);
}

// ---- deleting ----

TEST(Backspace, Cases) {
  struct Case {
    const char* name;
    const char* before;
    const char* want;
  };
  // Leading spaces go back to a multiple of four: six become four, and four become none. The
  // combining mark is two bytes after its e and goes without it, whereas the emoji and its skin
  // tone, four bytes each, go as one.
  const Case cases[] = {
      {"six leading spaces: back to the tab stop", "      ^x", "    ^x"},
      {"four leading spaces: all four", "    ^x", "^x"},
      {"a combining mark goes alone", "e\xcc\x81^", "e^"},
      {"a cluster without a mark goes whole", "a\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd^", "a^"},
      {"a line break", "a\n^b", "a^b"},
      {"a selection", "a[bc]d", "a^d"},
      {"at the start: nothing", "^ab", "^ab"},
  };
  for (const Case& c : cases) {
    Fx f(c.before);
    backspace(f.e);
    EXPECT_EQ(f.shown(), c.want) << c.name;
  }
}

TEST(Backspace, AutomaticPairGoesWhole) {
  Fx f("x^", "x.go");
  insert(f.e, "(");
  backspace(f.e);
  EXPECT_EQ(f.shown(), "x^");

  // The same text as after an automatic close, but nothing was recorded in autoclosed, so
  // backspace takes the opener and leaves the closer.
  Fx g("x(^)", "x.go");  // typed by hand
  backspace(g.e);
  EXPECT_EQ(g.shown(), "x^)");
}

TEST(DeleteMove, WordLeftMergesTouchingDeletions) {
  Fx f("foo^ba^r");
  const rope::Text& t = f.e.view.text;
  // The carets are at 3 and 5 and both motions end at 0. The deletions 0 to 3 and 0 to 5 become
  // one of 0 to 5, which leaves the r and a single caret; one undo brings back both carets.
  EXPECT_TRUE(deleteMove(f.e, [&](const sel& s) { return wordLeft(t, s.head, "", true); }));
  EXPECT_EQ(f.shown(), "^r");
  ASSERT_TRUE(undo(f.e, false));
  EXPECT_EQ(f.shown(), "foo^ba^r");
}

TEST(MergeEdits, Table) {
  struct Case {
    std::vector<Edit> in, want;
  };
  // Input may be unsorted. Deletions join when they touch or overlap, but a gap of one byte keeps
  // them apart, and so does replacement text, even where the ranges touch at 2.
  const Case cases[] = {
      {{{3, 5, ""}, {0, 3, ""}}, {{0, 5, ""}}},
      {{{0, 2, ""}, {1, 4, ""}}, {{0, 4, ""}}},
      {{{0, 2, ""}, {3, 4, ""}}, {{0, 2, ""}, {3, 4, ""}}},
      {{{0, 2, "x"}, {2, 4, ""}}, {{0, 2, "x"}, {2, 4, ""}}},
  };
  for (const Case& c : cases) EXPECT_EQ(mergeEdits(c.in), c.want);
}

// ---- clipboard ----

TEST(Clipboard, LinePieceOfTheLastLine) {
  kit::testing::FakeClipboard board;
  // The last line has no line break of its own, so the copy adds one; without it the pasted line
  // would run into the line it lands on.
  Fx f("one\nab^c");
  copy(f.e, false);
  EXPECT_EQ(board.text, "abc\n");
  // A line piece goes in at the start of the caret's line, not at the caret. The four bytes land
  // at 0 and the caret moves from 1 to 5, still after the o.
  f.e.setSels({f.e.newSel(1, 1)}, 0);
  paste(f.e, board.text);
  EXPECT_EQ(f.shown(), "abc\no^ne\nabc");
}

TEST(Clipboard, OnePiecePerCaret) {
  kit::testing::FakeClipboard board;
  Fx f("a^\nb^\nc^\n");
  copy(f.e, false);
  EXPECT_EQ(board.text, "a\nb\nc\n");

  Fx three("x^\ny^\nz^");
  paste(three.e, board.text);
  EXPECT_EQ(three.shown(), "a\nx^\nb\ny^\nc\nz^");

  // Three pieces do not match two carets, so both get the whole text. It still consists of copied
  // lines, so it lands above each caret's line.
  Fx two("x^\ny^");
  paste(two.e, board.text);
  EXPECT_EQ(two.shown(), "a\nb\nc\nx^\na\nb\nc\ny^");

  // Text from elsewhere goes whole to every caret, CR LF read as LF.
  Fx other("x^y^");
  paste(other.e, "1\r\n2");
  EXPECT_EQ(other.shown(), "x1\n2^y1\n2^");
}

TEST(Clipboard, CutAtACaretTakesTheLine) {
  kit::testing::FakeClipboard board;
  Fx f("one\ntw^o\nthree");
  copy(f.e, true);
  EXPECT_EQ(board.text, "two\n");
  EXPECT_EQ(f.e.view.text.String(), "one\nthree");

  Fx g("[ab]c [de]");
  // Pieces of non-empty selections are joined by line breaks with none after the last, unlike the
  // line copied at a caret.
  copy(g.e, true);
  EXPECT_EQ(board.text, "ab\nde");
  EXPECT_EQ(g.shown(), "^c ^");

  options o;
  o.readOnly = true;
  Fx r("[ab]c", "", o);
  copy(r.e, true);  // a read-only editor copies only
  EXPECT_EQ(board.text, "ab");
  EXPECT_EQ(r.e.view.text.String(), "abc");
}

// ---- undo ----

TEST(Undo, OwnStepsBringTheirSelectionsBack) {
  // The comparison is on the whole selections, so the undo has to bring back the extent of the
  // selected text and not just a caret where it was.
  Fx f("abc [de]f ^");
  std::vector<sel> before = f.e.sels;
  insert(f.e, "X");
  EXPECT_EQ(f.shown(), "abc X^f X^");
  ASSERT_TRUE(undo(f.e, false));
  EXPECT_EQ(f.e.sels, before);
  ASSERT_TRUE(undo(f.e, true));
  EXPECT_EQ(f.shown(), "abc X^f X^");

  // Another editor's step: the selections stay where the change maps them.
  Editor other;
  // Both editors share one buffer and therefore one history. The later undo in the first editor
  // takes back the Q typed in this one.
  other.init(f.b, nullptr, typingOptions());
  other.setSels({other.newSel(0, 0)}, 0);
  insert(other, "Q");
  f.e.sync();
  EXPECT_EQ(f.shown(), "Qabc X^f X^");
  ASSERT_TRUE(undo(f.e, false));
  EXPECT_EQ(f.shown(), "abc X^f X^");
}

// ---- the pipeline ----

TEST(ApplyEnds, RuleWithoutChangeSetsSelections) {
  Fx f("ab^c");
  // The edit replaces b by b, so the text does not change and no undo step is made. The rule still
  // runs and moves the caret to 0, and that alone makes apply return true. Without edits the same
  // rule gives false.
  auto rule = [&](const offsetMap& map) {
    return std::optional(std::vector<sel>{{map(0, false), 0, -1, 9}});
  };
  EXPECT_TRUE(apply(f.e, {{1, 2, "b"}}, editKind::editOther, rule));  // the same text
  EXPECT_EQ(f.shown(), "^abc");
  EXPECT_FALSE(f.b->CanUndo());
  EXPECT_FALSE(apply(f.e, {}, editKind::editOther, rule));
}

TEST(ApplyEnds, CodesGiveTheBreakForms) {
  // The text in the buffer holds a line break as one byte whatever its form in the file, so a, the
  // break and b take three bytes and 3 is the end. The code r then makes the new break a lone CR
  // when written.
  Fx f("a\r\nb^");
  EXPECT_TRUE(applyEnds(
      f.e, {{3, 3, "\nc"}}, [](const lineEnds&) { return std::vector<std::string>{"r"}; },
      editKind::editOther, nullptr));
  EXPECT_EQ(written(*f.b), "a\r\nb\rc");
}

// Another writer edits between an editor's edit and its sync: the carets that an automatic
// pair and a line deletion place follow that edit like every other selection.
TEST(ApplyEnds, AnotherWriterBetweenTheEditAndTheSync) {
  struct Case {
    const char* name;
    const char* before;
    std::function<bool(Editor&)> act;
    Edit other;  // the other writer's edit, in the text after the editor's own
    const char* want;
  };
  // In the second row the editor makes a() with its caret at 2, and the four inserted bytes move
  // it to 6. In the third the deletion leaves the caret at 3, behind the d, and four more bytes
  // make it 7.
  const Case cases[] = {
      {"an automatic pair that the other writer deletes", "^", [](Editor& e) { return insert(e, "("); },
       {0, 2, ""}, "^"},
      {"an automatic pair after text the other writer inserts", "a^", [](Editor& e) { return insert(e, "("); },
       {0, 0, "xyz "}, "xyz a(^)"},
      {"a deleted line below text the other writer inserts", "a\nbc^\nd",
       [](Editor& e) { return run(e, Command::DeleteLine); }, {0, 0, "XYZ\n"}, "XYZ\na\nd^"},
  };
  for (const Case& c : cases) {
    Fx f(c.before, "x.go");
    // The hook runs after the editor's edit is in the buffer and before the view syncs. Joining
    // the thread fixes the order: the other edit is complete before the editor goes on.
    f.e.afterApply = [&] { std::thread([&] { f.b->Edit({c.other}); }).join(); };
    EXPECT_TRUE(c.act(f.e)) << c.name;
    f.e.afterApply = nullptr;
    // The ranges are checked first because a selection outside the text could not be shown with
    // marks.
    for (const sel& s : f.e.sels) {
      ASSERT_GE(s.start(), 0) << c.name;
      ASSERT_LE(s.end(), f.e.view.text.Len()) << c.name;
    }
    EXPECT_EQ(f.shown(), c.want) << c.name;
  }
}

TEST(ApplyEnds, StaleViewIsRefusedAndRetried) {
  Fx f("ab^");
  int calls = 0;
  bool ok = f.e.retry([&] {
    // The edit on the first call puts the buffer ahead of the view, so insert refuses and retry
    // calls again after a sync. By then the caret has moved from 2 to 3, and x lands behind the b.
    if (++calls == 1) std::thread([&] { f.b->Edit({{0, 0, "W"}}); }).join();
    return insert(f.e, "x");
  });
  EXPECT_TRUE(ok);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(f.shown(), "Wabx^");

  // Here each call makes the view stale again, so retry gives up after 8 calls and logs one line.
  // The eight edits and the one from the first part make nine W, and y is never inserted.
  LogCapture log;
  calls = 0;
  ok = f.e.retry([&] {
    ++calls;
    std::thread([&] { f.b->Edit({{0, 0, "W"}}); }).join();
    return insert(f.e, "y");
  });
  EXPECT_FALSE(ok);
  EXPECT_EQ(calls, 8);
  f.e.sync();
  EXPECT_EQ(f.e.view.text.String(), "WWWWWWWWWabx");
  EXPECT_EQ(log.Lines().size(), 1u);
}

// ---- multi-caret against one caret at a time ----

// A random text of ASCII, CJK, combining marks and line breaks.
std::string randomText(std::mt19937& rng, int n) {
  // The pieces are one to four bytes long, so offsets that count characters instead of bytes show
  // up as differences. The argument n counts pieces, not bytes.
  static const std::vector<std::string> pieces = {
      "a", "b", "Z", "_", " ", "  ", "\t", "\n", ".", "(", "中", "文", u8(U"e\u0301"), u8(U"\U0001F44D"),
      "x9"};
  std::string s;
  for (int i = 0; i < n; ++i) s += pieces[rng() % pieces.size()];
  return s;
}

// Code point boundaries of a text.
std::vector<int64_t> boundaries(const std::string& s) {
  std::vector<int64_t> out;
  for (size_t i = 0; i <= s.size(); ++i) {
    // A UTF-8 continuation byte has the top bits 10 and starts no code point. The end of the text
    // counts as a boundary, so an empty text gives just 0.
    if (i == s.size() || (uint8_t(s[i]) & 0xC0) != 0x80) out.push_back(int64_t(i));
  }
  return out;
}

// Returns sorted selections that neither overlap nor touch. Duplicate picks are dropped, so there
// may be fewer than drawn. The offsets are code point boundaries, so a caret may stand between a
// letter and its combining mark.
std::vector<sel> randomSels(Editor& e, std::mt19937& rng, int most) {
  std::vector<int64_t> at = boundaries(e.view.text.String());
  int n = 1 + int(rng() % unsigned(most));
  std::vector<int64_t> pick;
  for (int i = 0; i < n; ++i) pick.push_back(at[rng() % at.size()]);
  std::sort(pick.begin(), pick.end());
  pick.erase(std::unique(pick.begin(), pick.end()), pick.end());
  std::vector<sel> list;
  for (size_t i = 0; i < pick.size(); ++i) {
    if (i + 1 < pick.size() && rng() % 3 == 0) {
      // Half of the selections run backwards, with the head before the anchor. The second offset
      // is used up by this one, so the loop skips it.
      list.push_back(rng() % 2 ? e.newSel(pick[i], pick[i + 1]) : e.newSel(pick[i + 1], pick[i]));
      ++i;
    } else {
      list.push_back(e.newSel(pick[i], pick[i]));
    }
  }
  return list;
}

// What one operation does to a text with a single selection: the edit it makes.
Edit aloneEdit(const std::string& text, const sel& s, const std::function<bool(Editor&)>& op) {
  std::shared_ptr<Buffer> b = NewBuffer(text);
  Editor one;
  one.init(b, nullptr, typingOptions());
  one.sels = {s};
  op(one);
  Buffer::entries got = b->entriesSince(0);
  if (got.list.empty() || got.list.back().changes.empty()) {
    // Nothing changed: a selection replaced by its own text, or a deletion at an edge.
    int64_t h = one.sels[0].head;
    if (!s.empty() && h == s.end())
      return {s.start(), s.end(), text.substr(size_t(s.start()), size_t(h - s.start()))};
    return {h, h, ""};
  }
  const change& c = got.list.back().changes.front();
  EXPECT_EQ(got.list.back().changes.size(), 1u);
  // The old range is in the text before the change and the new one in the text after it, so the
  // replacement has to be sliced from the entry's own text.
  return {c.oldStart, c.oldEnd, got.list.back().text.Slice(c.newStart, c.newEnd)};
}

// The edits applied together, last first, deletions that overlap merged; and where the
// carets land: after each edit's text.
std::pair<std::string, std::vector<int64_t>> applyModel(std::string text, std::vector<Edit> edits) {
  std::stable_sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) {
    return a.Start != b.Start ? a.Start < b.Start : a.End < b.End;
  });
  // A line piece whose line starts inside an earlier selection goes after that selection,
  // as the buffer clips an edit that starts before the previous one ends.
  for (size_t i = 1; i < edits.size(); ++i) {
    // With a selection replaced from 1 to 5 and a line piece for 3, the piece moves to 5.
    // Deletions are left alone here because the merge below joins them.
    if (!edits[i].Text.empty() && edits[i].Start < edits[i - 1].End) {
      edits[i].Start = edits[i - 1].End;
      edits[i].End = std::max(edits[i].End, edits[i].Start);
    }
  }
  std::vector<Edit> merged;
  for (const Edit& ed : edits) {
    // Two deletions join when the second starts at or before the end of the first. An edit with
    // text is kept apart, since its caret belongs behind its own text.
    if (!merged.empty() && merged.back().End >= ed.Start && merged.back().Text.empty() && ed.Text.empty()) {
      merged.back().End = std::max(merged.back().End, ed.End);
    } else {
      merged.push_back(ed);
    }
  }
  std::vector<int64_t> carets;
  int64_t shift = 0;
  for (const Edit& ed : merged) {
    // shift is how much the earlier edits have moved the text. Replacing 0 to 2 by x gives caret 1
    // and shift -1; inserting ab at 4 then gives 4 - 1 + 2 = 5.
    carets.push_back(ed.Start + shift + int64_t(ed.Text.size()));
    shift += int64_t(ed.Text.size()) - (ed.End - ed.Start);
  }
  // Going from the last edit to the first keeps the offsets of the remaining ones valid.
  for (size_t i = merged.size(); i-- > 0;) {
    text.replace(size_t(merged[i].Start), size_t(merged[i].End - merged[i].Start), merged[i].Text);
  }
  // Carets that land on the same offset become one, as they do in the editor.
  carets.erase(std::unique(carets.begin(), carets.end()), carets.end());
  return {text, carets};
}

std::vector<int64_t> heads(const Editor& e) {
  std::vector<int64_t> out;
  for (const sel& s : e.sels) out.push_back(s.head);
  return out;
}

// Each step works out the edit of every selection alone, combines them in applyModel and expects
// the real operation with all carets to give the same text.
TEST(MultiCaret, EqualsOneCaretAtATime) {
  kit::testing::FakeClipboard board;
  for (unsigned seed = 1; seed <= 40; ++seed) {
    std::mt19937 rng(seed);
    std::string original = randomText(rng, 40);
    // The view's text has plain line breaks either way; the CRLF form only matters for the final
    // comparison with what the buffer writes.
    if (seed % 4 == 0) {  // a CRLF file
      std::string crlf;
      for (char c : original) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
      original = crlf;
    }
    std::shared_ptr<Buffer> b = NewBuffer(original);
    Editor e;
    e.init(b, nullptr, typingOptions());
    for (int step = 0; step < 12; ++step) {
      e.setSels(randomSels(e, rng, 50), 0);
      const std::string text = e.view.text.String();
      const std::vector<sel> before = e.sels;
      const rope::Text rope = e.view.text;
      std::function<bool(Editor&)> op;
      std::string typed = randomText(rng, 1 + int(rng() % 3));
      bool subword = rng() % 2;
      const unsigned kind = rng() % 5;
      switch (kind) {
        case 0: op = [&](Editor& x) { return insert(x, typed); }; break;
        case 1: op = [](Editor& x) { return backspace(x); }; break;
        case 2:
          // The motion reads the text of the editor it is given, because the same operation runs
          // on the single-caret editors as well as on e.
          op = [&](Editor& x) {
            return deleteMove(x, [&](const sel& s) { return wordLeft(x.view.text, s.head, "", subword); });
          };
          break;
        case 3:
          op = [&](Editor& x) {
            return deleteMove(x, [&](const sel& s) { return graphemeRight(x.view.text, s.head); });
          };
          break;
        default: op = nullptr;  // paste of the editor's own copy, piece by piece
      }
      std::vector<Edit> edits;
      if (op) {
        for (const sel& s : before) edits.push_back(aloneEdit(text, s, op));
        op(e);
      } else {
        copy(e, false);
        const clipboard& last = lastCopy();
        for (size_t i = 0; i < before.size(); ++i) {
          const sel& s = before[i];
          // A piece copied at an empty caret is a whole line and is inserted at the line's start,
          // replacing nothing. The other pieces replace their selection.
          int64_t at = last.lines[i] && s.empty() ? rope.LineStart(rope.LineOf(s.head)) : s.start();
          edits.push_back({at, last.lines[i] && s.empty() ? at : s.end(), last.pieces[i]});
        }
        paste(e, board.text);
      }
      auto [want, carets] = applyModel(text, edits);
      // The carets are not compared after a paste: a line piece lands at the line's start and the
      // caret stays in its place in the line, not behind the pasted text as the model has it.
      if (e.view.text.String() != want || (op && heads(e) != carets)) {
        std::cerr << Quote(text) << "\n";
        for (const sel& s : before) std::cerr << s.anchor << "," << s.head << " ";
        std::cerr << "\n";
        for (const Edit& ed : edits) std::cerr << ed.Start << "," << ed.End << "," << Quote(ed.Text) << " ";
        std::cerr << "\n" << Quote(e.view.text.String()) << "\n" << Quote(want) << "\n";
      }
      ASSERT_EQ(e.view.text.String(), want) << "seed " << seed << " step " << step << " op " << kind;
      if (op) {
        EXPECT_EQ(heads(e), carets) << "seed " << seed << " step " << step << " op " << kind;
      }
      // A step that left the text as it was has nothing of its own to undo, and undo would take
      // back an earlier step. The redo returns to the new text, which the next step starts from.
      if (want != text) {
        ASSERT_TRUE(undo(e, false));
        EXPECT_EQ(e.view.text.String(), text);
        EXPECT_EQ(e.sels, before) << "seed " << seed << " step " << step;
        ASSERT_TRUE(undo(e, true));
      }
    }
    while (undo(e, false)) {
    }
    EXPECT_EQ(written(*b), original) << "seed " << seed;
  }
}

// Typing, backspace, delete and caret moves at several carets in random order, within the
// merge window and past it: undoing everything lands each time on a recorded state, with the
// selections it had, and redoing walks forward through the same texts.
TEST(MultiCaret, UndoAndRedoWalkTheRecordedStates) {
  struct state {
    std::string text;
    std::vector<sel> sels;
  };
  static const char* typed[] = {"x", "x", "y", "中", "\n", "ab"};
  for (unsigned seed = 1; seed <= 40; ++seed) {
    std::mt19937 rng(seed);
    FakeClock clock;
    std::shared_ptr<Buffer> b = NewBuffer(randomText(rng, 60));
    b->setClock(&clock);
    Editor e;
    e.init(b, nullptr, {});
    e.setSels(randomSels(e, rng, 8), 0);
    std::vector<state> states{{e.view.text.String(), e.sels}};
    for (int op = 0; op < 120; ++op) {
      // Most gaps are 40 ms and let typing join into one undo step; one in ten is 400 ms and ends
      // the step.
      clock.Advance(std::chrono::milliseconds(rng() % 10 == 0 ? 400 : 40));
      switch (rng() % 10) {
        case 0: e.setSels(randomSels(e, rng, 8), 0); break;
        case 1: move(e, false, [&](const sel& s) { return graphemeLeft(e.view.text, s.head); }); break;
        case 2: deleteMove(e, [&](const sel& s) { return graphemeRight(e.view.text, s.head); }); break;
        case 3:
        case 4: backspace(e); break;
        // An undo in the middle followed by a redo must give the same text, and the operations
        // after it continue from there.
        case 5: {
          const std::string before = e.view.text.String();
          if (undo(e, false)) {
            ASSERT_TRUE(undo(e, true));
            ASSERT_EQ(e.view.text.String(), before) << "seed " << seed << " op " << op;
          }
          break;
        }
        default: insert(e, typed[rng() % std::size(typed)]);
      }
      states.push_back({e.view.text.String(), e.sels});
    }
    std::vector<std::string> walked{e.view.text.String()};
    size_t at = states.size() - 1;
    while (undo(e, false)) {
      const std::string now = e.view.text.String();
      // The search begins one state before the last match, so each undo has to land strictly
      // earlier. Text and selections must both match, because the same text can occur in several
      // states.
      size_t k = at;
      while (k > 0 && !(states[k - 1].text == now && states[k - 1].sels == e.sels)) --k;
      ASSERT_GT(k, 0u) << "seed " << seed << ": undo " << walked.size() << " gave no earlier state";
      at = k - 1;
      walked.push_back(now);
    }
    EXPECT_EQ(walked.back(), states[0].text) << "seed " << seed;
    // walked runs from the newest text to the oldest and its last entry is the current one. Redo
    // therefore starts at the entry before it and ends at 0, the text from before the undoing.
    for (size_t i = walked.size() - 1; i-- > 0;) {
      ASSERT_TRUE(undo(e, true)) << "seed " << seed;
      ASSERT_EQ(e.view.text.String(), walked[i]) << "seed " << seed << " redo " << walked.size() - 1 - i;
    }
    EXPECT_FALSE(undo(e, true));
  }
}

// ---- real editing traces ----

std::string gunzip(const std::string& path) {
  // An empty result means that gzip could not be started or wrote nothing, and the caller then
  // skips the test.
  std::string out;
  FILE* p = popen(("gzip -dc '" + path + "'").c_str(), "r");
  if (!p) return out;
  char chunk[65536];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, p)) > 0) out.append(chunk, n);
  pclose(p);
  return out;
}

// Byte offsets of code point positions, walking from the last answer: trace edits are local.
struct cursor {
  const std::string* s;
  int64_t cp = 0, byte = 0;
  int64_t at(int64_t want) {
    // Walking only goes forward, so an earlier position starts again from 0. In a中b position 2 is
    // byte 4: one for the a and three for the Han character.
    if (want < cp) cp = 0, byte = 0;
    while (cp < want && byte < int64_t(s->size())) {
      byte += utf8::DecodeRune(*s, size_t(byte)).size;
      ++cp;
    }
    return byte;
  }
};

void replayTrace(const std::string& name, size_t maxTxns) {
  std::string raw = gunzip(std::string(KESTRAVA_SOURCE_DIR) + "/../shared/data/editing-traces/" + name);
  if (raw.empty()) GTEST_SKIP() << "the editing trace " << name << " is not on this machine";
  Result<json::Value> doc = json::Parse(raw);
  ASSERT_TRUE(doc.has_value());
  std::string model = (*doc)["startContent"].get<std::string>();
  std::shared_ptr<Buffer> b = NewBuffer(model);
  Editor e;
  e.init(b, nullptr, typingOptions());
  const json::Value& txns = (*doc)["txns"];
  size_t count = std::min(maxTxns, txns.size());
  cursor at{&model};
  for (size_t i = 0; i < count; ++i) {
    for (const json::Value& p : txns[i]["patches"]) {
      int64_t pos = p[0].get<int64_t>(), del = p[1].get<int64_t>();
      std::string ins = p[2].get<std::string>();
      int64_t from = at.at(pos);
      int64_t to = at.at(pos + del);
      // Puts the cursor back at the start of the edit before the model changes. The bytes before
      // that point stay the same, so the remembered position remains valid; one left at the end of
      // the range would not.
      at.at(pos);
      // The replaced range becomes the selection, so a replacement is a single insert and a pure
      // deletion is a backspace over the selection.
      e.setSels({e.newSel(from, to)}, 0);
      if (!ins.empty()) {
        ASSERT_TRUE(insert(e, ins)) << "txn " << i;
      } else if (to > from) {
        ASSERT_TRUE(backspace(e)) << "txn " << i;
      }
      model.replace(size_t(from), size_t(to - from), ins);
    }
  }
  // The trace's final text can only be compared after all of its transactions. A prefix is checked
  // against the model alone.
  if (count == txns.size()) {
    EXPECT_EQ(model, (*doc)["endContent"].get<std::string>());
  }
  EXPECT_EQ(e.view.text.String(), model);
  EXPECT_EQ(b->String(), model);
}

TEST(Traces, SvelteComponentWhole) { replayTrace("sveltecomponent.json.gz", SIZE_MAX); }
TEST(Traces, RustCodePrefix) { replayTrace("rustcode.json.gz", 8000); }

// ---- three editors and a worker on one buffer ----

void expectSound(Editor& e) {
  const int64_t len = e.view.text.Len();
  for (size_t i = 0; i < e.sels.size(); ++i) {
    const sel& s = e.sels[i];
    ASSERT_GE(s.start(), 0);
    ASSERT_LE(s.end(), len);
    if (i > 0) {
      ASSERT_LE(e.sels[i - 1].end(), s.start());
    }
  }
}

TEST(SharedBuffer, ThreeEditorsAndAWorker) {
  kit::testing::FakeClipboard board;
  const std::string original = "package main\r\n\r\nfunc main() {\r\n\tx := 1\r\n}\r\n";
  std::shared_ptr<Buffer> b = NewBuffer(original);
  Editor eds[3];
  for (Editor& e : eds) e.init(b, nullptr, typingOptions());
  std::mt19937 rng(7);
  std::atomic<bool> stop{false};
  // The short pauses spread the worker's edits over the steps of the loop below, so some can fall
  // between an editor's sync and its own edit.
  std::thread worker([&] {
    for (int i = 0; i < 40 && !stop; ++i) {
      b->Edit({{0, 0, "w"}});
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  for (int step = 0; step < 400; ++step) {
    Editor& e = eds[rng() % 3];
    e.retry([&] {
      // The random draws are inside the retried function, so a second try may set other selections
      // and run another operation than the refused one.
      if (rng() % 3 == 0) e.setSels(randomSels(e, rng, 4), 0);
      switch (rng() % 6) {
        case 0:
        case 1: return insert(e, randomText(rng, 2));
        case 2: return backspace(e);
        case 3: copy(e, rng() % 2); return paste(e, board.text);
        case 4: return undo(e, false);
        default: return undo(e, true);
      }
    });
    // The editors that did not act must also follow the edits of the others, so all three are
    // synced and checked after each step.
    for (Editor& x : eds) {
      x.sync();
      expectSound(x);
    }
  }
  // The worker has to be finished before the undoing starts, since an edit arriving later would
  // stay in the text that is compared.
  stop = true;
  worker.join();
  eds[0].sync();
  // One editor can undo everything, the worker's edits and those of the other two included,
  // because the history belongs to the buffer.
  while (undo(eds[0], false)) {
  }
  EXPECT_EQ(written(*b), original);
  for (Editor& x : eds) {
    x.sync();
    expectSound(x);
  }
}

TEST(SharedBuffer, UndoRestoresOnlyTheUndoingEditorsSelections) {
  std::shared_ptr<Buffer> b = NewBuffer("one two three");
  Editor a, c;
  a.init(b, nullptr, typingOptions());
  c.init(b, nullptr, typingOptions());
  a.setSels({a.newSel(0, 3)}, 0);
  c.setSels({c.newSel(8, 8)}, 0);
  const std::vector<sel> aBefore = a.sels;
  insert(a, "1");
  c.sync();
  // Replacing the three bytes of one by a single byte moves the caret from 8 to 6.
  EXPECT_EQ(c.sels[0].head, 6);
  ASSERT_TRUE(undo(a, false));
  c.sync();
  EXPECT_EQ(a.sels, aBefore);
  EXPECT_EQ(c.sels[0].head, 8);  // mapped back, not restored from a's step
  // The id shows that it is still the selection c had before, moved by both edits and not
  // replaced.
  EXPECT_EQ(c.sels[0].id, 2);
}

}  // namespace
}  // namespace kestrava::editor
