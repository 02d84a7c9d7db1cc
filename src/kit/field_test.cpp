// Text fields: typing, motions and selections by keys, the pointer and edit actions, the
// clipboard, the input-method flow, and what a field paints.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kit/frame.h"
#include "kit/testing/fake_clipboard.h"
#include "kit/testing/harness.h"
#include "kit/text_input.h"

namespace kestrava::kit {
namespace {

using testing::Harness;
using K = testing::PaintOp::Kind;

// A field 300 pixels wide, focused by a click; the fake shaper's characters are 8 px.
struct Field {
  std::string value;
  TextFieldOptions opts;
  int changes = 0, submits = 0;
  testing::FakeClipboard board;
  // Declared last, because its view lambda reads the members above through this: they are built
  // before it and destroyed after it.
  Harness h;

  explicit Field(std::string v, TextFieldOptions o = {})
      : value(std::move(v)), opts(o), h([this](Frame& f) {
          auto e = f.key("field").textField(value, opts).width(300).padding(4);
          if (e.changed()) changes++;
          if (e.submitted()) submits++;
        }) {
    // The first frame lays the field out, so that center has a rectangle to aim the click at.
    h.frame();
    h.click(h.center("field"));
  }
  // A frame follows each key because edits made on the model reach value only when the next frame
  // replays them.
  Field& key(Key k, Mods m = 0) {
    h.key(k, m).frame();
    return *this;
  }
  Field& type(const std::string& t) {
    h.type(t).frame();
    return *this;
  }
  Utf16Range sel() { return h.textInputClient()->Selection(); }
  Point at(int column) const {  // a point on the first line before character `column`
    Rect r = *h.rect("field");
    // Skips the padding of 4 and 8 pixels a character, then goes one pixel further, so the point
    // is nearest to the wanted boundary: column 2 is 21 pixels from the field's left edge.
    return {r.x + 4 + 8.f * float(column) + 1, r.y + r.h / 2};
  }
};

struct KeyCase {
  const char* name;
  std::string text;
  std::function<void(Field&)> steps;
  std::string want;
  Utf16Range wantSel;
};

TEST(TextField, TypingAndMotions) {
  const Mods C = PrimaryModifier(), S = ModShift;
  // Wanted selections are in UTF-16 units, not bytes. The literals are split before some letters b
  // because b is a hex digit and would otherwise be read as part of the escape.
  const KeyCase cases[] = {
      {"typing at the caret", "", [](Field& f) { f.type("ab").type("c"); }, "abc", {3, 3}},
      {"left over a combining mark is one step",
       "e\xCC\x81x",
       [](Field& f) { f.key(Key::End).key(Key::Left).key(Key::Left); },
       "e\xCC\x81x",
       {0, 0}},
      {"shift extends, backspace takes the selection",
       "hello",
       [&](Field& f) { f.key(Key::Home).key(Key::Right, S).key(Key::Right, S).key(Key::Backspace); },
       "llo",
       {0, 0}},
      {"an arrow collapses a selection to its side",
       "hello",
       [&](Field& f) { f.key(Key::Home).key(Key::End, S).key(Key::Left); },
       "hello",
       {0, 0}},
      {"word left stops at each CJK character",
       "foo bar_baz 中文",
       [&](Field& f) { f.key(Key::End).key(Key::Left, C).key(Key::Left, C).key(Key::Left, C); },
       "foo bar_baz 中文",
       {4, 4}},
      {"word right", "foo bar", [&](Field& f) { f.key(Key::Home).key(Key::Right, C); }, "foo bar", {3, 3}},
      {"word backspace",
       "foo bar",
       [&](Field& f) { f.key(Key::End).key(Key::Backspace, C); },
       "foo ",
       {4, 4}},
      {"delete takes a whole emoji with its skin tone",
       "a\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"
       "b",
       [&](Field& f) { f.key(Key::Home).key(Key::Right).key(Key::Delete); },
       "ab",
       {1, 1}},
      {"select all and type over it", "old", [&](Field& f) { f.key(Key::A, C).type("new"); }, "new", {3, 3}},
      {"invalid bytes elsewhere stay",
       "a\xFF"
       "b",
       [&](Field& f) { f.key(Key::End).type("c"); },
       "a\xFF"
       "bc",
       {4, 4}},
  };
  for (const KeyCase& c : cases) {
    // A new field for each case, so no caret, selection or clipboard text carries over.
    Field f(c.text);
    c.steps(f);
    EXPECT_EQ(f.value, c.want) << c.name;
    EXPECT_EQ(f.sel(), c.wantSel) << c.name << ": " << f.sel().start << ", " << f.sel().end;
  }
}

TEST(TextField, ClipboardByKeysAndEditActions) {
  const Mods C = PrimaryModifier();
  Field f("hello world");
  // Word left with Shift runs from 11 back to 6, so the cut takes the last word and leaves the
  // space before it.
  f.key(Key::End).key(Key::Left, C | ModShift).key(Key::X, C);
  EXPECT_EQ(f.board.text, "world");
  EXPECT_EQ(f.value, "hello ");
  f.board.text = "one\ntwo\r\nthree";  // a single-line field pastes line breaks as spaces
  f.key(Key::V, C);
  EXPECT_EQ(f.value, "hello one two three");
  f.h.edit("selectAll").edit("copy").frame();
  EXPECT_EQ(f.board.text, "hello one two three");
  f.h.edit("delete").frame();
  EXPECT_EQ(f.value, "");
  // Deleting must leave the clipboard alone, so this paste brings back what the copy above put
  // there.
  f.h.edit("paste").frame();
  EXPECT_EQ(f.value, "hello one two three");

  Field secret("secret", {.masked = true});
  // Filled beforehand so that a copy of the masked text, or of an empty string, would both show as
  // a change.
  secret.board.text = "kept";
  secret.key(Key::A, C).key(Key::C, C).key(Key::X, C);
  EXPECT_EQ(secret.board.text, "kept");  // nothing of a masked field is copied
  EXPECT_EQ(secret.value, "secret");
}

TEST(TextField, ChangedAndSubmittedAreReportedOnce) {
  Field f("");
  f.type("a");
  EXPECT_EQ(f.changes, 1);
  // Forces another view pass without any edit, in which changed must answer false.
  f.h.window.services().redraw();
  f.h.frame();
  EXPECT_EQ(f.changes, 1);
  f.key(Key::Enter);
  EXPECT_EQ(f.submits, 1);
  EXPECT_EQ(f.value, "a");
  f.key(Key::Left);  // a motion is no change
  EXPECT_EQ(f.changes, 1);
}

TEST(TextField, MultiLine) {
  Field f("", {.multiLine = true});
  // With multiLine set, Enter adds a line break; submitting takes the primary modifier, as tested
  // below.
  f.type("one").key(Key::Enter).type("two");
  EXPECT_EQ(f.value, "one\ntwo");
  EXPECT_EQ(f.submits, 0);
  // Up keeps the column: from column 3 of the second line to offset 3, just before the line break.
  f.key(Key::Up);
  EXPECT_EQ(f.sel(), (Utf16Range{3, 3}));
  // The first key goes to the end of the whole text at 7, the second only to the start of its line
  // at 4, after the break.
  f.key(Key::End, PrimaryModifier()).key(Key::Home);
  EXPECT_EQ(f.sel(), (Utf16Range{4, 4}));
  f.key(Key::Enter, PrimaryModifier());
  EXPECT_EQ(f.submits, 1);
  f.h.frame();
  // Two lines of 16 pixels and a padding of 4 above and below.
  EXPECT_EQ(f.h.rect("field")->h, 2 * 16 + 8);  // grows with its lines
}

TEST(TextField, PointerClicksAndDrags) {
  Field f("alpha beta gamma");
  f.h.click(f.at(2));
  EXPECT_EQ(f.sel(), (Utf16Range{2, 2}));
  // Column 7 lies inside the second word, which covers 6 to 10; the third click of a series widens
  // the selection to the whole line.
  f.h.click(f.at(7), PrimaryButton, 2);
  EXPECT_EQ(f.sel(), (Utf16Range{6, 10}));  // the word
  f.h.click(f.at(7), PrimaryButton, 3);
  EXPECT_EQ(f.sel(), (Utf16Range{0, 16}));
  f.h.press(f.at(1)).frame();
  f.h.move(f.at(8)).frame();
  f.h.release(f.at(8)).frame();
  EXPECT_EQ(f.sel(), (Utf16Range{1, 8}));
  f.h.move(f.at(3)).frame();
  EXPECT_EQ(f.h.window.cursor(), CursorShape::TextBeam);
}

TEST(TextField, InputMethodMarkedTextFlow) {
  Field f("ab");
  f.key(Key::End);
  TextInputClient* c = f.h.textInputClient();
  ASSERT_NE(c, nullptr);
  // The range {-1, -1} names no place of its own: the first call inserts at the caret, and the
  // second replaces the marked text, so the letters do not pile up as "nni".
  c->SetMarkedText("n", {1, 1}, {-1, -1});
  c->SetMarkedText("ni", {2, 2}, {-1, -1});
  f.h.frame();
  EXPECT_EQ(f.value, "abni");
  EXPECT_EQ(c->MarkedRange(), (Utf16Range{2, 4}));
  auto marks = f.h.painter.of(K::FillRect);
  EXPECT_FALSE(marks.empty());  // the pre-edit underline (and the caret)
  // With no range given, the commit replaces the marked "ni" and ends the marking.
  c->ReplaceText({-1, -1}, "你");
  f.h.frame();
  EXPECT_EQ(f.value, "ab你");
  EXPECT_EQ(c->MarkedRange(), (Utf16Range{-1, -1}));
  // The new character has three bytes in UTF-8 but is one UTF-16 unit, so the caret is at 3 and
  // not at 5.
  EXPECT_EQ(c->Selection(), (Utf16Range{3, 3}));
  EXPECT_EQ(c->TextForRange({2, 3}), "你");
  EXPECT_GE(f.changes, 2);
  Rect caret = c->BoundsForRange({3, 3});
  // Padding 4, two letters of 8 pixels, and 16 for the wide character.
  EXPECT_EQ(caret.x, 4 + 8 + 8 + 16);
  // A single-line field takes committed line breaks as spaces, as it does pasted ones.
  c->ReplaceText({3, 3}, "x\r\ny\rz\n");
  f.h.frame();
  // The CR LF pair gives one space, and the lone CR and the final LF one each, hence the space at
  // the end.
  EXPECT_EQ(f.value, "ab你x y z ");
}

TEST(TextField, PaintsPlaceholderCaretAndInvalidMark) {
  Field f("", {.placeholder = "Search", .invalid = true});
  const Theme th = DarkTheme();
  auto lines = f.h.painter.of(K::DrawLine);
  // A single line of text is drawn, the placeholder in the muted colour; once something is typed,
  // the value takes its place in the normal colour.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].color, th.textMuted);
  auto strokes = f.h.painter.of(K::StrokeRect);
  ASSERT_FALSE(strokes.empty());
  EXPECT_EQ(strokes.back().color, th.danger);
  // Other parts of the field may be filled rectangles too, so the caret is told apart by its width
  // of 1.5.
  auto caretShown = [&] {
    for (const auto& op : f.h.painter.of(K::FillRect))
      if (op.rect.w == 1.5f) return true;
    return false;
  };
  EXPECT_TRUE(caretShown());
  f.h.advance(std::chrono::milliseconds(500));
  EXPECT_EQ(f.h.frame(), FrameKind::PaintOnly);  // the blink repaints without a view pass
  EXPECT_FALSE(caretShown());
  // A second half period brings the caret back, so a full blink lasts one second.
  f.h.advance(std::chrono::milliseconds(500));
  f.h.frame();
  EXPECT_TRUE(caretShown());
  f.type("x");
  lines = f.h.painter.of(K::DrawLine);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].color, th.text);
}

TEST(TextField, FocusAndSelectAllOnRequestAndTheOwnersChanges) {
  Field f("some text");
  f.h.click({700, 500});  // elsewhere: no focus
  ASSERT_FALSE(f.h.focused("field"));
  f.opts.focus = f.opts.selectAll = true;
  f.h.window.services().redraw();
  f.h.frame();
  // Taken back after one pass, so the checks below see positions the field has kept and not a
  // repeated request.
  f.opts.focus = f.opts.selectAll = false;
  EXPECT_TRUE(f.h.focused("field"));
  EXPECT_EQ(f.sel(), (Utf16Range{0, 9}));
  f.value = "new";  // the owner's own change: positions stay inside it
  f.h.window.services().redraw();
  f.h.frame();
  // The caret at 9 is cut to the new length 3 while the anchor stays at 0, so all of the new text
  // is selected and the next character replaces it.
  EXPECT_EQ(f.sel(), (Utf16Range{0, 3}));
  f.type("!");
  EXPECT_EQ(f.value, "!");
}

}  // namespace
}  // namespace kestrava::kit
