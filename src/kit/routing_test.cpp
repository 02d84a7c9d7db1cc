// Input routing: pointer targets, bubbling of keys, shields, focus and the queries.
#include <gtest/gtest.h>

#include "kit/frame.h"
#include "kit/testing/harness.h"
#include "kit/text_input.h"

namespace kestrava::kit {
namespace {

using testing::Harness;

// Drives small element trees through whole frames and checks what input did to them. A test builds
// its tree in a lambda given to a Harness, runs one frame so that there is a layout to hit, queues
// input and runs another frame, then looks at logged lines, focus, scroll offsets or query
// results. State that the lambda changes or reads lives outside it, and a redraw is requested
// where no input would bring about the next build. Handlers made by Log keep a pointer to it, so
// the Log must outlive the frames that call them.
struct Log {
  std::vector<std::string> lines;
  InputHandler handler(std::string who, bool consume) {
    return [this, who, consume](const InputEvent& ev) {
      if (ev.as<PointerDown>())
        lines.push_back(who + " down");
      else if (ev.as<Wheel>())
        lines.push_back(who + " wheel");
      else if (auto* k = ev.as<KeyDown>())
        lines.push_back(who + " key " + std::to_string(int(k->key)));
      else if (ev.as<TextInput>())
        lines.push_back(who + " text");
      else if (ev.as<EditAction>())
        lines.push_back(who + " edit");
      return consume;
    };
  }
};

// The parent's handler would consume what it is offered, yet it logs nothing, because a pointer
// event goes to the front of its chain alone. The child declines the wheel, which leaves it for
// the scroll container.
TEST(Routing, PointerGoesToTheInnermostHandlerOnlyButWheelStillScrolls) {
  Log log;
  ScrollState st;
  Harness h([&](Frame& f) {
    f.key("s")
        .scroll(Axis::Vertical, st,
                [&] {
                  f.box([&] { f.key("child").custom().size(100, 50).onInput(log.handler("child", false)); })
                      .height(1000)
                      .onInput(log.handler("parent", true));
                })
        .height(200);
  });
  h.frame();
  h.press(h.center("child")).frame();
  h.wheel(h.center("child"), 0, 30).frame();
  EXPECT_EQ(log.lines, (std::vector<std::string>{"child down", "child wheel"}));
  EXPECT_EQ(st.offset.y, 30);
  // Content of 1000 in a viewport of 200 leaves 800 to scroll.
  EXPECT_EQ(st.max.y, 800);
  // The kept offset moves the content.
  EXPECT_EQ(h.rect("child")->y, -30);
}

// The handler is asked before the container's own scrolling and consumes the wheel, so the offset
// stays 0 although there are 800 to scroll.
TEST(Routing, AHandlerThatTakesTheWheelKeepsTheScrollContainerStill) {
  ScrollState st;
  Harness h([&](Frame& f) {
    f.scroll(Axis::Vertical, st, [&] {
       f.key("child").custom().size(100, 1000).onInput(
           [](const InputEvent& e) { return e.as<Wheel>() != nullptr; });
     }).height(200);
  });
  h.frame();
  h.wheel(h.center("child"), 0, 30).frame();
  EXPECT_EQ(st.offset.y, 0);
}

// The inner container has 150 of content in 100, so it can move by 50. A wheel that still changes
// its offset is consumed there, even if part of the delta is cut off; one that changes nothing
// passes on whole.
TEST(Routing, AScrollContainerThatCannotMoveLeavesTheWheelToTheEnclosingOne) {
  ScrollState outer, inner;
  Harness h([&](Frame& f) {
    f.scroll(Axis::Vertical, outer, [&] {
       f.key("inner").scroll(Axis::Vertical, inner, [&] { f.box().height(150); }).height(100);
       f.box().height(900);
     }).height(200);
  });
  h.frame();
  h.wheel(h.center("inner"), 0, 30).frame();  // the inner one moves first
  EXPECT_EQ(inner.offset.y, 30);
  EXPECT_EQ(outer.offset.y, 0);
  h.wheel(h.center("inner"), 0, 40).frame();  // to its end: 50, and it still takes it
  EXPECT_EQ(inner.offset.y, 50);
  EXPECT_EQ(outer.offset.y, 0);
  h.wheel(h.center("inner"), 0, 30).frame();  // at its end: the outer one moves
  EXPECT_EQ(inner.offset.y, 50);
  EXPECT_EQ(outer.offset.y, 30);
  // With the outer offset at 30, the inner container covers y from -30 to 70, so a point at 150
  // lies below it. The outer offset goes from 30 back to 0.
  h.wheel({10, 150}, 0, -30).frame();  // over the outer one's own content
  EXPECT_EQ(outer.offset.y, 0);
}

// The range is 300 - 200 = 100, so a wheel of 500 stops at 100 and one of -1000 stops at 0.
TEST(Routing, WheelScrollsAreClampedToTheContent) {
  ScrollState st;
  Harness h([&](Frame& f) {
    f.key("s").scroll(Axis::Vertical, st, [&] { f.box().height(300); }).height(200).scrollbars(true);
  });
  h.frame();
  h.wheel({10, 10}, 0, 500).frame();
  EXPECT_EQ(st.offset.y, 100);
  h.wheel({10, 10}, 0, -1000).frame();
  EXPECT_EQ(st.offset.y, 0);
  auto bars = h.painter.of(testing::PaintOp::Kind::Scrollbar);
  ASSERT_EQ(bars.size(), 1u);
  EXPECT_EQ(bars[0].scrollbar.axis, Axis::Vertical);
  // The thumb takes the same share of the track as the viewport does of the content: 200 * 200 /
  // 300, about 133.3.
  EXPECT_NEAR(bars[0].scrollbar.thumb.h, 200 * 200 / 300.f, 0.01);
}

// A viewport of 200 over content of 400 gives a thumb of 100 with 100 of travel, so one step of
// the thumb scrolls two. Moving the pointer from 50 to 100 puts the thumb's top at 50 and the
// offset at 100.
TEST(Routing, DraggingTheThumbScrolls) {
  ScrollState st;
  int clicks = 0;
  Harness h(
      [&](Frame& f) {
        f.scroll(Axis::Vertical, st,
                 [&] {
                   if (f.key("b").button([] {}).height(400).clicked()) clicks++;
                 })
            .height(200)
            .scrollbars(true);
      },
      {400, 300});
  h.frame();
  h.press({395, 50}).frame();  // on the thumb, 50 below its top
  h.move({395, 100}).frame();
  EXPECT_EQ(st.offset.y, 100);
  // Far past the end of the track the offset stops at its maximum, 400 - 200 = 200. The release
  // does not click, since the press belonged to the container and its thumb.
  h.move({395, 500}).release({395, 500}).frame();
  EXPECT_EQ(st.offset.y, 200);
  EXPECT_EQ(clicks, 0);                           // the content under the track saw nothing
  // The thumb now covers 100 to 200, so 20 lies beside it and the grab is half its length, 50. Its
  // top would be at -30, which is held at 0.
  h.press({395, 20}).release({395, 20}).frame();  // beside the thumb: it jumps there
  EXPECT_EQ(st.offset.y, 0);
}

// The leaf declines everything, so the middle box is offered the same three events and consumes
// them; the outer box is left with nothing to log.
TEST(Routing, KeysBubbleFromTheFocusedElement) {
  Log log;
  Harness h([&](Frame& f) {
    f.box([&] {
       f.box([&] {
          f.key("leaf").custom().size(50, 50).focusable().onInput(log.handler("leaf", false));
        }).onInput(log.handler("middle", true));
     }).onInput(log.handler("outer", true));
  });
  h.frame();
  h.click(h.center("leaf"));
  ASSERT_TRUE(h.focused("leaf"));
  // The click that gave the focus also logged a press on the leaf, which is not part of what is
  // compared.
  log.lines.clear();
  // (A text that is not the key's own: a consumed key drops only the text it typed.)
  h.key(Key::A, 0, "a").type("b").edit("copy").frame();
  // Each element sees the events in order; the leaf is offered all of them first.
  EXPECT_EQ(log.lines, (std::vector<std::string>{"leaf key 50", "leaf text", "leaf edit", "middle key 50",
                                                 "middle text", "middle edit"}));
}

// What a key-down followed by a text input reaches, by who takes the key. The text a
// key typed goes with it: a bound key must not also insert its text.
TEST(Routing, TheTextOfAConsumedKeyIsDropped) {
  // want lists the lines in the order the handlers are called: the leaf is offered both events
  // before the outer box sees either. So when the ancestor takes the key, the leaf has already
  // seen the text, and the outer box alone misses it.
  struct Case {
    const char* name;
    std::string keyText, typed;
    bool leafTakesKey, outerTakesKey, windowShortcut;
    std::vector<std::string> want;
  };
  const std::string a = "leaf key " + std::to_string(int(Key::A));
  const std::string o = "outer key " + std::to_string(int(Key::A));
  const Case cases[] = {
      {"nobody takes the key", "a", "a", false, false, false, {a, "leaf text", o, "outer text"}},
      {"the focused element takes it", "a", "a", true, false, false, {a}},
      {"an ancestor takes it", "a", "a", false, true, false, {a, "leaf text", o}},
      {"a window shortcut takes it", "a", "a", false, false, true, {}},
      {"another text is not the key's", "a", "b", true, false, false, {a, "leaf text", "outer text"}},
      {"a key without text types nothing", "", "a", true, false, false, {a, "leaf text", "outer text"}},
  };
  for (const Case& c : cases) {
    Log log;
    // The handlers consume keys as the case says, texts never.
    Harness h([&](Frame& f) {
      // Asked before the elements are built, so the shortcut takes the key ahead of the leaf's
      // handler, and the text goes with it.
      if (c.windowShortcut) f.shortcut({0, Key::A});
      f.box([&] {
         f.key("leaf").custom().size(50, 50).focusable().onInput([&](const InputEvent& e) {
           log.handler("leaf", false)(e);
           return e.as<KeyDown>() && c.leafTakesKey;
         });
       }).onInput([&](const InputEvent& e) {
        log.handler("outer", false)(e);
        return e.as<KeyDown>() && c.outerTakesKey;
      });
    });
    h.frame();
    h.click(h.center("leaf"));
    log.lines.clear();
    h.key(Key::A, 0, c.keyText).type(c.typed).frame();
    EXPECT_EQ(log.lines, c.want) << c.name;
  }
}

// Press, release and the letting go of Ctrl fall into one batch. The press and release set both
// kinds of modifiers, while the later change clears only those held now.
TEST(Routing, AClickKeepsItsModifiersWhenTheirReleaseCameInTheSameFrame) {
  bool clicked = false;
  Mods held = 0, atClick = 0;
  Harness h([&](Frame& f) {
    if (f.key("leaf").button([] {}).size(50, 50).clicked())
      clicked = true, held = f.modifiers(), atClick = f.clickModifiers();
  });
  h.frame();
  const Point p = h.center("leaf");
  h.press(p, PrimaryButton, 1, ModCtrl).release(p, PrimaryButton, ModCtrl).modifiers(0).frame();
  EXPECT_TRUE(clicked);
  EXPECT_EQ(atClick, ModCtrl);
  EXPECT_EQ(held, 0);
}

// A key-down sets the modifiers from its own field, here even with Key::None. A change of
// modifiers alone must still cause a full frame, or the build would go on showing the old ones.
TEST(Routing, AModifierReleaseUpdatesTheModifiersHeldNow) {
  Log log;
  Mods seen = 0;
  Harness h([&](Frame& f) {
    seen = f.modifiers();
    f.key("leaf").custom().size(50, 50).focusable().onInput(log.handler("leaf", false));
  });
  h.frame();
  h.click(h.center("leaf"));
  h.key(Key::None, ModCtrl | ModShift).frame();
  EXPECT_EQ(seen, ModCtrl | ModShift);
  log.lines.clear();
  EXPECT_EQ(h.modifiers(ModCtrl).frame(), FrameKind::Full);
  EXPECT_EQ(seen, ModCtrl);
  EXPECT_TRUE(log.lines.empty());  // raw handlers do not see it
  h.modifiers(0).frame();
  EXPECT_EQ(seen, 0);
}

// With no focus the key's chain is empty, so the element's handler is not asked, although it would
// consume the key. The shortcut query still finds it.
TEST(Routing, KeysWithoutFocusReachOnlyWindowShortcuts) {
  Log log;
  int saved = 0;
  Harness h([&](Frame& f) {
    f.custom().size(50, 50).onInput(log.handler("el", true));
    if (f.shortcut({PrimaryModifier(), Key::S})) saved++;
  });
  h.frame();
  h.key(Key::S, PrimaryModifier()).frame();
  EXPECT_EQ(saved, 1);
  EXPECT_TRUE(log.lines.empty());
}

// The editor is built before the shortcut is asked for, so its handler has consumed the key by
// then and the query finds nothing left.
TEST(Routing, AConsumedKeyIsNoShortcut) {
  int hits = 0;
  Harness h([&](Frame& f) {
    f.key("ed").custom().size(50, 50).focusable().onInput(
        [](const InputEvent& e) { return e.as<KeyDown>() != nullptr; });
    if (f.shortcut({0, Key::F3})) hits++;
  });
  h.frame();
  h.click(h.center("ed"));
  h.key(Key::F3).frame();
  EXPECT_EQ(hits, 0);
}

// The panel's shortcut counts while the panel is on the focus chain. That holds with the focus in
// its field, but not with no focus or with the focus in the sibling, so the count goes 0, 1, 1.
TEST(Routing, ElementShortcutsNeedTheFocusWithin) {
  int hits = 0;
  Harness h([&](Frame& f) {
    auto panel = f.key("panel").box([&] { f.key("field").custom().size(50, 20).focusable(); }).padding(5);
    if (panel.shortcut({ModCtrl, Key::N})) hits++;
    f.key("elsewhere").custom().size(50, 20).focusable();
  });
  h.frame();
  h.key(Key::N, ModCtrl).frame();
  EXPECT_EQ(hits, 0);
  h.click(h.center("field"));
  h.key(Key::N, ModCtrl).frame();
  EXPECT_EQ(hits, 1);
  h.click(h.center("elsewhere"));
  h.key(Key::N, ModCtrl).frame();
  EXPECT_EQ(hits, 1);
}

// The bar's handler declines the press, yet the editor behind it does not get it: hit testing
// stops at the first child hit, so the editor is not on the path at all.
TEST(Routing, AnInputShieldBlocksWhatLiesBehind) {
  Log log;
  int clicks = 0;
  Harness h([&](Frame& f) {
    f.box([&] {
       f.key("editor").custom().size(200, 200).onInput(log.handler("editor", true));
       f.key("bar")
           .box([&] {
             if (f.key("btn").button([] {}).size(20, 20).clicked()) clicks++;
           })
           .absolute({.top = 0, .right = 0})
           .size(100, 40)
           .inputShield()
           .onInput(log.handler("bar", false));
     }).size(200, 200);
  });
  h.frame();
  Rect bar = *h.rect("bar");
  h.click({bar.x + 80, bar.y + 30});  // on the bar, beside its button
  EXPECT_EQ(log.lines, std::vector<std::string>{"bar down"});
  // The button is now the target, so the press does not add a second line for the bar.
  h.click(h.center("btn"));  // the bar's own controls still work
  EXPECT_EQ(clicks, 1);
  h.click({10, 150});
  EXPECT_EQ(log.lines.back(), "editor down");
}

// The second box is built later and covers the whole button, so it would win the hit test if it
// were not pass-through.
TEST(Routing, PassThroughElementsAreNotHit) {
  int clicks = 0;
  Harness h([&](Frame& f) {
    f.box([&] {
      if (f.key("b").button([] {}).size(100, 100).clicked()) clicks++;
      f.box().absolute({.left = 0, .top = 0, .width = 100, .height = 100}).passThrough();
    });
  });
  h.frame();
  h.click({50, 50});
  EXPECT_EQ(clicks, 1);
}

// The margin puts the element at (20, 10), vertical value first, so a press at (25, 15) arrives as
// (5, 5).
TEST(Routing, RawHandlersGetElementCoordinates) {
  Point got;
  Harness h([&](Frame& f) {
    f.custom().size(100, 100).margin(10, 20).onInput([&](const InputEvent& e) {
      if (auto* d = e.as<PointerDown>()) got = d->pos;
      return true;
    });
  });
  h.frame();
  h.press({25, 15}).frame();
  EXPECT_EQ(got, (Point{5, 5}));
}

// The move ends well outside the 100 by 100 element and is still delivered to it, because a held
// press decides the target. Handlers must therefore expect positions beyond their own size.
TEST(Routing, PointerMovesFollowThePressedElement) {
  std::vector<Point> moves;
  Harness h([&](Frame& f) {
    f.custom().size(100, 100).onInput([&](const InputEvent& e) {
      if (auto* m = e.as<PointerMove>()) moves.push_back(m->pos);
      return true;
    });
  });
  h.frame();
  h.press({50, 50}).move({300, 200}).frame();
  EXPECT_EQ(moves, std::vector<Point>{(Point{300, 200})});
}

// Three outcomes of a press: a focusable element takes the focus, one inside a keepFocusOnClick
// box leaves it where it was, and a plain one clears it to 0.
TEST(Focus, PressFocusesKeepFocusOnClickKeepsIt) {
  Harness h([&](Frame& f) {
    f.key("ed").custom().size(100, 50).focusable();
    f.key("list").box([&] { f.key("row").button([] {}).size(50, 20); }).keepFocusOnClick();
    f.key("plain").box().size(100, 50);
  });
  h.frame();
  h.click(h.center("ed"));
  EXPECT_TRUE(h.focused("ed"));
  h.click(h.center("row"));
  EXPECT_TRUE(h.focused("ed"));
  h.click(h.center("plain"));
  EXPECT_EQ(h.window.focus(), 0u);
}

// Changing ask is no input, so a redraw is requested for the build to see it. The frame that asks
// for the focus already ends with both queries answering true.
TEST(Focus, RequestFocusAndFocusWithin) {
  bool ask = false, within = false, inner = false;
  Harness h([&](Frame& f) {
    auto outer = f.key("outer").box([&] {
      auto e = f.key("in").custom().size(10, 10).focusable();
      if (ask) e.requestFocus();
      inner = e.focused();
    });
    within = outer.focusWithin();
  });
  h.frame();
  EXPECT_FALSE(within);
  ask = true;
  h.window.services().redraw();
  h.frame();
  EXPECT_TRUE(inner);
  EXPECT_TRUE(within);
  EXPECT_TRUE(h.focused("in"));
}

// The element is left out of the next build, and its id must not stay behind as the focus.
TEST(Focus, FocusIsDroppedWithItsElement) {
  bool show = true;
  Harness h([&](Frame& f) {
    if (show) f.key("ed").custom().size(10, 10).focusable();
  });
  h.frame();
  h.click(h.center("ed"));
  ASSERT_TRUE(h.focused("ed"));
  show = false;
  h.window.services().redraw();
  h.frame();
  EXPECT_EQ(h.window.focus(), 0u);
}

// The client is compared by address, so its methods return bare defaults. It is offered while its
// element has the focus and the window is active; making the window inactive withdraws it. It is
// declared before the Harness and so outlives it.
TEST(Focus, TheFocusedElementsTextInputClientIsOffered) {
  struct Client : TextInputClient {
    std::string TextForRange(Utf16Range) override { return ""; }
    Utf16Range Selection() override { return {}; }
    Utf16Range MarkedRange() override { return {-1, -1}; }
    void ReplaceText(Utf16Range, const std::string&) override {}
    void SetMarkedText(const std::string&, Utf16Range, Utf16Range) override {}
    void UnmarkText() override {}
    Rect BoundsForRange(Utf16Range) override { return {}; }
    int IndexForPoint(Point) override { return 0; }
  } client;
  Harness h([&](Frame& f) { f.key("ed").custom().size(10, 10).focusable().textInput(&client); });
  h.frame();
  EXPECT_EQ(h.window.textInputClient(), nullptr);
  h.click(h.center("ed"));
  EXPECT_EQ(h.window.textInputClient(), &client);
  h.window.setActive(false);
  EXPECT_EQ(h.window.textInputClient(), nullptr);
}

// Hover and pressed are states read while building, so an extra frame follows the input before
// they are checked. Right and double clicks are counted as events: one secondary press and one
// primary press with a click count of 2.
TEST(Queries, HoverPressRightAndDoubleClick) {
  bool hovered = false, pressed = false;
  int right = 0, dbl = 0;
  Harness h([&](Frame& f) {
    auto b = f.key("b").button([] {}).size(50, 50);
    hovered = b.hovered();
    pressed = b.pressed();
    if (b.rightClicked()) right++;
    if (b.doubleClicked()) dbl++;
  });
  h.frame();
  h.move({10, 10}).frame();
  h.frame();
  EXPECT_TRUE(hovered);
  h.press({10, 10}).frame();
  h.window.services().redraw();
  h.frame();
  EXPECT_TRUE(pressed);
  h.release({10, 10}).frame();
  h.window.services().redraw();
  h.frame();
  EXPECT_FALSE(pressed);
  h.click({10, 10}, SecondaryButton);
  h.click({10, 10}, PrimaryButton, 2);
  EXPECT_EQ(right, 1);
  EXPECT_EQ(dbl, 1);
  h.move({300, 300}).frame();
  h.window.services().redraw();
  h.frame();
  EXPECT_FALSE(hovered);
}

// The shield covers the top left 50 by 50 of a 100 by 100 button, so (10, 10) hits the overlay and
// (80, 80) misses it. There the bare overlay layer must not count as a hit, or the button could
// not be hovered.
TEST(Queries, HoverIsBlockedByAnOverlayInFront) {
  bool hovered = false;
  Harness h([&](Frame& f) {
    hovered = f.key("b").button([] {}).size(100, 100).hovered();
    f.overlay([&] { f.box().absolute({.left = 0, .top = 0, .width = 50, .height = 50}).inputShield(); });
  });
  h.frame();
  h.move({10, 10}).frame();
  h.window.services().redraw();
  h.frame();
  EXPECT_FALSE(hovered);
  EXPECT_FALSE(h.hovered("b"));
  h.move({80, 80}).frame();
  h.window.services().redraw();
  h.frame();
  EXPECT_TRUE(hovered);
  EXPECT_TRUE(h.hovered("b"));
}

// The two boxes do not overlap, so a press in the middle of one is outside the other. The click on
// the menu itself must leave the count at 0.
TEST(Queries, PressedOutside) {
  int outside = 0;
  Harness h([&](Frame& f) {
    if (f.key("menu").box().size(50, 50).pressedOutside()) outside++;
    f.key("rest").box().size(50, 50);
  });
  h.frame();
  h.click(h.center("menu"));
  EXPECT_EQ(outside, 0);
  h.click(h.center("rest"));
  EXPECT_EQ(outside, 1);
}

// The click lands in the middle of the button, so a count of 0 is due to disabled() and not to a
// miss.
TEST(Queries, DisabledButtonsReportNoClicks) {
  int clicks = 0;
  Harness h([&](Frame& f) {
    if (f.key("b").primaryButton("Save").disabled().clicked()) clicks++;
  });
  h.frame();
  h.click(h.center("b"));
  EXPECT_EQ(clicks, 0);
}

// The inner box sets no cursor, so the one of the box around it applies.
TEST(Queries, CursorShapeOfTheHoveredElement) {
  Harness h([&](Frame& f) {
    f.box([&] { f.key("t").box().size(50, 50); }).cursor(CursorShape::TextBeam);
    f.key("s").box().size(50, 6).cursor(CursorShape::ResizeUpDown);
  });
  h.frame();
  h.move(h.center("t")).frame();
  EXPECT_EQ(h.window.cursor(), CursorShape::TextBeam);
  h.move(h.center("s")).frame();
  EXPECT_EQ(h.window.cursor(), CursorShape::ResizeUpDown);
}

// Both boxes have a menu and both are on the path. The inner one consumes the press, which keeps
// the outer one from opening too.
TEST(ContextMenu, ASecondaryPressGoesToTheNearestBuilder) {
  bool consume = false;
  Harness h([&](Frame& f) {
    f.key("outer")
        .box([&] {
          f.key("inner")
              .box([&] {
                f.key("leaf").custom().size(50, 50).onInput([&](const InputEvent&) { return consume; });
              })
              .contextMenu([](MenuBuilder&) {});
        })
        .contextMenu([](MenuBuilder&) {});
  });
  h.frame();
  h.press(h.center("leaf"), SecondaryButton).frame();
  EXPECT_EQ(h.window.contextMenuRequest(), h.window.idOfKey("inner"));
  // A handler that consumes the press comes before the menus, so no request is made, and the one
  // from the earlier press must not linger.
  consume = true;
  h.release(h.center("leaf"), SecondaryButton).press(h.center("leaf"), SecondaryButton).frame();
  EXPECT_FALSE(h.window.contextMenuRequest());
}

// The container moves just far enough. Row 30 spans 600 to 620, so its bottom meets the viewport's
// at 620 - 100 = 520. Row 2 then lies above the view, and its top, 2 * 20 = 40, becomes the
// offset.
TEST(ScrollIntoView, BringsARowIntoTheViewport) {
  int reveal = -1;
  ScrollState st;
  Harness h([&](Frame& f) {
    f.scroll(Axis::Vertical, st, [&] {
       for (int i = 0; i < 50; i++) {
         auto row = f.key(int64_t(i)).box().height(20);
         if (i == reveal) row.scrollIntoView();
       }
     }).height(100);
  });
  h.frame();
  reveal = 30;
  h.window.services().redraw();
  h.frame();
  EXPECT_EQ(st.offset.y, 31 * 20 - 100);
  reveal = 2;
  h.window.services().redraw();
  h.frame();
  EXPECT_EQ(st.offset.y, 40);
}

}  // namespace
}  // namespace kestrava::kit
