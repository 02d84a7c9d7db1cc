// Rotated, scaled and moved elements: hits and handler positions follow the picture.
#include "kit/transform.h"

#include <gtest/gtest.h>

#include "kit/frame.h"
#include "kit/testing/harness.h"

namespace kestrava::kit {
namespace {

using testing::Harness;
using testing::PaintOp;

TEST(TransformTest, MatricesMapAndInvert) {
  ElementTransform t{.rotate = 90};
  Transform m = t.about({0, 0, 100, 20});  // centre (50, 10)
  Point p = m.map({100, 10});              // the right edge's middle turns to the bottom
  EXPECT_NEAR(p.x, 50, 1e-4);
  EXPECT_NEAR(p.y, 60, 1e-4);
  Point back = m.inverted().map(p);
  EXPECT_NEAR(back.x, 100, 1e-4);
  EXPECT_NEAR(back.y, 10, 1e-4);
  Rect b = m.bounds({0, 0, 100, 20});
  EXPECT_NEAR(b.x, 40, 1e-4);
  EXPECT_NEAR(b.h, 100, 1e-4);
  Point gone = ElementTransform{.sx = 0, .sy = 0}.about({0, 0, 10, 10}).inverted().map({5, 5});
  EXPECT_GT(gone.x, 1e6);  // a box scaled to nothing is hit nowhere
}

struct Shape {
  const char* name;
  ElementTransform t;
  Point inside, outside;  // window points on and off the transformed box
};

TEST(TransformTest, HitsFollowTheTransformedBox) {
  // A 100 x 20 button at (100, 100), centre (150, 110).
  const Shape shapes[] = {
      {"rotated", {.rotate = 90}, {150, 150}, {195, 110}},
      {"scaled", {.sx = 0.5f, .sy = 0.5f}, {170, 110}, {110, 110}},
      {"moved", {.dx = 200, .dy = 40}, {350, 150}, {150, 110}},
      {"rotated and scaled", {.rotate = 180, .sx = 2, .sy = 2}, {60, 125}, {40, 110}},
  };
  for (const Shape& s : shapes) {
    int clicks = 0;
    Harness h([&](Frame& f) {
      f.column([&] {
         Element b = f.key("b").button([&] {}).size(100, 20);
         b.rotate(s.t.rotate).translate(s.t.dx, s.t.dy).scale(s.t.sx, s.t.sy);
         if (b.clicked()) clicks++;
       }).padding(100);
    });
    h.frame();
    h.click(s.inside);
    EXPECT_EQ(clicks, 1) << s.name;
    h.click(s.outside);
    EXPECT_EQ(clicks, 1) << s.name;
    h.move(s.inside).frame();
    EXPECT_TRUE(h.hovered("b")) << s.name;
  }
}

TEST(TransformTest, HandlersSeeUntransformedPositions) {
  std::vector<Point> seen;
  Harness h([&](Frame& f) {
    f.column([&] {
       f.box([&] {
          f.custom().size(40, 40).onInput([&](const InputEvent& e) {
            if (auto* d = e.as<PointerDown>()) seen.push_back(d->pos);
            return true;
          });
        })
           .size(100, 100)
           .rotate(90);
     }).padding(50);
  });
  h.frame();
  // The box spans (50, 50)..(150, 150); the child's corner (0, 0) at box (50, 50) turns to
  // (150, 50), its (10, 30) to (120, 60).
  h.press({120, 60}).frame();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_NEAR(seen[0].x, 10, 1e-3);
  EXPECT_NEAR(seen[0].y, 30, 1e-3);
}

TEST(TransformTest, PaintingIsTransformedAroundTheCentre) {
  Harness h([&](Frame& f) {
    f.box().size(40, 20).background(Color{1, 2, 3, 255}).scale(0.5f);
    f.box().size(10, 10).background(Color{9, 9, 9, 255});
  });
  h.frame();
  const auto& ops = h.painter.ops;
  auto t = std::find_if(ops.begin(), ops.end(),
                        [](const PaintOp& o) { return o.kind == PaintOp::Kind::Transform; });
  ASSERT_NE(t, ops.end());
  Point c = t->transform.map({20, 10});
  EXPECT_NEAR(c.x, 20, 1e-4);  // the centre stays
  EXPECT_NEAR(c.y, 10, 1e-4);
  EXPECT_NEAR(t->transform.map({0, 0}).x, 10, 1e-4);
  // Only the scaled box is inside the transformation.
  ASSERT_EQ(t[1].kind, PaintOp::Kind::FillRect);
  EXPECT_EQ(t[1].color, (Color{1, 2, 3, 255}));
  EXPECT_EQ(t[2].kind, PaintOp::Kind::Restore);
}

}  // namespace
}  // namespace kestrava::kit
