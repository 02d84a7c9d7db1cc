/*
 * Drives the undo history through a real Buffer, then checks the span functions beneath it on
 * their own. The fixture's buffer runs on a fake clock, so pauses between edits are exact and no
 * test sleeps. Most history tests make edits, count the resulting steps by undoing and redoing
 * them all, and compare the text after single undos. The EditRemote tests put a foreign edit
 * between a step and its undo or redo, which forces the stacks to be rebased. The span tests use
 * small tables and a seeded random property, with no buffer involved.
 */
#include "editor/document/history.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>

#include "editor/document/buffer.h"
#include "editor/document/testing/test_util.h"

namespace kestrava::editor {
namespace {

using namespace std::chrono_literals;
using testing::written;
using K = editKind;

// Edits made through the edit and type helpers carry a kind and an owner and so can merge; b->Edit
// gives a step of its own outside a transaction.
class History : public ::testing::Test {
 protected:
  void SetUp() override { b->setClock(&clock); }

  // An editor's edit, made as the editor core makes it: under the lock.
  changeList edit(std::vector<Edit> edits, K kind, ownerID owner = 1, savedSels before = std::nullopt) {
    // The temporary lock lives until the end of the full expression, so it covers the whole edit
    // and is released before the helper returns.
    return b->lock().editEnds(edits, nullptr, kind, owner, std::move(before));
  }
  // Inserts at a byte offset and replaces nothing. The default kind and owner are the same in each
  // call, so consecutive calls are candidates for merging.
  void type(int64_t at, std::string s, K kind = K::editTyping, ownerID owner = 1) {
    edit({{at, at, std::move(s)}}, kind, owner);
  }
  // Undoes everything, counting the steps; the history is then redone.
  int steps() {
    // Redoing exactly n times takes back only the steps undone here, so redo steps that existed
    // before the call stay where they were.
    int n = 0;
    while (b->Undo()) ++n;
    for (int i = 0; i < n; ++i) b->Redo();
    return n;
  }

  // Declared before b so that it is destroyed after it: the buffer is given a raw pointer to this
  // clock.
  FakeClock clock;
  std::shared_ptr<Buffer> b = NewBuffer("");
};

TEST_F(History, TypingWithShortPausesIsOneStep) {
  type(0, "a");
  clock.Advance(100ms);
  type(1, "b");
  clock.Advance(100ms);
  type(2, "c");
  EXPECT_EQ(b->String(), "abc");
  uint64_t v = b->Version();
  ASSERT_TRUE(b->Undo());
  EXPECT_EQ(b->String(), "");
  // Merging joins the three insertions into one step but keeps them as three groups, and a single
  // Undo replays each of them.
  EXPECT_EQ(b->Version(), v + 3);  // one version per group
  EXPECT_FALSE(b->CanUndo());
  ASSERT_TRUE(b->Redo());
  EXPECT_EQ(b->String(), "abc");
  EXPECT_FALSE(b->CanRedo());
}

// The limit is exclusive: 299ms merges and 300ms does not. The 299999999ns case, one nanosecond
// short, shows that the pause is not rounded to milliseconds before the comparison.
TEST_F(History, MergeWindow) {
  struct Case {
    Duration pause;
    int steps;
  };
  for (Case c : {Case{299ms, 1}, Case{300ms, 2}, Case{299999999ns, 1}, Case{0ms, 1}}) {
    b = NewBuffer("");
    // SetUp gave the clock only to the first buffer, so each new one needs it again for Advance to
    // have an effect on its merging.
    b->setClock(&clock);
    type(0, "a");
    clock.Advance(c.pause);
    type(1, "b");
    EXPECT_EQ(steps(), c.steps) << c.pause.count();
  }
}

// The last edit comes 19 * 250ms = 4750ms after the first, far beyond the window, yet each gap is
// under 300ms, so each edit extends the step.
TEST_F(History, WindowIsMeasuredFromThePreviousEdit) {
  for (int i = 0; i < 20; ++i) {
    type(i, "x");
    clock.Advance(250ms);
  }
  EXPECT_EQ(steps(), 1);
}

// The clock stands still, so only the kinds split here: "ab", then the space, then "cd". The later
// typing cannot reach back to "ab", because an edit merges only with the newest step.
TEST_F(History, KindsSplitSteps) {
  type(0, "ab");
  type(2, " ", K::editOther);
  type(3, "c");
  type(4, "d");
  EXPECT_EQ(steps(), 3);
  b->Undo();
  EXPECT_EQ(b->String(), "ab ");
  b->Undo();
  EXPECT_EQ(b->String(), "ab");
}

// Two backward deletions 200ms apart form one step, so a single Undo brings back both "c" and "d"
// while the typed "abcd" stays.
TEST_F(History, DeletingMergesButNotWithTyping) {
  type(0, "abcd");
  edit({{3, 4, ""}}, K::editDeleting);
  clock.Advance(200ms);
  edit({{2, 3, ""}}, K::editDeleting);
  EXPECT_EQ(b->String(), "ab");
  EXPECT_EQ(steps(), 2);
  b->Undo();
  EXPECT_EQ(b->String(), "abcd");
}

// The steps are "a" by the first owner and "bc" by the second. Id 0 must not be handed out, since
// it stands for edits that nobody owns.
TEST_F(History, OwnersDoNotMerge) {
  ownerID one = newOwnerID(), two = newOwnerID();
  EXPECT_NE(one, two);
  EXPECT_NE(one, 0u);
  type(0, "a", K::editTyping, one);
  type(1, "b", K::editTyping, two);
  type(2, "c", K::editTyping, two);
  EXPECT_EQ(steps(), 2);
}

// The 2s pauses are well past the merge window, so composing edits join regardless of time until
// endGroup. The last insertion is at 3 because offsets count bytes and the composed character
// takes three in UTF-8.
TEST_F(History, ComposingMergesUntilEndGroup) {
  edit({{0, 0, "n"}}, K::editComposing);
  clock.Advance(2s);
  edit({{0, 1, "ni"}}, K::editComposing);
  clock.Advance(2s);
  edit({{0, 2, "你"}}, K::editComposing);
  EXPECT_EQ(steps(), 1);
  b->endGroup();
  edit({{3, 3, "h"}}, K::editComposing);
  EXPECT_EQ(steps(), 2);
}

// No time passes between the two edits, so endGroup alone causes the split.
TEST_F(History, EndGroupClosesTheTypingWindow) {
  type(0, "a");
  b->endGroup();
  type(1, "b");
  EXPECT_EQ(steps(), 2);
}

// The undo empties the undo stack, so "c" starts a new step and discards the redo; "d" then merges
// with "c" as usual.
TEST_F(History, UndoClosesTheWindow) {
  type(0, "a");
  type(1, "b");
  b->Undo();
  type(0, "c");
  type(1, "d");
  EXPECT_EQ(steps(), 1);
}

// Closing the inner transaction only lowers the nesting depth, so the "!" added afterwards still
// joins the outer step.
TEST_F(History, TransactGroupsEdits) {
  b->Set("hello world");
  b->Transact([&] {
    b->Edit({{0, 1, "H"}});
    b->Transact([&] { b->Edit({{6, 7, "W"}}); });  // nested: same step
    b->Edit({{11, 11, "!"}});
  });
  EXPECT_EQ(b->String(), "Hello World!");
  ASSERT_TRUE(b->Undo());
  EXPECT_EQ(b->String(), "hello world");
  ASSERT_TRUE(b->Redo());
  EXPECT_EQ(b->String(), "Hello World!");
  EXPECT_EQ(steps(), 2);  // Set, then the transaction
}

// Inside a transaction neither kind nor owner splits: the three edits have owners 1, 0 and 7 and
// two different kinds.
TEST_F(History, TransactCollectsEveryWriter) {
  b->Transact([&] {
    type(0, "a");
    b->Edit({{1, 1, "b"}});
    type(2, "c", K::editTyping, 7);
  });
  EXPECT_EQ(steps(), 1);
  b->Edit({{3, 3, "d"}});  // after the outermost Transact: a step of its own
  EXPECT_EQ(steps(), 2);
}

// The edit made before the throw stays in the text and can be undone. If the transaction stayed
// open, "b" would join the step of "a" and the count would be 1.
TEST_F(History, TransactThatThrowsStillCloses) {
  EXPECT_THROW(b->Transact([&] {
    b->Edit({{0, 0, "a"}});
    throw std::runtime_error("boom");
  }),
               std::runtime_error);
  b->Edit({{1, 1, "b"}});
  EXPECT_EQ(steps(), 2);
  type(2, "c");
  type(3, "d");  // merging works again: open is back to 0
  EXPECT_EQ(steps(), 3);
}

// The undo takes away the step that was collecting edits. The edits after it need a new one, which
// "b" and "c" share, so one Undo empties the text.
TEST_F(History, UndoInsideTransactOpensAnotherStep) {
  b->Transact([&] {
    b->Edit({{0, 0, "a"}});
    b->Undo();
    b->Edit({{0, 0, "b"}});
    b->Edit({{1, 1, "c"}});
  });
  EXPECT_EQ(b->String(), "bc");
  b->Undo();
  EXPECT_EQ(b->String(), "");
}

// Plain edits never merge, so 10001 of them exceed the limit by one and the step that inserted the
// first "x" is dropped.
TEST_F(History, DropsTheOldestStep) {
  for (int i = 0; i < 10001; ++i) b->Edit({{i, i, "x"}});
  int n = 0;
  while (b->Undo()) ++n;
  EXPECT_EQ(n, 10000);
  EXPECT_EQ(b->String(), "x");  // the first edit can no longer be undone
}

// The stack is exactly full; five undos leave 9995 steps and five redos bring it back to 10000,
// with no text lost.
TEST_F(History, RedoAfterTheLimitStillWorks) {
  for (int i = 0; i < 10000; ++i) b->Edit({{i, i, "x"}});
  for (int i = 0; i < 5; ++i) b->Undo();
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(b->Redo());
  EXPECT_EQ(b->Len(), 10000);
}

// Offsets count each break as one byte, so [1, 4) is a break, "b" and a break. Both breaks were
// CRLF while LF is the commoner form, so the step itself must remember their codes.
TEST_F(History, UndoRestoresCRLFInLFDocument) {
  b->Reset("a\r\nb\r\nc\nd\ne\nf\n");
  b->Edit({{1, 4, ""}});
  EXPECT_EQ(written(*b), "ac\nd\ne\nf\n");
  b->Undo();
  EXPECT_EQ(written(*b), "a\r\nb\r\nc\nd\ne\nf\n");
  b->Redo();
  b->Undo();
  EXPECT_EQ(written(*b), "a\r\nb\r\nc\nd\ne\nf\n");
}

// An edit that removed a large range is undone from the old text held as a rope: the
// bytes, break forms and change come back as they were, after a redo too, and after a
// foreign edit moved the step.
TEST_F(History, LargeRemovedTextsComeBack) {
  std::string file;
  const char* forms[] = {"\n", "\r\n", "\r"};
  // Three times the threshold leaves each range below above 65536 bytes. The numbers vary from
  // line to line, so misplaced text shows up, and a lone CR is always followed by "line", so it
  // cannot pair with an LF.
  for (int i = 0; int64_t(file.size()) < 3 * heldFrom; ++i)
    file += "line " + std::to_string(i * 7919 % 10007) + forms[i % 3];
  file += "last";
  b->Reset(file);
  // The length comes from the buffer and not from the file string, because a CRLF is two bytes in
  // the file and one in the text.
  const int64_t n = b->Len();
  const std::string text = b->String();
  struct Case {
    const char* name;
    int64_t from, to;
    std::string with;
  };
  const Case cases[] = {
      {"the whole text rewritten at its length", 0, n, std::string(text.rbegin(), text.rend())},
      {"a range inside lines replaced by a short text", n / 4 + 3, 3 * n / 4 + 5, "x\ny"},
      {"the end removed", n / 3, n, ""},
      {"the start replaced", 0, n / 2 + 1, "head\n"},
  };
  for (const Case& c : cases) {
    b->Reset(file);
    const Snapshot old = b->Snapshot();
    b->Edit({{c.from, c.to, c.with}});
    const Snapshot edited = b->Snapshot();
    const std::string after = written(*b);
    ASSERT_TRUE(b->Undo()) << c.name;
    EXPECT_TRUE(written(*b) == file) << c.name;
    const Buffer::changeLists undone = b->changesSince(edited.Version());
    ASSERT_EQ(undone.lists.size(), 1u) << c.name;
    const int64_t end = c.from + int64_t(c.with.size());
    // Undo reports one change from [from, end) of the edited text back to [from, to) of the old
    // one. Line numbers come from the snapshot each side belongs to.
    EXPECT_EQ(undone.lists[0],
              changeList({{c.from, end, c.from, c.to, edited.Text().LineOf(c.from), edited.Text().LineOf(end),
                           old.Text().LineOf(c.from), old.Text().LineOf(c.to)}}))
        << c.name;
    // When the whole text was replaced, undo puts back the very rope that was held, so identity
    // holds and not just equal content.
    if (c.from == 0 && c.to == n) {
      EXPECT_TRUE(b->Snapshot().Text().Same(old.Text())) << c.name;
    }
    ASSERT_TRUE(b->Redo()) << c.name;
    EXPECT_TRUE(written(*b) == after) << c.name;
    ASSERT_TRUE(b->Undo()) << c.name;
    EXPECT_TRUE(written(*b) == file) << c.name;
    ASSERT_TRUE(b->Redo()) << c.name;
    // The foreign insertion shifts the step by two bytes. Where the edit starts at 0 the two touch
    // at that point, which is no conflict.
    b->EditRemote({{0, 0, "X\n"}});
    ASSERT_TRUE(b->Undo()) << c.name;
    EXPECT_TRUE(written(*b) == "X\n" + file) << c.name;
  }
}

TEST_F(History, StepsCarrySelections) {
  ownerID me = newOwnerID();
  std::vector<sel> before{{0, 0, -1, 3}};
  edit({{0, 0, "ab"}}, K::editTyping, me, before);
  b->setSelectionsAfter(newOwnerID(), {{9, 9, -1, 9}});  // not the owner: ignored
  b->setSelectionsAfter(me, {{2, 2, -1, 3}});
  std::optional<transaction> t = b->lock().undoStep();
  ASSERT_TRUE(t);
  EXPECT_EQ(t->owner, me);
  EXPECT_EQ(t->selBefore, before);
  EXPECT_EQ(t->selAfter, (std::vector<sel>{{2, 2, -1, 3}}));
  EXPECT_EQ(t->kind, K::editTyping);
  // Undo has moved the step to the redo stack, and the selections stored after the edit must
  // travel with it. There was one step, so the second redoStep finds nothing.
  Buffer::Locked locked = b->lock();
  std::optional<transaction> r = locked.redoStep();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->selAfter, (std::vector<sel>{{2, 2, -1, 3}}));
  EXPECT_FALSE(locked.redoStep());
}

// Two bytes inserted at 0 move the step's range from [5, 8) to [7, 10), and its saved selections
// by the same amount. The foreign edit is no step itself: "XX" remains when nothing is left to
// undo.
TEST_F(History, EditRemoteBeforeTheStepMovesIt) {
  b->Reset("0123456789");
  ownerID me = newOwnerID();
  edit({{5, 5, "abc"}}, K::editTyping, me, std::vector<sel>{{5, 5, -1, 1}});
  b->setSelectionsAfter(me, {{8, 8, -1, 1}});
  uint64_t v = b->Version();
  b->EditRemote({{0, 0, "XX"}});
  EXPECT_EQ(b->Version(), v + 1);
  EXPECT_EQ(b->String(), "XX01234abc56789");
  std::optional<transaction> t = b->lock().undoStep();
  ASSERT_TRUE(t);
  EXPECT_EQ(b->String(), "XX0123456789");
  EXPECT_EQ(t->selBefore, (std::vector<sel>{{7, 7, -1, 1}}));
  EXPECT_EQ(t->selAfter, (std::vector<sel>{{10, 10, -1, 1}}));
  EXPECT_FALSE(b->CanUndo());
  ASSERT_TRUE(b->Redo());
  EXPECT_EQ(b->String(), "XX01234abc56789");
}

// The foreign range [7, 10) covers the inserted "B", so that step goes. The older step knows a
// text without "B", where the same change replaces [7, 9) by two bytes, and its own range [0, 1)
// is clear of that.
TEST_F(History, EditRemoteOverTheStepDropsIt) {
  b->Reset("0123456789");
  b->Edit({{0, 0, "A"}});  // A0123456789
  b->Edit({{8, 8, "B"}});  // A0123456B789
  b->EditRemote({{7, 10, "zz"}});
  EXPECT_EQ(b->String(), "A012345zz89");
  ASSERT_TRUE(b->Undo());  // the older step, moved over both
  EXPECT_EQ(b->String(), "012345zz89");
  EXPECT_FALSE(b->CanUndo());
}

// The clock has not moved and kind and owner match, so only closing the window keeps "e" apart.
// The foreign edit swallowed "d", which can no longer be undone.
TEST_F(History, EditRemoteClosesTheWindowWhenNewestDrops) {
  b->Reset("abc");
  type(3, "d");
  b->EditRemote({{2, 4, "Z"}});
  type(3, "e");  // must not merge into a step that no longer exists
  EXPECT_EQ(b->String(), "abZe");
  b->Undo();
  EXPECT_EQ(b->String(), "abZ");
  EXPECT_FALSE(b->CanUndo());
}

TEST_F(History, EditRemoteMovesRedo) {
  b->Reset("hello");
  b->Edit({{5, 5, " world"}});
  b->Undo();
  b->EditRemote({{0, 0, ">> "}});
  ASSERT_TRUE(b->Redo());
  EXPECT_EQ(b->String(), ">> hello world");
}

// The dropped step's insertion at 2 lies inside the foreign range [1, 3). The older step's
// position 6 counted the "X" that will not return and a byte the foreign edit removed, so it lands
// at 4.
TEST_F(History, EditRemoteOverARedoStepDropsIt) {
  b->Reset("hello!");
  b->Edit({{2, 2, "X"}});       // heXllo!
  b->Edit({{6, 6, " world"}});  // heXllo world!
  b->Undo();
  b->Undo();  // the newest redo step inserts the X
  b->EditRemote({{1, 3, "E"}});
  EXPECT_EQ(b->String(), "hElo!");
  ASSERT_TRUE(b->Redo());  // the older step, moved over the dropped one and the foreign edit
  EXPECT_EQ(b->String(), "hElo world!");
  EXPECT_FALSE(b->CanRedo());
  ASSERT_TRUE(b->Undo());
  EXPECT_EQ(b->String(), "hElo!");
}

// Treated as a real change of [0, 1), this would conflict with the step that inserted "x" and drop
// it; equal text must leave both version and history alone.
TEST_F(History, EditRemoteThatChangesNothing) {
  b->Reset("abc");
  b->Edit({{0, 0, "x"}});
  uint64_t v = b->Version();
  b->EditRemote({{0, 1, "x"}});
  EXPECT_EQ(b->Version(), v);
  EXPECT_TRUE(b->CanUndo());
}

// ---- the span algebra ----

TEST(Spans, RebaseEdits) {
  struct Case {
    const char* name;
    std::vector<Edit> edits;
    spanList spans;
    bool ok;
    std::vector<Edit> moved;
    spanList movedSpans;
  };
  // Edits and spans start in the same coordinates, and each is shifted by the other's change in
  // length. In "touch end" the edit shrinks the text by one, so the span [5, 8) becomes [4, 7).
  // Touching is allowed, and an insertion at the start of the other range goes in front of it,
  // whichever side it is on.
  const Case cases[] = {
      {"before", {{1, 2, "x"}}, {{5, 6, 3}}, true, {{1, 2, "x"}}, {{5, 6, 3}}},
      {"after", {{8, 9, ""}}, {{2, 3, 0}}, true, {{7, 8, ""}}, {{2, 3, 0}}},
      {"grows", {{1, 1, "abc"}}, {{5, 5, 2}}, true, {{1, 1, "abc"}}, {{8, 8, 2}}},
      {"overlap", {{4, 6, ""}}, {{5, 7, 1}}, false, {}, {}},
      {"inside", {{5, 5, "q"}}, {{4, 7, 0}}, false, {}, {}},
      {"touch end", {{3, 5, "y"}}, {{5, 8, 0}}, true, {{3, 5, "y"}}, {{4, 7, 0}}},
      {"insert at span start", {{5, 5, "q"}}, {{5, 8, 1}}, true, {{5, 5, "q"}}, {{6, 9, 1}}},
      {"edit at inserted point", {{5, 6, ""}}, {{5, 5, 2}}, true, {{7, 8, ""}}, {{5, 5, 2}}},
  };
  for (const Case& c : cases) {
    std::optional<rebased> r = rebaseEdits(c.edits, c.spans);
    ASSERT_EQ(r.has_value(), c.ok) << c.name;
    if (!r) continue;
    EXPECT_EQ(r->edits, c.moved) << c.name;
    EXPECT_EQ(r->spans, c.movedSpans) << c.name;
  }
}

// Applies spans to a text; the replacement bytes are taken from fill.
std::string applySpans(const std::string& x, const spanList& spans, char fill) {
  std::string out;
  int64_t at = 0;
  // at marks how much of x has been consumed. The spans must be sorted and must not overlap, or
  // the length s.start - at would be negative.
  for (const span& s : spans) {
    out += x.substr(size_t(at), size_t(s.start - at));
    out += std::string(size_t(s.n), fill);
    at = s.end;
  }
  return out + x.substr(size_t(at));
}

TEST(Spans, ComposeKeepsLengthsAndUnchangedBytes) {
  // Property: composing never loses a byte that neither list touched.
  std::mt19937 rng(7);
  // The generator has a fixed seed, so a failing round can be repeated.
  for (int round = 0; round < 500; ++round) {
    std::string x;
    for (int i = 0; i < 30; ++i) x.push_back(char('a' + i % 26));
    auto randomSpans = [&](int64_t len) {
      spanList out;
      int64_t at = 0;
      while (true) {
        at += int64_t(rng() % 8);
        if (at > len) break;
        int64_t end = std::min<int64_t>(len, at + int64_t(rng() % 4));
        out.push_back({at, end, int64_t(rng() % 4)});
        // Skipping one byte past the end leaves an untouched byte between neighbouring spans. A
        // start equal to len is still possible and gives an insertion at the end.
        at = end + 1;
        if (at > len) break;
      }
      return out;
    };
    spanList first = randomSpans(int64_t(x.size()));
    std::string y = applySpans(x, first, '#');
    spanList second = randomSpans(int64_t(y.size()));
    std::string z = applySpans(y, second, '#');
    spanList both = composeSpans(first, second);
    // Composed spans must have a gap between them; changes that touch have to come out as one
    // span.
    for (size_t i = 1; i < both.size(); ++i) EXPECT_LT(both[i - 1].end, both[i].start);
    // Both lists fill with the same character, because a composed span knows only how many bytes
    // it makes and not which list they came from.
    std::string direct = applySpans(x, both, '#');
    EXPECT_EQ(direct, z) << round;
  }
}

TEST(Spans, MadeSpansUndoTheGroup) {
  // Inverse edits turn "aXXbYc" back into "abc"; their made spans go the other way.
  spanList s = madeSpans({{1, 3, ""}, {4, 5, ""}});
  // The second insertion is at 2 and not 4, since removing "XX" first shifts it back by two.
  EXPECT_EQ(s, (spanList{{1, 1, 2}, {2, 2, 1}}));
}

// The first span adds 3 to each position and the second takes 2 from those past it, so 8 becomes
// 11 and 12 becomes 13. The backward selection 6, 4 keeps its direction, and the other two values
// are untouched.
TEST(Spans, MoveSaved) {
  savedSels sels = std::vector<sel>{{2, 2, -1, 1}, {6, 4, 3.5f, 2}, {8, 12, -1, 3}};
  savedSels moved = moveSaved(sels, {{0, 0, 3}, {9, 11, 0}});
  ASSERT_TRUE(moved);
  EXPECT_EQ((*moved)[0], (sel{5, 5, -1, 1}));
  EXPECT_EQ((*moved)[1], (sel{9, 7, 3.5f, 2}));
  EXPECT_EQ((*moved)[2], (sel{11, 13, -1, 3}));
  EXPECT_FALSE(moveSaved(std::nullopt, {{0, 0, 1}}));
}

}  // namespace
}  // namespace kestrava::editor
