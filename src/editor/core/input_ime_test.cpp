// The input-method client: compositions at every caret, commits, UTF-16 ranges, and a
// differential run of random compositions against plain typing.
#include "editor/core/text_input_client.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "editor/core/testing/input_test_util.h"
#include "editor/core/typing.h"
#include "editor/document/line_endings.h"

namespace kestrava::editor {
namespace {

using Fx = testing::inputEditor;
using testing::u8;

// Names no range, so the call applies to the current marks or, without any, to the selections.
constexpr kit::Utf16Range none{-1, -1};

// Each SetMarkedText replaces the previous marked text at all three carets. In "ani bni cni" the
// marks are the byte ranges of each "ni", and the client reports only the last caret's. One undo
// then removes the committed text everywhere, with no trace of the intermediate "n" and "ni".
TEST(Composition, ThreeCaretsComposeAndCommitAsOneUndoStep) {
  Fx f("a^ b^ c^");
  kit::TextInputClient& c = f.e.textInput;
  c.SetMarkedText("n", {1, 1}, none);
  EXPECT_EQ(f.shown(), "an^ bn^ cn^");
  c.SetMarkedText("ni", {2, 2}, none);
  EXPECT_EQ(f.shown(), "ani^ bni^ cni^");
  EXPECT_EQ(f.e.marked, (std::vector<markRange>{{1, 3}, {5, 7}, {9, 11}}));
  EXPECT_EQ(c.MarkedRange(), (kit::Utf16Range{9, 11}));  // the primary's mark
  c.ReplaceText(none, u8(U"你"));
  EXPECT_EQ(f.shown(), u8(U"a你^ b你^ c你^"));
  EXPECT_FALSE(f.e.markedActive);
  EXPECT_EQ(c.MarkedRange(), none);
  f.run(Command::Undo);
  EXPECT_EQ(f.e.view.text.String(), "a b c");
}

TEST(Composition, TheInnerSelectionAndCancelling) {
  Fx f("x^ y^");
  kit::TextInputClient& c = f.e.textInput;
  // The inner selection counts from the start of the marked text, so {1, 1} puts the caret after
  // "n" at both places, and {1, 3} of "nih" selects "ih".
  c.SetMarkedText("ni", {1, 1}, none);
  EXPECT_EQ(f.shown(), "xn^i yn^i");
  c.SetMarkedText("nih", {1, 3}, none);
  EXPECT_EQ(f.shown(), "xn[ih] yn[ih]");
  // Empty marked text cancels the composition and takes its text out again.
  c.SetMarkedText("", {0, 0}, none);
  EXPECT_EQ(f.shown(), "x^ y^");
  EXPECT_FALSE(f.e.markedActive);
  EXPECT_TRUE(f.e.marked.empty());
  f.run(Command::Undo);  // the cancelled composition left no step behind
  EXPECT_EQ(f.e.view.text.String(), "x y");
}

TEST(Composition, LineBreaksArriveAsLF) {
  Fx f("a^b");
  kit::TextInputClient& c = f.e.textInput;
  c.SetMarkedText("x\r\ny", {4, 4}, none);
  EXPECT_EQ(f.shown(), "ax\ny^b");
  // The CRLF became one byte, so the mark covers "x", LF and "y": bytes 1 to 4.
  EXPECT_EQ(f.e.marked, (std::vector<markRange>{{1, 4}}));
  c.SetMarkedText("p\r\nq", {2, 2}, none);  // inside the break: before the LF it became
  EXPECT_EQ(f.shown(), "ap^\nqb");
  // A lone CR becomes a line break as well.
  c.ReplaceText(none, "1\r\n2\r3");
  EXPECT_EQ(f.shown(), "a1\n2\n3^b");
}

TEST(Commit, PlainTextGoesToTheHookAndThenToTyping) {
  std::vector<std::string> seen;
  // While take is true the hook uses up the text, so the editor must stay unchanged; afterwards
  // the same commit reaches typing.
  bool take = true;
  options o;
  o.autoClose = true;
  o.onInput = [&](const kit::InputEvent& ev) {
    if (const auto* t = ev.as<kit::TextInput>()) seen.push_back(t->text);
    return take;
  };
  Fx f("a^", "a.go", o);
  f.e.textInput.ReplaceText(none, "(");
  EXPECT_EQ(seen, (std::vector<std::string>{"("}));
  EXPECT_EQ(f.shown(), "a^");
  take = false;
  f.e.textInput.ReplaceText(none, "(");
  EXPECT_EQ(f.shown(), "a(^)");  // typed, with its closer
}

TEST(Commit, ARangeElsewhereReplacesOnlyThere) {
  Fx f("^abc ^def ^ghi");
  kit::TextInputClient& c = f.e.textInput;
  // Units 5 to 7 are "ef" here, so "d" stays. The primary caret ends up behind the inserted text
  // at 5 + 4 = 9, and the other two keep their places.
  c.ReplaceText({5, 7}, "XYZW");  // "de" of the second word
  EXPECT_EQ(f.shown(), "^abc ^dXYZW^ ghi");
  EXPECT_EQ(f.e.sels[f.e.primary()].head, 9);
}

TEST(Commit, RangesBeyondTheSelectionsEachGetAFreshId) {
  Fx f("^abc def ghi");
  // There is one selection but three ranges, so the two extra carets cannot inherit an id and must
  // not share one.
  replaceRanges(f.e, {{0, 1}, {4, 5}, {8, 9}}, "XY", uint8_t(editKind::editComposing), -1, -1);
  EXPECT_EQ(f.shown(), "XY^bc XY^ef XY^hi");
  ASSERT_EQ(f.e.sels.size(), 3u);
  EXPECT_NE(f.e.sels[1].id, f.e.sels[2].id);
  EXPECT_EQ(f.e.sels[2].id, f.e.nextID);  // the last one is the primary
}

// The client reports just the primary's selection or mark, so a range equal to it has to mean all
// carets; taken literally it would change only one place.
TEST(Composition, ARangeNamingTheSelectionOrTheMarksAppliesToEveryCaret) {
  Fx f(u8(U"😀^ x^"));
  kit::TextInputClient& c = f.e.textInput;
  c.SetMarkedText("n", {1, 1}, c.Selection());
  EXPECT_EQ(f.shown(), u8(U"😀n^ xn^"));
  // Units before the last "n" are 2 for the emoji, then "n", the space and "x", which makes 5; in
  // bytes it would be 7.
  EXPECT_EQ(c.MarkedRange(), (kit::Utf16Range{5, 6}));  // units: the emoji counts two
  c.SetMarkedText("ni", {2, 2}, c.MarkedRange());
  EXPECT_EQ(f.shown(), u8(U"😀ni^ xni^"));
  c.ReplaceText(c.MarkedRange(), "M");
  EXPECT_EQ(f.shown(), u8(U"😀M^ xM^"));
}

TEST(Units, RangesOverASurrogatePair) {
  Fx f(u8(U"a\U0001F600b^"));
  // The text has 4 units and 6 bytes: one for "a", two units in four bytes for the emoji, one for
  // "b". `used` is the range really read, after ordering, clamping to 4 and moving off the middle
  // of the pair.
  struct {
    kit::Utf16Range in;
    std::string text;
    kit::Utf16Range used;
  } cases[] = {
      {{1, 3}, u8(U"\U0001F600"), {1, 3}},
      {{2, 3}, u8(U"\U0001F600"), {1, 3}},  // the middle of the pair falls to its start
      {{3, 1}, u8(U"\U0001F600"), {1, 3}},  // reversed
      {{0, 99}, u8(U"a\U0001F600b"), {0, 4}},
  };
  for (const auto& c : cases) {
    unitText got = textForRange(f.e, c.in);
    EXPECT_EQ(got.text, c.text);
    EXPECT_EQ(got.used, c.used);
  }
  EXPECT_EQ(f.e.textInput.Selection(), (kit::Utf16Range{4, 4}));
  // Anchor 5 and head 1 are byte offsets around the emoji. The client gives them in units and in
  // ascending order, and reports the direction separately.
  f.e.setSels({{5, 1, -1, 9}}, 0);
  EXPECT_EQ(f.e.textInput.Selection(), (kit::Utf16Range{1, 3}));
  EXPECT_TRUE(f.e.textInput.SelectionReversed());
  EXPECT_EQ(f.e.textInput.IndexForPoint({float(f.e.caretRect(5).x), 10}), 3);
}

TEST(Units, BoundsFollowTheRowAndTheScroll) {
  std::string text = "ab\ncd\n";
  // The extra lines make the text tall enough to scroll the first row out of view.
  for (int i = 0; i < 40; ++i) text += "line\n";
  Fx f("^" + text);
  unitBounds b = boundsForRange(f.e, {0, 2});
  EXPECT_TRUE(b.found);
  // Characters are 8 wide and rows 20 high, so "ab" measures 16 by 20.
  EXPECT_EQ(b.rect, (kit::Rect{0, 0, 16, 20}));
  b = boundsForRange(f.e, {1, 4});  // runs onto the next line
  // A range that leaves its row gets a rectangle only 1 wide at its start, after "a" at x = 8.
  EXPECT_EQ(b.rect, (kit::Rect{8, 0, 1, 20}));
  f.e.setScroll(400);
  EXPECT_FALSE(boundsForRange(f.e, {0, 2}).found);
  // The range is still reported when its row is scrolled out of view and no rectangle is found.
  EXPECT_EQ(boundsForRange(f.e, {0, 2}).range, (kit::Utf16Range{0, 2}));
}

// Random compositions end where typing each committed text would.
TEST(Composition, DifferentialAgainstTyping) {
  // The fixed seed makes each run draw the same sequence, so a failing round can be repeated.
  std::mt19937 rng(20260);
  auto pick = [&](int n) { return int(rng() % unsigned(n)); };
  const std::vector<std::string> pieces = {"n", "ni", "nih", u8(U"你"), u8(U"你好"), "a\r\nb", "x"};
  for (int round = 0; round < 60; ++round) {
    std::string text;
    for (int i = 0; i < 30; ++i) text += pick(6) == 0 ? '\n' : char('a' + pick(5));
    Fx ime(text), typed(text);
    // Gives both editors the same one to four random selections, about a quarter of them up to two
    // bytes long. Ids come from each editor's own counter, so same compares only anchors and
    // heads.
    auto sameSels = [&] {
      std::vector<sel> list;
      const int64_t len = ime.e.view.text.Len();
      for (int k = 0, n = 1 + pick(4); k < n; ++k) {
        // The + 1 lets a caret fall at the very end of the text.
        int64_t a = pick(int(len) + 1);
        list.push_back({a, pick(4) == 0 ? std::min<int64_t>(a + 2, len) : a, -1, 0});
      }
      std::vector<sel> one = list, two = list;
      for (sel& s : one) s.id = ++ime.e.nextID;
      for (sel& s : two) s.id = ++typed.e.nextID;
      ime.e.setSels(one, 0);
      typed.e.setSels(two, 0);
    };
    sameSels();
    std::string groupStart = ime.e.view.text.String();  // what the next undo step goes back to
    auto same = [&](int step) {
      ASSERT_EQ(ime.e.view.text.String(), typed.e.view.text.String()) << round << " " << step;
      // The counts must agree before the loop indexes both lists. A failed assertion here leaves
      // only the lambda, not the whole test.
      ASSERT_EQ(ime.e.sels.size(), typed.e.sels.size()) << round;
      for (size_t i = 0; i < ime.e.sels.size(); ++i) {
        EXPECT_EQ(ime.e.sels[i].anchor, typed.e.sels[i].anchor) << round;
        EXPECT_EQ(ime.e.sels[i].head, typed.e.sels[i].head) << round;
      }
    };
    for (int step = 0; step < 8; ++step) {
      int marks = 1 + pick(3);
      for (int m = 0; m < marks; ++m) {
        const std::string& t = pieces[size_t(pick(int(pieces.size())))];
        int units = int(utf8::UTF16Length(t));
        // Draws an inner selection from a random unit to the end of the piece, counted before its
        // line breaks are converted.
        kit::Utf16Range inner{pick(units + 1), units};
        // From the second marking on, the range is sometimes the current mark and sometimes none;
        // both must replace the running composition.
        kit::Utf16Range at = m > 0 && pick(2) == 0 ? ime.e.textInput.MarkedRange() : none;
        ime.e.textInput.SetMarkedText(t, inner, at);
      }
      if (pick(4) == 0) {  // cancelled: what was selected is gone, nothing else changed
        ime.e.textInput.SetMarkedText("", {0, 0}, none);
        // Starting a composition replaces the selected text and cancelling does not bring it back,
        // so the plain editor deletes its selections to match.
        replaceEach(typed.e, editKind::editOther, false, [](size_t, const sel&) { return std::string(); });
        same(step);
        // groupStart and the selections stay as they are, so the undo after the next commit must
        // also bring back what the cancelled composition deleted.
        continue;
      }
      const std::string commit = pieces[size_t(pick(int(pieces.size())))];
      ime.e.textInput.ReplaceText(none, commit);
      // Typing gets the commit with its line breaks already converted, as the client does for its
      // own commits.
      insert(typed.e, readEnds(commit).first);
      same(step);
      const std::string after = ime.e.view.text.String();
      // A single undo must go back to groupStart, past all the markings before the commit, and
      // redo must restore the committed text exactly.
      ime.run(Command::Undo);
      ASSERT_EQ(ime.e.view.text.String(), groupStart) << round << " " << step;
      ime.run(Command::Redo);
      ASSERT_EQ(ime.e.view.text.String(), after);
      // Undo and redo ran in one editor only, so the selections are set afresh in both before the
      // next step.
      sameSels();
      groupStart = after;
    }
  }
}

}  // namespace
}  // namespace kestrava::editor
