// The overlay layer: anchored pop-ups and modal overlays.
#include <gtest/gtest.h>

#include "kit/frame.h"
#include "kit/testing/harness.h"

namespace kestrava::kit {
namespace {

using testing::Harness;

// Builds small views in a test window and checks where pop-ups land and which element receives
// clicks, keys and the wheel. Each view is a lambda that the Harness runs again as frames pass,
// and its state lives in the test's locals, captured by reference. Each test runs a first frame
// before it reads rects or sends input. When a test changes a local that should alter the view, it
// asks for a redraw and runs a frame. The placement tests go through tables, with a new Harness
// for each case.
struct PopupCase {
  const char* name;
  Rect anchor;
  Corner anchorCorner, popupCorner;
  Point wantTopLeft;
};

TEST(Popup, CornerMeetsCornerAndStaysInsideTheWindow) {
  const float W = 100, H = 60;  // pop-up size, in an 800 x 600 window
  // The wanted point follows from the corners: below the word, the anchor's bottom-left is (100,
  // 100 + 16), and there the pop-up's top-left goes. Near an edge it is corrected: 780 + 100
  // passes 800, so x becomes 700; 590 + 60 passes 600, so the pop-up goes above, at 580 - 60 =
  // 520.
  const PopupCase cases[] = {
      {"list below the word", {100, 100, 1, 16}, Corner::BottomLeft, Corner::TopLeft, {100, 116}},
      {"card above the text", {100, 100, 1, 16}, Corner::TopLeft, Corner::BottomLeft, {100, 40}},
      {"to the right", {100, 100, 50, 20}, Corner::TopRight, Corner::TopLeft, {150, 100}},
      {"right-aligned below", {300, 100, 50, 20}, Corner::BottomRight, Corner::TopRight, {250, 120}},
      {"pushed in from the right edge", {780, 100, 10, 10}, Corner::BottomLeft, Corner::TopLeft, {700, 110}},
      {"flipped above at the bottom", {100, 580, 10, 10}, Corner::BottomLeft, Corner::TopLeft, {100, 520}},
      {"flipped below at the top", {100, 20, 10, 10}, Corner::TopLeft, Corner::BottomLeft, {100, 30}},
      {"pushed in from the left", {-50, 100, 10, 10}, Corner::TopLeft, Corner::TopLeft, {0, 100}},
  };
  for (const PopupCase& c : cases) {
    Harness h([&](Frame& f) {
      auto anchor = f.key("anchor").box().absolute(
          {.left = c.anchor.x, .top = c.anchor.y, .width = c.anchor.w, .height = c.anchor.h});
      f.key("pop").popup(anchor, c.anchorCorner, c.popupCorner, [&] { f.box().size(W, H); });
    });
    h.frame();
    auto r = h.rect("pop");
    // An assertion that ends the test, because r is dereferenced below; the remaining cases are
    // then not run.
    ASSERT_TRUE(r) << c.name;
    EXPECT_EQ((Point{r->x, r->y}), c.wantTopLeft) << c.name << ": at " << r->x << ", " << r->y;
    EXPECT_EQ(r->w, W);
    EXPECT_EQ(r->h, H);
  }
}

TEST(Popup, PaintsAndTakesInputOverTheWindow) {
  int under = 0, row = 0;
  Harness h([&](Frame& f) {
    auto a = f.key("a").button([] {}).size(200, 200);
    if (a.clicked()) under++;
    // Laid over the button's own top-left corner, so the 50 x 20 row and the 200 x 200 button
    // overlap.
    f.popup(a, Corner::TopLeft, Corner::TopLeft, [&] {
      if (f.key("row").button([] {}).size(50, 20).clicked()) row++;
    });
  });
  h.frame();
  h.click(h.center("row"));
  EXPECT_EQ(row, 1);
  EXPECT_EQ(under, 0);
  // Outside the pop-up but still on the button: a plain pop-up has no backdrop, so the click gets
  // through.
  h.click({150, 150});
  EXPECT_EQ(under, 1);
}

TEST(Modal, ClosesOnABackdropClickAndOnEscapeButNotOnAClickInside) {
  bool open = true;
  int closes = 0;
  Harness h([&](Frame& f) {
    // modal() clears open itself. Comparing the value before and after the call counts the
    // closings, and shows that each is reported in a single pass.
    bool was = open;
    f.modal(open, [&] { f.key("body").box().size(200, 100); });
    if (was && !open) closes++;
  });
  h.frame();
  Rect body = *h.rect("body");
  EXPECT_EQ(body.x + body.w / 2, 400);  // centred in the window
  h.click(h.center("body"));
  EXPECT_TRUE(open);
  // The body spans x from 300 to 500, so this point is on the backdrop.
  h.click({10, 10});
  EXPECT_FALSE(open);
  EXPECT_EQ(closes, 1);
  open = true;
  h.window.services().redraw();
  h.frame();
  h.key(Key::Escape).frame();
  EXPECT_FALSE(open);
  EXPECT_EQ(closes, 2);
}

TEST(Modal, AnEscapeTakenInsideDoesNotClose) {
  bool open = true;
  Harness h([&](Frame& f) {
    f.modal(open, [&] {
      // The field holds the focus and returns true for Escape, which takes the key before the
      // modal can act on it.
      f.key("field").custom().size(100, 20).focusable().requestFocus().onInput([](const InputEvent& e) {
        auto* k = e.as<KeyDown>();
        return k && k->key == Key::Escape;
      });
    });
  });
  h.frame();
  h.key(Key::Escape).frame();
  EXPECT_TRUE(open);
}

TEST(Modal, BlocksTheWindowBehindIt) {
  bool open = true;
  int clicks = 0;
  Harness h([&](Frame& f) {
    if (f.key("b").button([] {}).size(100, 100).clicked()) clicks++;
    f.modal(open, [&] { f.box().size(10, 10); });
  });
  h.frame();
  // The point is on the button and outside the modal's 10 x 10 content. The first click is spent
  // on closing the modal; the same click again then reaches the button.
  h.click({50, 50});
  EXPECT_EQ(clicks, 0);
  EXPECT_FALSE(open);  // the click landed on the backdrop
  h.click({50, 50});
  EXPECT_EQ(clicks, 1);
}

TEST(Modal, KeysDoNotReachTheWindowBehindIt) {
  bool open = false;
  std::vector<std::string> got;
  auto record = [&](std::string who) {
    // who is copied because the handler outlives this call, while got is shared by both handlers.
    // Returning false declines the event, which later lets Escape go on to the modal.
    return [&got, who](const InputEvent& e) {
      if (e.as<KeyDown>() || e.as<TextInput>()) got.push_back(who);
      return false;
    };
  };
  Harness h([&](Frame& f) {
    f.key("editor").custom().size(100, 100).focusable().onInput(record("editor"));
    f.modal(open, [&] { f.key("field").custom().size(50, 20).focusable().onInput(record("field")); });
  });
  h.frame();
  h.click(h.center("editor"));
  h.key(Key::A, 0, "a").type("a").frame();
  // Two entries from one letter: the key press and the text are separate events.
  EXPECT_EQ(got, (std::vector<std::string>{"editor", "editor"}));
  open = true;
  h.window.services().redraw();
  h.frame();
  got.clear();
  h.key(Key::A, 0, "a").type("a").frame();
  // The editor still has the focus, but the open modal keeps both events from it.
  EXPECT_TRUE(got.empty());
  EXPECT_TRUE(h.focused("editor"));  // kept for when the modal closes
  h.click(h.center("field"));
  h.key(Key::A, 0, "a").frame();
  EXPECT_EQ(got, (std::vector<std::string>{"field"}));
  h.key(Key::Escape).frame();  // the field declines it: the modal closes
  EXPECT_FALSE(open);
  got.clear();
  h.click(h.center("editor"));
  h.key(Key::A).frame();
  EXPECT_EQ(got, (std::vector<std::string>{"editor"}));
}

TEST(Modal, EscapeClosesOnlyTheTopmost) {
  bool first = true, second = true;
  Harness h([&](Frame& f) {
    f.modal(first, [&] { f.box().size(10, 10); });
    // Declared second, so it lies on top and takes the Escape; one key press closes one modal.
    f.modal(second, [&] { f.box().size(10, 10); });
  });
  h.frame();
  h.key(Key::Escape).frame();
  EXPECT_TRUE(first);
  EXPECT_FALSE(second);
}

TEST(Overlay, ABackdropReportsClicksOutsideAPanel) {
  bool open = true;
  Harness h([&](Frame& f) {
    if (!open) return;
    f.overlay([&] {
      // Zero on all four edges stretches the box over the window. It is built before the panel and
      // so lies beneath it.
      if (f.box().absolute({.left = 0, .top = 0, .right = 0, .bottom = 0}).inputShield().clicked())
        open = false;
      // The panel's own shield stops clicks on it from reaching the backdrop. The box inside
      // handles no input, so without the shield they would close the overlay.
      f.key("panel").column([&] { f.box().size(190, 100); }).absolute({.left = 100, .top = 50}).inputShield();
    });
  });
  h.frame();
  h.click(h.center("panel"));
  EXPECT_TRUE(open);
  h.click({700, 500});
  EXPECT_FALSE(open);
}

}  // namespace
}  // namespace kestrava::kit

namespace kestrava::kit {
namespace {

using testing::Harness;

// In an 800 x 600 window: pop-ups of a given size beside an anchor near each edge.
struct PlacementCase {
  const char* name;
  Rect anchor;
  Corner anchorCorner, popupCorner;
  Size size;
  // The final rectangle, with any flip, shift or shortening applied to the size above.
  Rect want;
};

TEST(Popup, FlipsToTheRoomierSideAndGetsAMaximumHeight) {
  const Corner BL = Corner::BottomLeft, TL = Corner::TopLeft, TR = Corner::TopRight;
  // The side follows from the room left. An anchor at y 150 to 170 leaves 430 below and 150 above,
  // so a pop-up of 500 stays below with height 430. At 400 to 420 there is 400 above and 180
  // below, so one of 700 goes above with height 400. Beside an anchor the flip is sideways: its
  // right edge at 800 leaves no room, so x is 700 - 100 = 600. Vertically such a pop-up is just
  // moved: 580 + 100 passes 600, so y becomes 500.
  const PlacementCase cases[] = {
      {"below, fitting", {100, 100, 50, 20}, BL, TL, {100, 200}, {100, 120, 100, 200}},
      {"above when there is more room", {100, 500, 50, 20}, BL, TL, {100, 200}, {100, 300, 100, 200}},
      {"below and shortened when above is smaller",
       {100, 150, 50, 20},
       BL,
       TL,
       {100, 500},
       {100, 170, 100, 430}},
      {"taller than both sides: the larger, shortened",
       {100, 400, 50, 20},
       BL,
       TL,
       {100, 700},
       {100, 0, 100, 400}},
      {"a card above flips below at the top", {100, 50, 50, 20}, TL, BL, {100, 100}, {100, 70, 100, 100}},
      {"beside, flipped left at the right edge",
       {700, 100, 100, 20},
       TR,
       TL,
       {100, 100},
       {600, 100, 100, 100}},
      {"beside on the left, flipped right at the left edge",
       {0, 100, 50, 20},
       TL,
       TR,
       {100, 100},
       {50, 100, 100, 100}},
      {"beside, moved up from the bottom", {100, 580, 50, 20}, TR, TL, {100, 100}, {150, 500, 100, 100}},
      {"wider than the window", {10, 10, 10, 10}, BL, TL, {1000, 50}, {0, 20, 800, 50}},
  };
  for (const PlacementCase& c : cases) {
    Harness h([&](Frame& f) {
      auto anchor = f.key("anchor").box().absolute(
          {.left = c.anchor.x, .top = c.anchor.y, .width = c.anchor.w, .height = c.anchor.h});
      f.key("pop").popup(anchor, c.anchorCorner, c.popupCorner, [&] { f.box().size(c.size.w, c.size.h); });
    });
    h.frame();
    auto r = h.rect("pop");
    ASSERT_TRUE(r) << c.name;
    EXPECT_EQ(*r, c.want) << c.name << ": " << r->x << ", " << r->y << ", " << r->w << ", " << r->h;
  }
}

TEST(Popup, AShortenedPopupClipsAndScrolls) {
  bool reveal = true;
  Harness h([&](Frame& f) {
    auto anchor = f.key("anchor").box().absolute({.left = 0, .top = 400, .width = 50, .height = 20});
    f.key("pop")
        .popup(anchor, Corner::BottomLeft, Corner::TopLeft,
               [&] {
                 // Eleven boxes of 50 need 550, more than the 400 above the anchor or the 180
                 // below it, so the pop-up must be shortened and scroll.
                 for (int i = 0; i < 10; i++) f.key(i).box().size(100, 50);
                 auto last = f.key("last").box().size(100, 50);
                 if (reveal) last.scrollIntoView();
               })
        .border(1, Hex("#fff"));
  });
  h.frame();
  Rect pop = *h.rect("pop");
  // The width is 100 plus a border of 1 on each side.
  EXPECT_EQ(pop, (Rect{0, 0, 102, 400}));  // above the anchor, the larger side
  auto clips = h.painter.of(testing::PaintOp::Kind::Clip);
  ASSERT_EQ(clips.size(), 1u);
  // The clip lies inside the border: 400 - 2 = 398 high, so the viewport ends at 399.
  EXPECT_EQ(clips[0].rect, (Rect{1, 1, 100, 398}));
  Rect last = *h.rect("last");
  EXPECT_EQ(last.bottom(), 399);  // revealed at the bottom of the viewport
  // Turned off first, as a view that goes on asking for the last row would work against the wheel.
  reveal = false;
  h.wheel({50, 200}, 0, -100).frame();
  // Scrolling back by 100 moves the content down: 399 + 100.
  EXPECT_EQ(h.rect("last")->bottom(), 499);
}

TEST(Scroll, ContentIsClippedAtThePaddingBox) {
  ScrollState st;
  int hits = 0;
  Harness h([&](Frame& f) {
    f.key("s")
        .scroll(Axis::Vertical, st,
                [&] {
                  if (f.key("row").button([] {}).height(400).clicked()) hits++;
                })
        .size(200, 100)
        .border(3, Hex("#fff"))
        .padding(5)
        .radius(8);
  });
  h.frame();
  auto clips = h.painter.of(testing::PaintOp::Kind::Clip);
  ASSERT_EQ(clips.size(), 1u);
  // The border of 3 is taken off each side, the padding of 5 is not: 200 - 6 = 194 and 100 - 6 =
  // 94. The inner radius is 8 - 3 = 5.
  EXPECT_EQ(clips[0].rect, (Rect{3, 3, 194, 94}));
  EXPECT_EQ(clips[0].radius, 5);
  h.wheel({100, 50}, 0, 50).frame();
  // The row began at 8, after border and padding. Once its top is above 0 it would cover the
  // border at y = 1, so the next click misses it only because of the clip.
  ASSERT_LT(h.rect("row")->y, 0);
  h.click({100, 1});  // on the border, over the scrolled content: not the content's
  EXPECT_EQ(hits, 0);
  h.click({100, 50});
  EXPECT_EQ(hits, 1);
}

}  // namespace
}  // namespace kestrava::kit
