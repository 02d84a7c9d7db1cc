// A z-index lifts an element above its siblings for painting and for the pointer, whatever
// the building order; siblings with equal z keep that order.
#include <gtest/gtest.h>

#include "kit/frame.h"
#include "kit/testing/harness.h"

namespace kestrava::kit {
namespace {

using testing::Harness;
using testing::PaintOp;

const Color red{255, 0, 0, 255}, green{0, 255, 0, 255}, blue{0, 0, 255, 255};

// Three boxes over the same square, built red, green, blue, with the given z-indices.
struct stacked {
  int zs[3];
  int clicks[3] = {};
  Harness h{[this](Frame& f) {
    f.box([&] {
       const Color colors[3] = {red, green, blue};
       for (int i = 0; i < 3; ++i) {
         Element b = f.key(i).box().absolute({.left = 10, .top = 10, .width = 50, .height = 50}).background(colors[i]);
         if (zs[i] != 0) b.zIndex(zs[i]);
         if (b.clicked()) clicks[i]++;
       }
     }).size(100, 100);
  }};

  std::vector<Color> paintOrder() {
    std::vector<Color> out;
    for (const PaintOp& op : h.painter.of(PaintOp::Kind::FillRect))
      if (op.color == red || op.color == green || op.color == blue) out.push_back(op.color);
    return out;
  }
  int clickedOne() {
    h.click({30, 30});
    h.frame();
    for (int i = 0; i < 3; ++i)
      if (clicks[i]) return i;
    return -1;
  }
};

TEST(ZIndex, PaintsAndHitsAboveLowerSiblings) {
  struct Case {
    int zs[3];
    std::vector<Color> order;
    int top;
  };
  const Case cases[] = {
      {{0, 0, 0}, {red, green, blue}, 2},
      {{1, 0, 0}, {green, blue, red}, 0},
      {{2, 1, 0}, {blue, green, red}, 0},
      {{1, 1, 0}, {blue, red, green}, 1},
      {{0, -1, 0}, {green, red, blue}, 2},
  };
  for (const Case& c : cases) {
    stacked s{{c.zs[0], c.zs[1], c.zs[2]}, {}};
    s.h.frame();
    EXPECT_EQ(s.paintOrder(), c.order) << c.zs[0] << c.zs[1] << c.zs[2];
    EXPECT_EQ(s.clickedOne(), c.top) << c.zs[0] << c.zs[1] << c.zs[2];
  }
}

}  // namespace
}  // namespace kestrava::kit
