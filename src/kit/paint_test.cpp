// What the window paints for style properties and controls.
#include <gtest/gtest.h>

#include "kit/frame.h"
#include "kit/testing/harness.h"

namespace kestrava::kit {
namespace {

using testing::Harness;
using K = testing::PaintOp::Kind;

// The last colour component is alpha. The painter drops these calls before they reach the
// recording backend, while the one visible stroke proves that the callback did run.
TEST(Paint, InvisibleColoursPaintNothing) {
  Harness h([](Frame& f) {
    f.box().size(10, 10).background(Color{255, 0, 0, 0});
    f.custom().size(10, 10).draw([](Painter& p, Rect r) {
      p.fillRect(r, Color{1, 2, 3, 0});
      p.line({0, 0}, {5, 5}, Color{1, 2, 3, 0});
      p.strokeRect(r, Hex("#fff"), 1);
    });
  });
  h.frame();
  EXPECT_TRUE(h.painter.of(K::FillRect).empty());
  EXPECT_TRUE(h.painter.of(K::Line).empty());
  EXPECT_EQ(h.painter.of(K::StrokeRect).size(), 1u);
}

// The 50 high box pushes the custom element down to y 50. The callback still gets a rect at the
// origin, and the recorded fill at y 50 shows that the translation was applied.
TEST(Paint, DrawCallbacksWorkInElementCoordinates) {
  Rect got, visible;
  Harness h([&](Frame& f) {
    f.scroll(Axis::Vertical, [&] {
       f.box().height(50);
       f.custom().size(100, 100).draw([&](Painter& p, Rect r) {
         got = r;
         visible = p.visibleRect();
         p.fillRect({0, 0, 10, 10}, Hex("#123"));
       });
     }).height(80);
  });
  h.frame();
  EXPECT_EQ(got, (Rect{0, 0, 100, 100}));
  EXPECT_EQ(visible, (Rect{0, 0, 100, 30}));  // the scroll container cuts it at 80
  auto fills = h.painter.of(K::FillRect);
  ASSERT_EQ(fills.size(), 1u);
  EXPECT_EQ(fills[0].rect, (Rect{0, 50, 10, 10}));
}

// The order of the operations matters here: shadow, then background, then border, so each covers
// the one before.
TEST(Paint, StyleOfABox) {
  Harness h([](Frame& f) {
    f.box()
        .size(100, 50)
        .background(Hex("#111"))
        .border(2, Hex("#222"))
        .radius(6)
        .shadow({0, 8, 24, 0, Color{0, 0, 0, 89}});
    f.box().size(100, 50).border(Insets(0, 0, 1, 0), Hex("#333"));
  });
  h.frame();
  auto& ops = h.painter.ops;
  ASSERT_GE(ops.size(), 4u);
  EXPECT_EQ(ops[0].kind, K::Shadow);
  EXPECT_EQ(ops[1].kind, K::FillRect);
  EXPECT_EQ(ops[1].radius, 6);
  EXPECT_EQ(ops[2].kind, K::StrokeRect);
  EXPECT_EQ(ops[2].rect, (Rect{1, 1, 98, 48}));  // the stroke lies inside the box
  // The second box has no visible background, so its first operation is the border strip. Sides of
  // unequal width are filled one by one; the bottom one starts at 50 + 50 - 1 = 99.
  EXPECT_EQ(ops[3].kind, K::FillRect);
  EXPECT_EQ(ops[3].rect, (Rect{0, 99, 100, 1}));  // bottom border only
}

// The pointer is still over the button while it is pressed, so the last step also checks that
// pressed wins over hovered.
TEST(Paint, PrimaryButtonFollowsHoverAndPress) {
  Harness h([](Frame& f) { f.key("b").primaryButton("Run"); });
  Theme t = DarkTheme();
  auto background = [&] { return h.painter.of(K::FillRect).at(0).color; };
  h.frame();
  EXPECT_EQ(background(), t.accent);
  h.move(h.center("b")).frame();
  EXPECT_EQ(background(), t.accentHovered);
  h.press(h.center("b")).frame();
  EXPECT_EQ(background(), t.accentPressed);
  auto text = h.painter.of(K::DrawLine);
  ASSERT_EQ(text.size(), 1u);
  EXPECT_EQ(text[0].color, t.textOnAccent);
}

TEST(Paint, FocusRingAfterKeyboardMovesOnlyUnlessSwitchedOff) {
  Harness h([](Frame& f) {
    f.key("a").custom().size(20, 20).focusable();
    f.key("b").custom().size(20, 20).focusable().focusRing(false);
  });
  h.frame();
  // The click helper runs a frame itself, so the checks can follow directly.
  h.click(h.center("a"));
  EXPECT_TRUE(h.focused("a"));
  EXPECT_TRUE(h.painter.of(K::FocusRing).empty());  // a press shows none
  // Tab turns the visible focus on, but b has switched its ring off. Going back to a shows the
  // ring, and the next click hides it although a keeps the focus.
  h.key(Key::Tab).frame();
  EXPECT_TRUE(h.focused("b"));
  EXPECT_TRUE(h.painter.of(K::FocusRing).empty());
  h.key(Key::Tab, ModShift).frame();
  EXPECT_TRUE(h.focused("a"));
  EXPECT_EQ(h.painter.of(K::FocusRing).size(), 1u);
  h.click(h.center("a"));
  EXPECT_TRUE(h.painter.of(K::FocusRing).empty());
}

// The overlay is declared first on purpose: its place at the end comes from the layer, not from
// the order of the calls.
TEST(Paint, TheOverlayLayerPaintsLast) {
  Harness h([](Frame& f) {
    f.overlay(
        [&] { f.box().absolute({.left = 0, .top = 0, .width = 5, .height = 5}).background(Hex("#001")); });
    f.box().size(5, 5).background(Hex("#002"));
  });
  h.frame();
  auto fills = h.painter.of(K::FillRect);
  ASSERT_EQ(fills.size(), 2u);
  EXPECT_EQ(fills[1].color, Hex("#001"));
}

}  // namespace
}  // namespace kestrava::kit
