/*
 * Tests drive a tokenHighlighter through a fixture that pairs it with the snapshot it last saw and
 * with a tokenizer that counts its calls. A test usually highlights to some line, applies an edit,
 * highlights again and compares the call count with the lines that had to be redone. The frontier
 * and the stored states then show that reused lines are still right. Budgets are tested with a
 * clock that moves only when read, so batch sizes don't depend on the machine's speed. The
 * remaining tests cover restart lines, the optional capabilities and the choice of highlighter for
 * a language.
 */
#include "editor/syntax/highlighter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "editor/syntax/language.h"

namespace kestrava::syntax {
namespace {

using std::chrono::hours;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;

// LanguageNamed gives null for an unknown name, so this relies on the language table having a "go"
// entry.
const Language& goLang() { return *LanguageNamed("go"); }

// Counts the lines it tokenizes, delegating to a real tokenizer.
class countingTokenizer final : public Tokenizer {
 public:
  explicit countingTokenizer(std::shared_ptr<const Tokenizer> t) : t_(std::move(t)) {}
  uint64_t Tokenize(std::string_view line, uint64_t state, std::vector<Token>& toks) const override {
    ++calls;
    return t_->Tokenize(line, state, toks);
  }
  // Mutable because Tokenize is const, and atomic because one highlighter, and so one tokenizer,
  // is shared by several threads in ManyThreadsShareOneHighlighter.
  mutable std::atomic<int64_t> calls{0};

 private:
  std::shared_ptr<const Tokenizer> t_;
};

// A clock that moves on by one step every time it is read.
class tickingClock final : public Clock {
 public:
  explicit tickingClock(Duration step) : step_(step) {}
  // The first read gives one step, the second two, and so on. Two reads therefore always differ by
  // at least one step, which makes a zero budget run out at the next check.
  TimePoint Now() const override { return TimePoint(step_ * ++reads_); }
  mutable std::atomic<int64_t> reads_{0};

 private:
  Duration step_;
};

// An empty restart list leaves the pointer null, so a snapshot without restart lines carries no
// list at all.
editor::Snapshot snap(const std::string& text, uint64_t version = 0, std::vector<int64_t> restarts = {}) {
  editor::restartList r;
  if (!restarts.empty()) r = std::make_shared<const std::vector<int64_t>>(std::move(restarts));
  return editor::Snapshot(rope::New(text), version, editor::lineEnds{}, r);
}

// The string and the line comment end on their own line, so a line that starts in state 0 also
// leaves state 0. The last line ends with a break, so the text has n + 1 lines, the last one
// empty, and a complete frontier is n + 1.
std::string goLines(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "x" + std::to_string(i) + " := f(\"s\") // c\n";
  return s;
}

// One edit of a snapshot: the new snapshot and the change.
struct edited {
  editor::Snapshot now;
  std::vector<editor::Change> changes;
};

// Builds the new text from a copy and describes it as one change: the old byte range, then the new
// one, which has the same start because nothing before it moved. The restart lines are passed on
// as they stand, not run through moveRestarts.
edited replaceText(const editor::Snapshot& old, int64_t start, int64_t end, const std::string& text) {
  std::string s = old.String();
  s.replace(static_cast<size_t>(start), static_cast<size_t>(end - start), text);
  return {snap(s, old.Version() + 1, old.Restarts()),
          {editor::Change{start, end, start, start + static_cast<int64_t>(text.size())}}};
}

struct fixture {
  std::shared_ptr<countingTokenizer> t;
  std::shared_ptr<tokenHighlighter> h;
  editor::Snapshot text;
};

// The fixture keeps the counting tokenizer that the highlighter uses, so a test can read or reset
// its count. Tests with their own clock declare it before the fixture, so the clock outlives the
// highlighter.
fixture make(const std::string& text, const Clock& clock = SystemClock(),
             std::vector<int64_t> restarts = {}) {
  fixture f;
  f.t = std::make_shared<countingTokenizer>(goLang().Tokenizer);
  f.text = snap(text, 0, std::move(restarts));
  f.h = newTokenHighlighter(f.t, f.text, clock);
  return f;
}

// Edit needs both the old and the new snapshot, so the fixture's text is replaced only after the
// call. Skipping that step would make the next edit's offsets refer to a text the highlighter no
// longer has.
void apply(fixture& f, int64_t start, int64_t end, const std::string& text) {
  edited e = replaceText(f.text, start, end, text);
  f.h->Edit(f.text, e.now, e.changes);
  f.text = e.now;
}

TEST(TokenHighlighter, NewHighlighterKnowsOnlyTheFirstLine) {
  fixture f = make("a := 1\n/* x\ny */\n");
  EXPECT_EQ(f.h->frontier(), 1);
  std::vector<Token> toks;
  EXPECT_TRUE(f.h->Tokens(0, "a := 1", toks));
  toks.clear();
  EXPECT_FALSE(f.h->Tokens(1, "/* x", toks));
  EXPECT_TRUE(f.h->Highlight(1, hours(1)));
  toks.clear();
  EXPECT_TRUE(f.h->Tokens(1, "/* x", toks));
  EXPECT_FALSE(f.h->Tokens(2, "y */", toks));
  // Not yet exact, the line is tokenized from the zero state.
  toks.clear();
  f.h->Tokens(2, "y */", toks);
  EXPECT_EQ(kindAt(toks, 0), TokenVariable);
  EXPECT_TRUE(f.h->Highlight(2, hours(1)));
  toks.clear();
  EXPECT_TRUE(f.h->Tokens(2, "y */", toks));
  EXPECT_EQ(kindAt(toks, 0), TokenComment);
  // Beyond the text's last line.
  EXPECT_TRUE(f.h->Highlight(100, hours(1)));
  EXPECT_EQ(f.h->frontier(), 4);
  EXPECT_FALSE(f.h->Tokens(9, "x", toks));
}

TEST(TokenHighlighter, HighlightBelowFrontierIsDoneAtOnce) {
  fixture f = make(goLines(10));
  ASSERT_TRUE(f.h->Highlight(10, hours(1)));
  int64_t calls = f.t->calls;
  EXPECT_TRUE(f.h->Highlight(3, Duration(0)));
  EXPECT_EQ(f.t->calls, calls);
}

TEST(TokenHighlighter, ZeroBudgetTokenizesOneBatch) {
  tickingClock clock(nanoseconds(1));
  fixture f = make(goLines(1000), clock);
  EXPECT_FALSE(f.h->Highlight(1000, Duration(0)));
  // Starting from frontier 1, tokenizing 63 lines adds 63 start states and brings it to 64. A call
  // with no budget still makes this progress, so repeated calls do finish.
  EXPECT_EQ(f.t->calls, 63);
  EXPECT_EQ(f.h->frontier(), 64);
  // The next call resumes where this one stopped.
  EXPECT_FALSE(f.h->Highlight(1000, Duration(0)));
  EXPECT_EQ(f.t->calls, 126);
  EXPECT_EQ(f.h->frontier(), 127);
}

TEST(TokenHighlighter, ByteCountEndsABatchEarly) {
  tickingClock clock(nanoseconds(1));
  std::string text;
  for (int i = 0; i < 100; ++i) text += std::string(1000, 'a') + "\n";
  fixture f = make(text, clock);
  EXPECT_FALSE(f.h->Highlight(100, Duration(0)));
  // The 17th line brings the count past 16,384 bytes; the check before the 18th stops.
  EXPECT_EQ(f.t->calls, 17);
}

TEST(TokenHighlighter, BudgetBoundsOneCall) {
  tickingClock clock(milliseconds(1));
  fixture f = make(goLines(5000), clock);
  // Counts only the calls that ran out of budget, not the last one that returns true. The lower
  // bound is 5000 / 320 = 15, which leaves room for one batch more per call than the expected
  // four.
  int calls = 0;
  while (!f.h->Highlight(5000, milliseconds(4))) ++calls;
  // Each call reads the clock once at its start and once per 64 lines, so a 4 ms budget
  // on a clock that moves 1 ms per read allows 4 batches of 64 lines each.
  EXPECT_GE(calls, 5000 / (64 * 5));
  EXPECT_EQ(f.t->calls, 5000);
  EXPECT_EQ(f.h->frontier(), 5001);
}

TEST(TokenHighlighter, TypingCostsOneLine) {
  fixture f = make(goLines(2000));
  ASSERT_TRUE(f.h->Highlight(2000, hours(1)));
  f.t->calls = 0;
  int64_t at = f.text.LineStart(1000) + 1;
  apply(f, at, at, "y");
  EXPECT_EQ(f.h->frontier(), 1001);
  ASSERT_TRUE(f.h->Highlight(2000, hours(1)));
  EXPECT_EQ(f.t->calls, 1);
  EXPECT_EQ(f.h->frontier(), 2001);
}

TEST(TokenHighlighter, OnlyLinesWhoseStateChangesAreRetokenized) {
  fixture f = make(goLines(300));
  ASSERT_TRUE(f.h->Highlight(300, hours(1)));
  // Opening a comment at line 10 changes every later state.
  f.t->calls = 0;
  apply(f, f.text.LineStart(10), f.text.LineStart(10), "/*");
  ASSERT_TRUE(f.h->Highlight(300, hours(1)));
  EXPECT_EQ(f.t->calls, 300 - 10);
  EXPECT_EQ(f.h->stateOf(11), 1u);
  // Closing it at line 20 changes the states from line 21 back.
  f.t->calls = 0;
  apply(f, f.text.LineEnd(20), f.text.LineEnd(20), "*/");
  ASSERT_TRUE(f.h->Highlight(300, hours(1)));
  EXPECT_EQ(f.t->calls, 300 - 20);
  EXPECT_EQ(f.h->stateOf(21), 0u);
  EXPECT_EQ(f.h->stateOf(20), 1u);
  // Inserting whole lines above changes no state: one line is re-tokenized.
  f.t->calls = 0;
  apply(f, f.text.LineStart(100), f.text.LineStart(100), "a := 1\nb := 2\n");
  ASSERT_TRUE(f.h->Highlight(302, hours(1)));
  EXPECT_EQ(f.t->calls, 3);
  EXPECT_EQ(f.h->frontier(), 303);
}

// Stored states move with the lines an edit inserts and removes, whether the inserted breaks
// are counted in a few bytes or read off the rope for many.
TEST(TokenHighlighter, StatesMoveWithInsertedLines) {
  struct Case {
    const char* name;
    int removed;   // lines from line 5 on
    int inserted;  // plain lines in their place
  };
  const Case cases[] = {
      {"a few lines inserted", 0, 3},
      {"more than a leaf of lines inserted", 0, 500},
      {"a few lines replaced by many", 2, 500},
      {"many lines replaced by a few", 4, 2},
  };
  for (const Case& c : cases) {
    std::string text = goLines(300);
    fixture f = make(text);
    apply(f, f.text.LineStart(10), f.text.LineStart(10), "/*");
    apply(f, f.text.LineEnd(20), f.text.LineEnd(20), "*/");
    ASSERT_TRUE(f.h->Highlight(300, hours(1))) << c.name;
    f.t->calls = 0;
    apply(f, f.text.LineStart(5), f.text.LineStart(5 + c.removed), goLines(c.inserted));
    const int64_t moved = c.inserted - c.removed;
    ASSERT_TRUE(f.h->Highlight(300 + moved, hours(1))) << c.name;
    EXPECT_EQ(f.t->calls, c.inserted + 1) << c.name;
    EXPECT_EQ(f.h->stateOf(11 + moved), 1u) << c.name;
    EXPECT_EQ(f.h->stateOf(21 + moved), 0u) << c.name;
  }
}

TEST(TokenHighlighter, EditsBeyondTheFrontierAreCheap) {
  fixture f = make(goLines(1000));
  ASSERT_TRUE(f.h->Highlight(100, hours(1)));
  apply(f, f.text.LineStart(500), f.text.LineStart(500), "/*\n");
  // States 0 to 100 are known and the edit lies behind them, so none is lost.
  EXPECT_EQ(f.h->frontier(), 101);
  f.t->calls = 0;
  ASSERT_TRUE(f.h->Highlight(1001, hours(1)));
  EXPECT_EQ(f.t->calls, 901);
  EXPECT_EQ(f.h->stateOf(501), 1u);
}

TEST(TokenHighlighter, LongLinesAreSkipped) {
  std::string text = "/* open\n" + std::string(10001, 'a') + "\nx */\n" + std::string(10000, 'b') + "\n";
  fixture f = make(text);
  ASSERT_TRUE(f.h->Highlight(4, hours(1)));
  EXPECT_EQ(f.t->calls, 3);  // lines 0, 2 and 3; not the long line 1
  EXPECT_EQ(f.h->stateOf(2), f.h->stateOf(1));
  EXPECT_EQ(f.h->stateOf(2), 1u);
  std::vector<Token> toks;
  EXPECT_TRUE(f.h->Tokens(1, f.text.Line(1), toks));
  EXPECT_TRUE(toks.empty());
  EXPECT_TRUE(f.h->Tokens(3, f.text.Line(3), toks));
  EXPECT_EQ(toks.size(), 1u);
}

TEST(TokenHighlighter, RestartLinesForceTheZeroState) {
  fixture f = make("/* a\nb\nc\nd\n", SystemClock(), {2});
  ASSERT_TRUE(f.h->Highlight(4, hours(1)));
  EXPECT_EQ(f.h->stateOf(1), 1u);
  EXPECT_EQ(f.h->stateOf(2), 0u);
  EXPECT_EQ(f.h->stateOf(3), 0u);
  std::vector<Token> toks;
  f.h->Tokens(2, "c", toks);
  EXPECT_EQ(kindAt(toks, 0), TokenVariable);
}

TEST(TokenHighlighter, ManyThreadsShareOneHighlighter) {
  fixture f = make(goLines(400));
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&, i] {
      std::vector<Token> toks;
      for (int k = 0; k < 50; ++k) {
        // The targets jump forwards and backwards and differ between threads, so calls below and
        // beyond the frontier mix with Tokens calls.
        f.h->Highlight((i * 97 + k * 13) % 400, milliseconds(1));
        toks.clear();
        f.h->Tokens(k, "x := 1", toks);
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_TRUE(f.h->Highlight(400, hours(1)));
}

TEST(Restarts, CleanedWhenInstalled) {
  EXPECT_EQ(cleanRestarts({5, 5, 9}), (std::vector<int64_t>{5, 9}));
  EXPECT_EQ(cleanRestarts({9, 5}), (std::vector<int64_t>{5, 9}));
  EXPECT_TRUE(cleanRestarts({}).empty());
}

// One edit replaces the bytes [start, end) with text; want holds the restart lines expected
// afterwards.
struct moveCase {
  const char* name;
  std::vector<int64_t> restarts;
  int64_t start, end;
  std::string text;
  std::vector<int64_t> want;
};

TEST(Restarts, MovedThroughEdits) {
  // Ten lines "l0" to "l9"; line k starts at 3k.
  std::string base;
  for (int i = 0; i < 10; ++i) base += "l" + std::to_string(i) + "\n";
  const moveCase cases[] = {
      {"lines inserted above", {5, 8}, 3, 3, "a\nb\n", {7, 10}},
      {"lines removed above", {5, 8}, 3, 9, "", {3, 6}},
      {"start of the line replaced", {5, 8}, 14, 16, "x", {7}},
      {"change starting at the line start keeps it", {5}, 15, 16, "a\nb", {5}},
      {"change ending at the line start moves it", {5}, 13, 15, "\n\n", {6}},
      {"edit below leaves it", {2}, 20, 22, "\n\n\n", {2}},
      {"lines past the old text are dropped", {3, 11, 12}, 0, 0, "x", {3}},
      {"restarts that meet keep one", {4, 5}, 12, 15, "", {4}},
  };
  for (const moveCase& c : cases) {
    SCOPED_TRACE(c.name);
    rope::Text old = rope::New(base);
    rope::Text now = old.Replace(c.start, c.end, c.text);
    std::vector<editor::Change> ch = {
        {c.start, c.end, c.start, c.start + static_cast<int64_t>(c.text.size())}};
    EXPECT_EQ(moveRestarts(c.restarts, ch, old, now), c.want);
  }
}

TEST(Capabilities, NoBuiltInHighlighterOffersThem) {
  auto h = newHighlighter(goLang(), snap("x"), [] {});
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(dynamic_cast<Folder*>(h.get()), nullptr);
  EXPECT_EQ(dynamic_cast<SyntaxSelector*>(h.get()), nullptr);
  EXPECT_EQ(dynamic_cast<BracketMatcher*>(h.get()), nullptr);
  EXPECT_EQ(dynamic_cast<Indenter*>(h.get()), nullptr);
}

TEST(Capabilities, ALanguageFactoryReplacesTheDefault) {
  // A copy of the Go entry, so setting a factory leaves the shared table as it is.
  Language custom = goLang();
  int made = 0;
  bool woken = false;
  custom.Highlighter = [&](const editor::Snapshot& s,
                           std::function<void()> wake) -> std::shared_ptr<Highlighter> {
    ++made;
    wake();
    return newTokenHighlighter(goLang().Tokenizer, s);
  };
  auto h = newHighlighter(custom, snap("x"), [&] { woken = true; });
  EXPECT_NE(h, nullptr);
  EXPECT_EQ(made, 1);
  EXPECT_TRUE(woken);
  // With neither a factory nor a tokenizer there is nothing to build from, so the result is null.
  Language none;
  EXPECT_EQ(newHighlighter(none, snap("x"), [] {}), nullptr);
}

}  // namespace
}  // namespace kestrava::syntax
