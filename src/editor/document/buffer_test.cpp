/*
 * Checks the document buffer with small fixed cases and a few large or random ones: edits, undo,
 * the saved state, the log of recent changes, redraw callbacks and highlighting. An edit that
 * alters the text raises the version by one, and that number is what a reader hands back to ask
 * the log what happened since. The answer is a change list per version, giving old and new ranges;
 * the offset mapping and the highlighter work from such lists. When the log no longer reaches the
 * asked version, the reader has to start again from the current text.
 */
#include "editor/document/buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include <atomic>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "editor/document/testing/test_util.h"
#include "editor/syntax/highlighter.h"
#include "rope/rope_test_util.h"

namespace kestrava::editor {
namespace {

using testing::written;

// The four bytes count as three in the text, because a line end is held as one "\n" and its
// written form is kept apart.
TEST(Buffer, NewSplitsCRLF) {
  auto b = NewBuffer("a\r\nb");
  EXPECT_EQ(b->String(), "a\nb");
  EXPECT_EQ(b->Len(), 3);
  EXPECT_EQ(b->LineCount(), 2);
  EXPECT_EQ(b->Version(), 0u);
  EXPECT_FALSE(b->Modified());
  EXPECT_EQ(b->LineEnding(), "\r\n");
  EXPECT_FALSE(b->CanUndo());
}

TEST(Buffer, ReadsOnCurrentText) {
  auto b = NewBuffer("one\ntwo\nthree");
  EXPECT_EQ(b->Line(1), "two");
  EXPECT_EQ(b->Slice(4, 7), "two");
  EXPECT_EQ(b->Pos(9), (Pos{2, 1}));
  EXPECT_EQ(b->Offset({1, 2}), 6);
  Snapshot s = b->Snapshot();
  b->Edit({{0, 3, "ONE"}});
  EXPECT_EQ(s.String(), "one\ntwo\nthree");  // snapshots do not change
  EXPECT_EQ(s.Version(), 0u);
  EXPECT_EQ(b->Snapshot().Version(), 1u);
}

TEST(Buffer, NoOpEditKeepsEverything) {
  auto b = NewBuffer("abcdef");
  b->Edit({{0, 1, "X"}});
  ASSERT_TRUE(b->Undo());
  ASSERT_TRUE(b->CanRedo());
  uint64_t v = b->Version();
  // Replacing "abc" by "abc" must not count as an edit: a new version or undo step here would also
  // throw away the redo that is still pending.
  b->Edit({{0, 3, "abc"}});
  EXPECT_EQ(b->Version(), v);
  EXPECT_TRUE(b->CanRedo());
  EXPECT_FALSE(b->CanUndo());
  b->Edit({{0, 0, ""}});
  EXPECT_EQ(b->Version(), v);
}

// A replacement as long as the range it replaces is compared across the text's leaves: only
// the same bytes change nothing.
TEST(Buffer, SameBytesAcrossLeavesChangeNothing) {
  std::string text;
  for (int i = 0; text.size() < 20000; i++) text += "line " + std::to_string(i) + "\n";
  auto b = NewBuffer(text);
  const int64_t from = 3000, to = 13000;  // over three leaves
  const std::string same = text.substr(size_t(from), size_t(to - from));
  // Tries the first and last byte of the range and offsets at or beside multiples of 4096, so a
  // comparison that skips either end or a stretch in between is caught.
  for (int64_t at : {from, int64_t(4095), int64_t(4096), int64_t(8192), to - 1}) {
    std::string other = same;
    // Flipping the lowest bit changes one byte and keeps the length, so the lengths alone cannot
    // tell the two apart.
    other[size_t(at - from)] ^= 1;
    const uint64_t before = b->Version();
    b->Edit({{from, to, other}});
    EXPECT_EQ(b->Version(), before + 1) << "a byte differs at " << at;
    // Undo brings the original text back for the next round but not the old version number, which
    // is why `before` is read anew each time.
    b->Undo();
  }
  const uint64_t v = b->Version();
  b->Edit({{from, to, same}});
  EXPECT_EQ(b->Version(), v);
  EXPECT_EQ(b->String(), text);
}

TEST(Buffer, EditClearsRedo) {
  auto b = NewBuffer("abc");
  b->Edit({{0, 1, "X"}});
  b->Undo();
  b->Edit({{1, 2, "Y"}});
  EXPECT_FALSE(b->CanRedo());
}

// Returns the list by value, since the buffer is a temporary that ends with this statement.
changeList replaceChanges(std::string_view text, std::vector<Edit> edits) {
  return NewBuffer(text)->lock().replace(edits, nullptr).changes;
}

TEST(Buffer, ReplaceSortsAndClamps) {
  struct Case {
    const char* name;
    std::vector<Edit> edits;
    std::vector<std::pair<int64_t, int64_t>> old;   // oldStart, oldEnd
    std::vector<std::pair<int64_t, int64_t>> made;  // newStart, newEnd
  };
  // Edits are sorted by start and clamped to the 20 bytes of text. In "overlap" the second edit
  // loses the part already replaced and starts at 6, yet its four bytes all go in, giving [6, 10).
  // "reversed" keeps the start and becomes an insertion at 10. In "shifted" the first edit grows
  // the text by 2, so old offset 4 is new offset 6.
  const Case cases[] = {
      {"unsorted", {{5, 7, "xy"}, {1, 2, "z"}}, {{1, 2}, {5, 7}}, {{1, 2}, {5, 7}}},
      {"overlap", {{2, 6, "abcd"}, {4, 8, "efgh"}}, {{2, 6}, {6, 8}}, {{2, 6}, {6, 10}}},
      {"reversed", {{10, 4, "q"}}, {{10, 10}}, {{10, 11}}},
      {"past end", {{50, 60, "q"}}, {{20, 20}}, {{20, 21}}},
      {"negative", {{-5, 2, ""}}, {{0, 2}}, {{0, 0}}},
      {"shifted", {{0, 1, "xxx"}, {4, 5, ""}}, {{0, 1}, {4, 5}}, {{0, 3}, {6, 6}}},
  };
  for (const Case& c : cases) {
    changeList got = replaceChanges("0123456789abcdefghij", c.edits);
    ASSERT_EQ(got.size(), c.old.size()) << c.name;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].oldStart, c.old[i].first) << c.name;
      EXPECT_EQ(got[i].oldEnd, c.old[i].second) << c.name;
      EXPECT_EQ(got[i].newStart, c.made[i].first) << c.name;
      EXPECT_EQ(got[i].newEnd, c.made[i].second) << c.name;
    }
  }
}

TEST(Buffer, ReplaceLineFields) {
  changeList got = replaceChanges("a\nb\nc\nd", {{0, 1, "x\ny"}, {4, 7, "z"}});
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], (change{0, 1, 0, 3, 0, 0, 0, 1}));
  EXPECT_EQ(got[1], (change{4, 7, 6, 7, 2, 3, 3, 3}));
}

TEST(Buffer, EditsAppliedAsIfSorted) {
  auto b = NewBuffer("0123456789");
  b->Edit({{5, 7, "xy"}, {1, 2, "z"}});
  EXPECT_EQ(b->String(), "0z234xy789");
  b->Edit({{10, 4, "!"}});
  EXPECT_EQ(b->String(), "0z234xy789!");
}

TEST(Buffer, LogKeepsNewestAndReportsReach) {
  auto b = NewBuffer("");
  for (int i = 0; i < 257; ++i) b->Edit({{0, 0, "x"}});
  EXPECT_EQ(b->Version(), 257u);
  // Of the 257 versions the log holds the newest 128, which are 130 to 257. Asking since 129 needs
  // entry 130 and works; asking since 128 needs entry 129, which is gone. A version still to come
  // is refused as well, but the answer carries the current version.
  Buffer::entries all = b->entriesSince(257 - 128);
  ASSERT_TRUE(all.ok);
  EXPECT_EQ(all.list.size(), 128u);
  EXPECT_EQ(all.list.front().version, 130u);
  EXPECT_TRUE(b->changesSince(129).ok);   // oldest kept is 130: 129 is reachable
  EXPECT_FALSE(b->changesSince(128).ok);  // older than the oldest kept minus one
  Buffer::changeLists cur = b->changesSince(257);
  EXPECT_TRUE(cur.ok);
  EXPECT_TRUE(cur.lists.empty());
  EXPECT_FALSE(b->changesSince(258).ok);
  EXPECT_EQ(b->changesSince(258).version, 257u);
}

// The oldest version the log reaches back to: reach only grows with the version.
uint64_t oldestReached(const Buffer& b) {
  uint64_t lo = 0, hi = b.Version();
  while (lo < hi) {
    uint64_t mid = lo + (hi - lo) / 2;
    if (b.entriesSince(mid).ok) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  return lo;
}

// Bytes of the leaves that the log's old versions hold and the current text does not.
int64_t heldByOldVersions(const Buffer& b) {
  Buffer::entries log = b.entriesSince(oldestReached(b));
  std::vector<const rope::Node*> current, older;
  rope::testing::collectLeaves(b.Snapshot().Text().Root().get(), current);
  for (const logEntry& e : log.list) rope::testing::collectLeaves(e.text.Root().get(), older);
  std::unordered_set<const rope::Node*> now(current.begin(), current.end()), old(older.begin(), older.end());
  int64_t bytes = 0;
  for (const rope::Node* l : old) bytes += now.count(l) ? 0 : l->sum.Bytes;
  return bytes;
}

TEST(Buffer, LogBoundedByTheBytesOfOldVersions) {
  // A keystroke at a caret every 2,000 bytes copies every leaf of the text.
  constexpr int64_t lines = 1000, width = 2000;
  std::string line(width - 1, 'a');
  std::string text;
  for (int64_t i = 0; i < lines; ++i) text += line + "\n";
  auto b = NewBuffer(text);
  // This is 16,777,216 bytes. The text ends at 3,000,000 bytes, a quarter of which is far below
  // it.
  constexpr int64_t budget = int64_t(16) << 20;  // the floor, above a quarter of the text
  int64_t most = 0;
  for (int64_t k = 0; k < 1000; ++k) {
    std::vector<Edit> edits;
    for (int64_t i = 0; i < lines; ++i) edits.push_back({i * (width + k), i * (width + k), "x"});
    b->Edit(edits);
    // Sampled every 50 rounds, since each measurement walks the leaves of all the logged versions.
    if (k % 50 == 49) most = std::max(most, heldByOldVersions(*b));
  }
  EXPECT_LE(most, budget);
  EXPECT_GE(most, budget / 2);  // the log does keep old versions up to the budget
  EXPECT_EQ(b->Len(), lines * (width + 1000));
  // A reader far behind starts afresh; one a version behind follows the log.
  EXPECT_FALSE(b->changesSince(2).ok);
  Buffer::changeLists last = b->changesSince(b->Version() - 1);
  ASSERT_TRUE(last.ok);
  ASSERT_EQ(last.lists.size(), 1u);
  EXPECT_EQ(last.lists[0].size(), size_t(lines));
}

TEST(Buffer, LogCountsTheChangeListsOfOldVersions) {
  // 20,000 carets in a text of 40 KB: each version's list of changes weighs more than the
  // leaves it copies.
  constexpr int64_t lines = 20000;
  std::string text;
  for (int64_t i = 0; i < lines; ++i) text += "a\n";
  auto b = NewBuffer(text);
  for (int64_t k = 0; k < 40; ++k) {
    std::vector<Edit> edits;
    // Each line is 2 + k bytes long by round k, so the carets stay at the line starts.
    for (int64_t i = 0; i < lines; ++i) edits.push_back({i * (2 + k), i * (2 + k), "x"});
    b->Edit(edits);
  }
  constexpr int64_t budget = int64_t(16) << 20;
  const int64_t listBytes = lines * int64_t(sizeof(change));
  // The distance from the oldest reachable version to the current one is the number of entries
  // kept.
  const int64_t kept = int64_t(b->Version() - oldestReached(*b));
  // One list may lie outside the budget, hence kept - 1. If a change took 64 bytes, a list would
  // be 1,280,000 bytes, 13 of them would fit, and kept could be 14 at most.
  EXPECT_LE((kept - 1) * listBytes, budget);
  EXPECT_GE(kept, 2);
}

TEST(Buffer, ChangesSinceMatchEdits) {
  auto b = NewBuffer("hello");
  b->Edit({{0, 1, "J"}});
  b->Edit({{5, 5, "!"}});
  Buffer::changesToResult r = b->changesTo(0);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.version, 2u);
  EXPECT_EQ(r.text.String(), "Jello!");
  ASSERT_EQ(r.lists.size(), 2u);
  // Each list is in the coordinates of the version just before it: "Jello" is 5 long, so the "!"
  // goes in at 5 and ends at 6.
  EXPECT_EQ(r.lists[1][0].oldStart, 5);
  EXPECT_EQ(r.lists[1][0].newEnd, 6);
  EXPECT_FALSE(NewBuffer("x")->changesSince(0).lists.size());
}

TEST(Buffer, ModifiedByContent) {
  auto b = NewBuffer("abc");
  b->Edit({{3, 3, "d"}});
  EXPECT_TRUE(b->Modified());
  // Taking the "d" out again is a new version, not an undo, yet the buffer counts as unmodified
  // because its content equals the saved one. The line ending is part of that comparison.
  b->Edit({{3, 4, ""}});
  EXPECT_FALSE(b->Modified());
  auto crlf = NewBuffer("a\r\nb\r\n");
  crlf->SetLineEnding("\n");
  EXPECT_TRUE(crlf->Modified());
  crlf->SetLineEnding("\r\n");
  EXPECT_FALSE(crlf->Modified());
  crlf->SetLineEnding("\n");
  crlf->MarkSaved();
  EXPECT_FALSE(crlf->Modified());
}

TEST(Buffer, SavedSnapshotLeavesLaterEditsModified) {
  auto b = NewBuffer("a\r\nb");
  b->Edit({{0, 0, "x"}});
  // Inside this test the name hides the helper written().
  const Snapshot written = b->Snapshot();
  b->Edit({{0, 0, "y"}});
  // Marks an older state as saved while the buffer is one edit ahead, as when typing goes on
  // during a save. The "y" is not in the saved text, so the buffer stays modified until the undo
  // removes it.
  b->MarkSaved(written);
  EXPECT_TRUE(b->Modified());
  b->Undo();
  EXPECT_FALSE(b->Modified());  // back at the written text, endings included
  b->SetLineEnding("\n");
  EXPECT_TRUE(b->Modified());
}

TEST(Buffer, ModifiedAfterManyEditsAndUndo) {
  // The cached answer follows every change of text or saved state.
  auto b = NewBuffer(std::string(10000, 'a'));
  for (int i = 0; i < 20; ++i) {
    // Each round turns another "a" into "b", so no later edit restores the saved text by chance.
    b->Edit({{i * 7, i * 7 + 1, "b"}});
    EXPECT_TRUE(b->Modified());
  }
  while (b->Undo()) {
  }
  EXPECT_FALSE(b->Modified());
  b->Redo();
  EXPECT_TRUE(b->Modified());
  // The saved text now has one "b", so the undo below leads back to the loaded text and still
  // counts as modified.
  b->MarkSaved();
  EXPECT_FALSE(b->Modified());
  b->Undo();
  EXPECT_TRUE(b->Modified());
}

TEST(Buffer, ResetIsLikeLoading) {
  auto b = NewBuffer("old\ntext");
  b->Edit({{0, 3, "new"}});
  b->Edit({{0, 0, "x"}});
  b->Undo();
  uint64_t v = b->Version();
  // The undo history goes, but the version moves on by one and the log continues, so a reader at v
  // can follow the reset as an ordinary change.
  b->Reset("a\r\nb\r\nc");
  EXPECT_EQ(b->Version(), v + 1);
  EXPECT_FALSE(b->CanUndo());
  EXPECT_FALSE(b->CanRedo());
  EXPECT_FALSE(b->Modified());
  EXPECT_EQ(b->String(), "a\nb\nc");
  Buffer::changeLists cl = b->changesSince(v);
  ASSERT_TRUE(cl.ok);
  ASSERT_EQ(cl.lists.size(), 1u);
  EXPECT_EQ(cl.lists[0][0], (change{0, 8, 0, 5, 0, 1, 0, 2}));
  EXPECT_EQ(written(*b), "a\r\nb\r\nc");
}

TEST(Buffer, SetIsOneUndoableStep) {
  auto b = NewBuffer("a\r\nb");
  b->Set("x\ny\nz");
  EXPECT_EQ(b->String(), "x\ny\nz");
  // The given text has bare "\n", but the buffer keeps the line ending it was loaded with and
  // writes its new lines with that.
  EXPECT_EQ(written(*b), "x\r\ny\r\nz");
  ASSERT_TRUE(b->Undo());
  EXPECT_EQ(written(*b), "a\r\nb");
}

TEST(Buffer, WatchKeepsLastEight) {
  auto b = NewBuffer("");
  std::atomic<int> calls{0};
  std::vector<redrawHandle> hs;
  // Callback i adds bit i, so the sum shows who ran; a second call of the same one would spoil it.
  // The ninth handle pushes out the first, while watching hs[8] again must not take a slot, or
  // hs[1] would drop out too.
  for (int i = 0; i < 9; ++i)
    hs.push_back(std::make_shared<std::function<void()>>([&calls, i] { calls += 1 << i; }));
  EXPECT_FALSE(b->watched());
  for (auto& h : hs) b->watch(h);
  b->watch(hs[8]);
  EXPECT_TRUE(b->watched());
  b->invalidate();
  EXPECT_EQ(calls.load(), 0x1FE);  // all but the first, each once
}

// An edit only changes the text; the redraw callbacks run when invalidate() is called.
TEST(Buffer, EditDoesNotWake) {
  auto b = NewBuffer("");
  int calls = 0;
  b->watch(std::make_shared<std::function<void()>>([&] { ++calls; }));
  b->Edit({{0, 0, "x"}});
  EXPECT_EQ(calls, 0);
}

TEST(MapOffset, Table) {
  const changeList repl{{5, 8, 5, 6, 0, 0, 0, 0}};
  const changeList ins{{5, 5, 5, 7, 0, 0, 0, 0}};
  struct Case {
    const changeList* changes;
    int64_t offset;
    Stick stick;
    int64_t want;
  };
  // An offset before a change stays, and one after it moves by the change in length: past [5, 8)
  // -> [5, 6), 9 becomes 7. At the start of the replaced range or inside it, Before goes to the
  // new start and After to the new end. At its old end, 8, both give 6. An insertion at 5 splits
  // the same way, so 5 stays at 5 or goes to 7.
  const Case cases[] = {
      {&repl, 4, Stick::After, 4},
      {&repl, 9, Stick::After, 7},
      {&repl, 8, Stick::After, 6},
      {&repl, 8, Stick::Before, 6},
      {&repl, 6, Stick::After, 6},
      {&repl, 6, Stick::Before, 5},
      {&repl, 5, Stick::After, 6},
      {&repl, 5, Stick::Before, 5},
      {&ins, 5, Stick::After, 7},
      {&ins, 5, Stick::Before, 5},
      {&ins, 6, Stick::Before, 8},
      {&ins, 0, Stick::After, 0},
      // Far past the text: saturates instead of overflowing.
      {&ins, INT64_MAX - 1, Stick::After, INT64_MAX},
      {&repl, INT64_MAX, Stick::After, INT64_MAX - 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mapOffset(c.offset, *c.changes, c.stick), c.want)
        << c.offset << " " << ::testing::PrintToString(c.stick);
  }
}

TEST(MapOffset, MapperAgreesInAnyOrder) {
  std::mt19937 rng(11);
  for (int round = 0; round < 200; ++round) {
    changeList cl;
    int64_t at = 0, shift = 0;
    for (int k = 0, n = int(rng() % 6); k < n; ++k) {
      // Builds a valid list: `at` is the end of the last old range, so ranges never overlap, and
      // `shift` is the growth so far, which turns old offsets into new ones. Replacing [2, 4) by
      // one byte makes shift -1, so a next change at 7 starts at 6 in the new text.
      at += int64_t(rng() % 4);  // changes may share a start
      int64_t end = at + int64_t(rng() % 3), len = int64_t(rng() % 3);
      cl.push_back({at, end, at + shift, at + shift + len, 0, 0, 0, 0});
      shift += len - (end - at);
      at = end;
    }
    std::vector<int64_t> offsets;
    for (int k = 0; k < 20; ++k) offsets.push_back(int64_t(rng() % 24));
    // Every second round asks in ascending order and the others in random order. One mapper
    // answers all 20 offsets, so whatever it keeps from one call must not spoil the next, even
    // when the offset goes back.
    if (round % 2) std::sort(offsets.begin(), offsets.end());
    for (Stick stick : {Stick::Before, Stick::After}) {
      offsetMapper m(cl);
      for (int64_t o : offsets) ASSERT_EQ(m.map(o, stick), mapOffset(o, cl, stick)) << round << " " << o;
    }
  }
}

TEST(MapOffset, SeveralChangesAtOnePoint) {
  // Two changes start at 5: an insertion, then a replacement of [5, 7).
  const changeList cl{{5, 5, 5, 6, 0, 0, 0, 0}, {5, 7, 6, 9, 0, 0, 0, 0}};
  EXPECT_EQ(mapOffset(5, cl, Stick::Before), 5);
  EXPECT_EQ(mapOffset(5, cl, Stick::After), 9);
  EXPECT_EQ(mapOffset(7, cl, Stick::After), 9);
  EXPECT_EQ(mapOffset(8, cl, Stick::After), 10);
}

TEST(PosAndOffset, Clamp) {
  auto t = rope::New("ab\ncd\nefghi\nj");
  // The lines start at 0, 3, 6 and 12. A column too large stops at the end of its own line, 6 + 5
  // = 11, and does not run on to the next line at 12.
  EXPECT_EQ(offsetOf(t, {2, 100}), t.LineStart(2) + 5);
  EXPECT_EQ(offsetOf(t, {-1, 0}), 0);
  EXPECT_EQ(offsetOf(t, {9, 0}), t.Len());
  EXPECT_EQ(offsetOf(t, {1, -4}), 3);
  EXPECT_EQ(posOf(t, -3), (Pos{0, 0}));
  EXPECT_EQ(posOf(t, 100), (Pos{3, 1}));
  EXPECT_TRUE((Pos{1, 5}).Less({2, 0}));
  EXPECT_TRUE((Pos{1, 1}).Less({1, 2}));
  EXPECT_FALSE((Pos{1, 2}).Less({1, 2}));
}

// Applies a change list to a text the way its ranges say.
std::string applyChanges(const std::string& oldText, const std::string& newText, const changeList& cl) {
  std::string out;
  int64_t at = 0;
  for (const change& c : cl) {
    out += oldText.substr(size_t(at), size_t(c.oldStart - at));
    EXPECT_EQ(int64_t(out.size()), c.newStart);
    out += newText.substr(size_t(c.newStart), size_t(c.newEnd - c.newStart));
    at = c.oldEnd;
  }
  out += oldText.substr(size_t(at));
  return out;
}

TEST(ChangesBetween, TurnsOldIntoNew) {
  const std::pair<std::string, std::string> cases[] = {
      {"a\nb\nc\n", "a\nx\nc\n"},
      {"a\nb\nc", "a\nc"},
      {"a", "a\nb"},
      {"a\nb", "a"},
      {"", "x"},
      {"", "\n"},
      {"x\ny", ""},
      {"a\nb\nc\nd", "z\nb\nc\ny\nw"},
      {"same", "same"},
      {"\n\n", "\n"},
      {"a\n", "a"},
      {"a", "a\n"},
  };
  for (const auto& [a, b] : cases) {
    rope::Text ta = rope::New(a), tb = rope::New(b);
    // The test does not ask for one particular list, only that it rebuilds the new text and that
    // its lines match its offsets, each counted in its own text.
    changeList cl = changesBetween(ta, tb);
    EXPECT_EQ(applyChanges(a, b, cl), b) << a << " -> " << b;
    for (const change& c : cl) {
      EXPECT_EQ(c.oldLine, ta.LineOf(c.oldStart));
      EXPECT_EQ(c.newEndLine, tb.LineOf(c.newEnd));
    }
  }
}

// Records what the buffer tells it.
class recordingHighlighter : public syntax::Highlighter {
 public:
  explicit recordingHighlighter(Snapshot s) : start(std::move(s)) {}
  void Edit(const Snapshot& old, const Snapshot& now, const std::vector<Change>& changes) override {
    seen.push_back({old.Version(), now.Version(), changes});
  }
  bool Highlight(int64_t, Duration) override { return true; }
  bool Tokens(int64_t, std::string_view, std::vector<syntax::Token>&) override { return true; }

  struct call {
    uint64_t from, to;
    std::vector<Change> changes;
  };
  Snapshot start;
  std::vector<call> seen;
};

syntax::Language recordingLanguage() {
  syntax::Language l;
  // Each call makes a new object, so comparing pointers shows whether the buffer kept its
  // highlighter or asked for another.
  l.Highlighter = [](const Snapshot& s, std::function<void()>) {
    return std::make_shared<recordingHighlighter>(s);
  };
  return l;
}

TEST(Buffer, HighlighterFollowsTheLog) {
  auto b = NewBuffer("abc");
  EXPECT_EQ(b->highlighter(), nullptr);  // no language: nothing to highlight
  syntax::Language lang = recordingLanguage();
  b->SetLanguage(&lang);
  auto h = std::dynamic_pointer_cast<recordingHighlighter>(b->highlighter());
  ASSERT_TRUE(h);
  EXPECT_EQ(h->start.Version(), 0u);
  b->Edit({{0, 1, "xy"}});
  b->Edit({{4, 4, "!"}});
  EXPECT_EQ(b->highlighter(), h);
  // Two versions arrive as two calls, not as one merged change. The first says that "a" at [0, 1)
  // became "xy" at [0, 2).
  ASSERT_EQ(h->seen.size(), 2u);
  EXPECT_EQ(h->seen[0].from, 0u);
  EXPECT_EQ(h->seen[1].to, 2u);
  EXPECT_EQ(h->seen[0].changes, (std::vector<Change>{{0, 1, 0, 2}}));
}

TEST(Buffer, SetLanguageDropsHighlightingOnlyOnChange) {
  auto b = NewBuffer("abc");
  syntax::Language one = recordingLanguage(), two = recordingLanguage();
  b->SetLanguage(&one);
  auto h = b->highlighter();
  b->SetLanguage(&one);
  EXPECT_EQ(b->highlighter(), h);
  b->SetLanguage(&two);
  EXPECT_EQ(b->Language(), &two);
  // `h` still owns the first highlighter, so a new one cannot have the same address by chance.
  EXPECT_NE(b->highlighter(), h);
}

TEST(Buffer, HighlighterStartsAfreshBeyondTheLog) {
  auto b = NewBuffer("");
  syntax::Language lang = recordingLanguage();
  b->SetLanguage(&lang);
  auto h = b->highlighter();
  // No highlighter is asked for during these edits, and 300 is more than the log keeps, so the old
  // one cannot catch up from version 0. A fresh one starts from the text at version 300.
  for (int i = 0; i < 300; ++i) b->Edit({{0, 0, "x"}});
  auto fresh = std::dynamic_pointer_cast<recordingHighlighter>(b->highlighter());
  ASSERT_TRUE(fresh);
  EXPECT_NE(fresh, h);
  EXPECT_EQ(fresh->start.Version(), 300u);
}

TEST(Buffer, RestartLinesMoveWithEdits) {
  auto b = NewBuffer("a\nb\nc\nd\n");
  // The repeated 2 is dropped. Two lines inserted at the top then move 2 and 3 to 4 and 5, and the
  // log entry holds the lines as they are after its edit.
  b->setRestarts({2, 2, 3});
  EXPECT_EQ(b->Snapshot().Restarts(), (std::vector<int64_t>{2, 3}));
  b->Edit({{0, 0, "x\ny\n"}});  // two lines before both
  EXPECT_EQ(b->Snapshot().Restarts(), (std::vector<int64_t>{4, 5}));
  Buffer::entries e = b->entriesSince(0);
  ASSERT_EQ(e.list.size(), 1u);
  EXPECT_EQ(*e.list[0].restarts, (std::vector<int64_t>{4, 5}));
  EXPECT_TRUE(NewBuffer("")->Snapshot().Restarts().empty());
}

}  // namespace
}  // namespace kestrava::editor
