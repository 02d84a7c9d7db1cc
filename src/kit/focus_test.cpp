// Keyboard focus: the Tab order, activating buttons by Enter and Space, and the drag
// threshold that tells a click from a drag.
#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <string>
#include <vector>

#include "kit/frame.h"
#include "kit/key_hold.h"
#include "kit/testing/harness.h"

namespace kestrava::kit {
namespace {

using testing::Harness;

// Which element has the focus after each Tab (or Shift+Tab, "-"), from the start focus.
struct OrderCase {
  const char* name;
  std::function<void(Frame&)> view;
  const char* start;  // a key to click first, or nullptr for no focus
  std::vector<std::string> steps;
  std::vector<std::string> want;
};

std::vector<OrderCase> orderCases() {
  auto nested = [](Frame& f) {
    f.column([&] {
      f.key("a").custom().size(20, 20).focusable();
      f.row([&] {
        f.key("b").button([] {}).size(20, 20);
        f.box([&] { f.key("c").custom().size(20, 20).focusable(); }).padding(2);
      });
      f.key("off").primaryButton("Off").disabled();
      f.box([&] { f.key("inOff").custom().size(20, 20).focusable(); }).disabled();
      f.key("e").plainButton("E");
      f.key("plain").box().size(20, 20);
    });
  };
  auto modal = [](Frame& f) {
    f.key("x").custom().size(20, 20).focusable();
    f.key("y").custom().size(20, 20).focusable();
    static bool open = true;
    open = true;
    f.modal(open, [&] {
      f.key("m1").button([] {}).size(20, 20);
      f.key("m2").custom().size(20, 20).focusable();
    });
  };
  return {
      {"tree order, skipping disabled ones, wrapping",
       nested,
       nullptr,
       {"+", "+", "+", "+", "+"},
       {"a", "b", "c", "e", "a"}},
      {"backwards from nothing starts at the end",
       nested,
       nullptr,
       {"-", "-", "-", "-"},
       {"e", "c", "b", "a"}},
      {"backwards wraps from the first", nested, "a", {"-", "+"}, {"e", "a"}},
      {"inside the top modal only", modal, nullptr, {"+", "+", "+", "-"}, {"m1", "m2", "m1", "m2"}},
  };
}

TEST(Focus, TabOrder) {
  for (const OrderCase& c : orderCases()) {
    Harness h(c.view);
    h.frame();
    if (c.start) h.click(h.center(c.start));
    std::vector<std::string> got;
    for (const std::string& s : c.steps) {
      h.key(Key::Tab, s == "-" ? ModShift : 0).frame();
      std::string who = "none";
      for (const char* k : {"a", "b", "c", "e", "off", "inOff", "plain", "x", "y", "m1", "m2"})
        if (h.focused(k)) who = k;
      got.push_back(who);
    }
    EXPECT_EQ(got, c.want) << c.name;
  }
}

TEST(Focus, ATabAnElementTakesDoesNotMoveTheFocus) {
  Harness h([](Frame& f) {
    f.key("ed").custom().size(20, 20).focusable().onInput([](const InputEvent& e) {
      auto* k = e.as<KeyDown>();
      return k && k->key == Key::Tab;  // indents instead
    });
    f.key("next").custom().size(20, 20).focusable();
  });
  h.frame();
  h.click(h.center("ed"));
  h.key(Key::Tab).frame();
  EXPECT_TRUE(h.focused("ed"));
}

TEST(Focus, EnterActivatesAtOnceSpaceOnRelease) {
  int clicks = 0, typed = 0;
  bool pressed = false, shortcutEnter = false;
  Harness h([&](Frame& f) {
    if (shortcutEnter) f.shortcut({0, Key::Enter});
    f.box([&] {
       auto b = f.key("b").button([&] { f.text("Go"); });
       if (b.clicked()) clicks++;
       pressed = b.pressed();
     }).onInput([&](const InputEvent& e) {
      if (e.as<TextInput>()) typed++;
      return false;
    });
  });
  h.frame();
  h.key(Key::Tab).frame();
  ASSERT_TRUE(h.focused("b"));
  h.key(Key::Enter).frame();
  EXPECT_EQ(clicks, 1);
  h.key(Key::Space, 0, " ").type(" ").frame();
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(pressed);
  h.keyUp(Key::Space).frame();
  EXPECT_EQ(clicks, 2);
  EXPECT_FALSE(pressed);
  EXPECT_EQ(typed, 1);  // an ancestor's handler sees the text before the button's default
  // A key someone took does not activate; a Space whose focus moved away neither.
  shortcutEnter = true;
  h.key(Key::Enter).frame();
  EXPECT_EQ(clicks, 2);
  h.key(Key::Space).frame();
  h.click({700, 500});
  h.keyUp(Key::Space).frame();
  EXPECT_EQ(clicks, 2);
}

TEST(Focus, ADisabledButtonIsNotActivated) {
  int clicks = 0;
  Harness h([&](Frame& f) {
    if (f.key("b").primaryButton("Go").disabled().clicked()) clicks++;
  });
  h.frame();
  h.click(h.center("b"));
  h.key(Key::Enter).frame();
  EXPECT_EQ(clicks, 0);
  EXPECT_FALSE(h.focused("b"));
}

TEST(DragThreshold, APressThatMovesFarIsADragNotAClick) {
  int clicks = 0;
  std::vector<bool> dragging;
  Point acc;
  Harness h([&](Frame& f) {
    auto b = f.key("b").button([] {}).size(100, 40);
    if (b.clicked()) clicks++;
    dragging.push_back(b.dragged(Axis::Horizontal, &acc));
  });
  h.frame();
  h.press({10, 10}).move({13, 12}).release({13, 12}).frame();  // within 4 px: a click
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(acc, (Point{}));
  h.press({10, 10}).move({13, 10}).frame();
  dragging.clear();
  h.window.services().redraw();
  h.frame();
  EXPECT_EQ(dragging, std::vector<bool>{false});
  h.move({16, 10}).frame();  // 6 px from the press: the drag starts with all of it
  EXPECT_EQ(acc, (Point{6, 0}));
  h.move({20, 10}).release({20, 10}).frame();
  EXPECT_EQ(acc, (Point{10, 0}));
  EXPECT_EQ(clicks, 1);
}


// A slide while pressed turns into a drag only for an element that takes drags; any
// other element clicks when the release is over it, wherever the pointer went.
TEST(DragThreshold, ASlideIsADragOnlyForAnElementThatTakesDrags) {
  struct Case {
    const char* name;
    std::vector<Point> moves;
    Point release;
    bool draggable;
    int clicks;
  };
  const Case cases[] = {
      {"3 px inside", {{13, 10}}, {13, 10}, false, 1},
      {"8 px inside", {{18, 10}}, {18, 10}, false, 1},
      {"40 px inside", {{30, 20}, {50, 10}}, {50, 10}, false, 1},
      {"out and back", {{60, 20}, {300, 300}, {12, 11}}, {12, 11}, false, 1},
      {"released outside", {{300, 300}}, {300, 300}, false, 0},
      {"draggable, 3 px", {{13, 10}}, {13, 10}, true, 1},
      {"draggable, 8 px", {{18, 10}}, {18, 10}, true, 0},
      {"draggable, 40 px", {{30, 20}, {50, 10}}, {50, 10}, true, 0},
      {"draggable, out and back", {{300, 300}, {12, 11}}, {12, 11}, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int clicks = 0;
    Point acc;
    Harness h([&](Frame& f) {
      auto b = f.key("b").button([] {}).size(100, 40);
      if (b.clicked()) clicks++;
      if (c.draggable) b.dragged(Axis::Horizontal, &acc);
    });
    h.frame();
    h.press({10, 10}).frame();
    for (Point m : c.moves) h.move(m).frame();
    h.release(c.release).frame();
    EXPECT_EQ(clicks, c.clicks);
    if (!c.draggable) {
      EXPECT_EQ(acc, (Point{}));
    }
  }
}

}  // namespace
}  // namespace kestrava::kit

namespace kestrava::kit {
namespace {

// What the last frame tells the shell's accelerator filter and its role items.
TEST(Focus, TheLastFrameSaysWhetherAModalOrATextFieldHasTheKeysAndWhichKeysWereLeft) {
  bool modal = false;
  std::string text;
  testing::Harness h([&](Frame& f) {
    f.key("field").textField(text).width(100).height(20);
    f.key("button").button([&] { f.text("Go"); });
    f.modal(modal, [&] { f.text("card"); });
  });
  h.frame();
  EXPECT_FALSE(h.window.modalOpen());
  EXPECT_FALSE(h.window.textFieldFocused());
  h.click(h.center("field"));
  EXPECT_TRUE(h.window.textFieldFocused());
  h.key(Key::A, ModCtrl).key(Key::F11).frame();  // the field selects all, F11 is left
  ASSERT_EQ(h.window.unconsumedKeys().size(), 1u);
  EXPECT_EQ(h.window.unconsumedKeys()[0].key, Key::F11);
  h.click(h.center("button"));
  EXPECT_FALSE(h.window.textFieldFocused());
  modal = true;
  h.window.services().redraw();
  h.frame();
  EXPECT_TRUE(h.window.modalOpen());
  h.key(Key::Escape).frame();  // the modal takes it
  EXPECT_TRUE(h.window.unconsumedKeys().empty());
  EXPECT_FALSE(modal);
  h.frame();
  EXPECT_FALSE(h.window.modalOpen());
}

}  // namespace
}  // namespace kestrava::kit

namespace kestrava::kit {
namespace {

// An element behind an open modal asking for the focus (the editor, a moment after another
// dialog closed) leaves the keys with the modal's field; once the modal is gone it gets them.
TEST(Focus, ARequestFromBehindAnOpenModalWaitsUntilItCloses) {
  bool open = false, ask = false, fieldAsks = false;
  std::string query;
  testing::Harness h([&](Frame& f) {
    auto ed = f.key("editor").custom().size(40, 20).focusable();
    if (ask) ed.requestFocus(), ask = false;
    f.modal(open, [&] {
      TextFieldOptions o;
      o.focus = std::exchange(fieldAsks, false);  // as it opens only
      f.key("query").textField(query, o).width(100);
    });
  });
  h.frame();
  open = fieldAsks = true;
  h.window.services().redraw();
  h.frame();
  ASSERT_TRUE(h.focused("query"));
  ask = true;
  h.window.services().redraw();
  h.frame();
  EXPECT_TRUE(h.focused("query"));
  h.type("beta").frame();
  EXPECT_EQ(query, "beta");
  h.key(Key::Escape).frame();
  ASSERT_FALSE(open);
  ask = true;
  h.window.services().redraw();
  h.frame();
  EXPECT_TRUE(h.focused("editor"));
}

}  // namespace
}  // namespace kestrava::kit

namespace kestrava::kit {
namespace {

// A pop-up of the caller's own that a right click opens: while it is open it takes every
// key, so the editor under it sees none; Escape closes it and the keyboard goes back to the
// editor, whatever the press did to the focus.
TEST(Focus, APopUpHoldingTheKeysGivesThemBackWhereThePressFoundThem) {
  struct Case {
    const char* name;
    std::function<Element(Frame&)> opener;
  };
  const Case cases[] = {
      {"a button, which the press focuses",
       [](Frame& f) { return f.key("opener").button([] {}).size(20, 20); }},
      {"a box that keeps the focus",
       [](Frame& f) { return f.key("opener").box().size(20, 20).keepFocusOnClick(); }},
      {"a plain box, where the press leaves no focus",
       [](Frame& f) { return f.key("opener").box().size(20, 20); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool open = false;
    FocusMark mark;
    std::string seen;
    Harness h([&](Frame& f) {
      if (open)
        for (const KeyDown& k : TakeKeys(f))
          if (k.key == Key::Escape) open = false, RestoreFocus(f, mark);
      f.key("editor").custom().size(40, 20).focusable().onInput([&](const InputEvent& ev) {
        if (auto* t = ev.as<TextInput>()) seen += t->text;
        if (auto* k = ev.as<KeyDown>(); k && k->key == Key::Down) seen += "↓";
        return ev.isKeyboard();
      });
      if (c.opener(f).rightClicked()) open = true, mark = FocusBeforePress(f);
    });
    h.frame();
    h.click(h.center("editor"));
    ASSERT_TRUE(h.focused("editor"));
    h.click(h.center("opener"), SecondaryButton);
    ASSERT_TRUE(open);
    h.type("ab").key(Key::Down).frame();
    EXPECT_EQ(seen, "");
    h.key(Key::Escape).frame();
    EXPECT_FALSE(open);
    EXPECT_TRUE(h.focused("editor"));
    h.type("c").frame();
    EXPECT_EQ(seen, "c");
  }
}

}  // namespace
}  // namespace kestrava::kit
