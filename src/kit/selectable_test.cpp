// Selectable text: selected by the pointer and keys, copied, never edited.
#include <gtest/gtest.h>

#include <string>

#include "kit/frame.h"
#include "kit/testing/fake_clipboard.h"
#include "kit/testing/harness.h"

namespace kestrava::kit {
namespace {

using testing::Harness;
using K = testing::PaintOp::Kind;

// "hello world" at the top left; the fake shaper's characters are 8 px wide.
struct Selectable : ::testing::Test {
  testing::FakeClipboard board;
  int bubbled = 0;  // keys the text let through to its parent
  Harness h{[this](Frame& f) {
    f.column([&] {
       f.key("text").text("hello world").selectable();
       f.key("button").plainButton("OK");
     }).onInput([this](const InputEvent& e) {
      if (e.isKeyboard()) bubbled++;
      return false;
    });
  }};

  void SetUp() override { h.frame(); }
  Point at(int column) const { return {8.f * float(column) + 1, h.center("text").y}; }
  int selectionRects() const {
    int n = 0;
    for (const auto& op : h.painter.of(K::FillRect)) n += op.color == DarkTheme().selection;
    return n;
  }
};

TEST_F(Selectable, PointerGesturesSelectAndKeysCopy) {
  struct Case {
    const char* name;
    int clicks;
    int from, to;  // columns pressed and released at
    std::string copied;
  } cases[] = {
      {"drag", 1, 1, 4, "ell"},
      {"double click", 2, 7, 7, "world"},
      {"triple click", 3, 2, 2, "hello world"},
  };
  for (const Case& c : cases) {
    board.text.clear();
    h.press(at(c.from), PrimaryButton, c.clicks).frame();
    h.move(at(c.to)).frame();
    h.release(at(c.to)).frame();
    EXPECT_TRUE(h.focused("text")) << c.name;
    h.key(Key::C, PrimaryModifier()).frame();
    EXPECT_EQ(board.text, c.copied) << c.name;
    EXPECT_EQ(selectionRects(), 1) << c.name;
  }
  h.key(Key::Home).key(Key::End, ModShift).edit("copy").frame();
  EXPECT_EQ(board.text, "hello world");
}

TEST_F(Selectable, EditsPassThroughAndChangeNothing) {
  h.click(at(0));
  h.key(Key::A, PrimaryModifier()).frame();
  int before = bubbled;
  h.key(Key::Backspace).type("x").key(Key::V, PrimaryModifier()).edit("cut").frame();
  EXPECT_EQ(bubbled - before, 4);  // none of them is the text's
  board.text.clear();
  h.edit("copy").frame();
  EXPECT_EQ(board.text, "hello world");  // still all there, still selected
}

TEST_F(Selectable, NotInTheTabOrderAndItsSelectionHidesWithTheFocus) {
  h.key(Key::Tab).frame();
  EXPECT_TRUE(h.focused("button"));
  h.press(at(0), PrimaryButton, 3).release(at(0)).frame();
  EXPECT_EQ(selectionRects(), 1);
  h.click(h.center("button"));
  EXPECT_EQ(selectionRects(), 0);
}

}  // namespace
}  // namespace kestrava::kit
