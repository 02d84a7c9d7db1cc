// Layout of small trees: each case builds a tree with keyed elements and lists the
// rectangles those elements get in a 400 x 300 window.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "kit/frame.h"
#include "kit/testing/harness.h"
#include "kit/testing/layout_cases.h"

namespace kestrava::kit {

namespace {

using testing::Harness;

using testing::keyed;
using testing::near;

// Builds small element trees in a test window and checks where their elements end up. cases()
// pairs a name and a builder with the expected x, y, width and height of keyed elements, in window
// coordinates, and one test hands the whole table to expectLayouts. The remaining tests drive a
// Harness themselves: they run a frame, then look at the recorded paint operations or at lastRect.
// lastRect is read while the tree is being built and so reports the frame before, which is why the
// tests using it ask for a redraw and run a second frame.
std::vector<testing::layoutCase> cases() {
  return {
      {"padding one value",
       [](Frame& f) { f.key("col").column([&] { keyed(f, "c").height(20); }).padding(10).width(200); },
       {{"col", {0, 0, 200, 40}}, {"c", {10, 10, 180, 20}}}},
      {"padding two values",
       [](Frame& f) { f.key("col").column([&] { keyed(f, "c").height(20); }).padding(5, 10).width(200); },
       {{"col", {0, 0, 200, 30}}, {"c", {10, 5, 180, 20}}}},
      {"padding three values",
       [](Frame& f) { f.key("col").column([&] { keyed(f, "c").height(20); }).padding(1, 2, 3).width(200); },
       {{"col", {0, 0, 200, 24}}, {"c", {2, 1, 196, 20}}}},
      {"padding four values",
       [](Frame& f) {
         // Four values go clockwise from the top: c starts at x 4, y 1, is 200 - 4 - 2 = 194 wide,
         // and the column is 1 + 20 + 3 = 24 high.
         f.key("col").column([&] { keyed(f, "c").height(20); }).padding(1, 2, 3, 4).width(200);
       },
       {{"col", {0, 0, 200, 24}}, {"c", {4, 1, 194, 20}}}},
      {"margin four values",
       [](Frame& f) {
         f.key("col")
             .column([&] {
               // The margins count towards the column: c occupies 1 + 20 + 3 = 24, so d starts at
               // 24. They narrow only c; d keeps the full 200.
               keyed(f, "c").height(20).margin(1, 2, 3, 4);
               keyed(f, "d").height(10);
             })
             .width(200);
       },
       {{"col", {0, 0, 200, 34}}, {"c", {4, 1, 194, 20}}, {"d", {0, 24, 200, 10}}}},
      {"margin two values in a row",
       [](Frame& f) {
         // a takes 10 + 30 + 10 = 50 along the row, which puts b at 50. Stretching leaves out the
         // vertical margins, so a is 50 - 5 - 5 = 40 high.
         f.row([&] {
            keyed(f, "a").width(30).margin(5, 10);
            keyed(f, "b").width(30);
          }).height(50);
       },
       {{"a", {10, 5, 30, 40}}, {"b", {50, 0, 30, 50}}}},
      {"gap",
       [](Frame& f) {
         // Each child starts 30 + 10 after the one before. Nothing grows, so the remaining 90 of
         // the 200 stays empty.
         f.row([&] {
            keyed(f, "a").width(30);
            keyed(f, "b").width(30);
            keyed(f, "c").width(30);
          })
             .gap(10)
             .height(50)
             .width(200);
       },
       {{"a", {0, 0, 30, 50}}, {"b", {40, 0, 30, 50}}, {"c", {80, 0, 30, 50}}}},
      {"grow shares the free space",
       [](Frame& f) {
         // The fixed child leaves 300, split 1 to 2 into 100 and 200.
         f.row([&] {
            keyed(f, "a").width(100);
            keyed(f, "b").grow(1);
            keyed(f, "c").grow(2);
          })
             .width(400)
             .height(10);
       },
       {{"a", {0, 0, 100, 10}}, {"b", {100, 0, 100, 10}}, {"c", {200, 0, 200, 10}}}},
      {"shrink in proportion",
       [](Frame& f) {
         // The children want 160 and have 100. Their bases are equal, so each gives up half of the
         // missing 60.
         f.row([&] {
            keyed(f, "a").width(80);
            keyed(f, "b").width(80);
          })
             .width(100)
             .height(10);
       },
       {{"a", {0, 0, 50, 10}}, {"b", {50, 0, 50, 10}}}},
      {"never shrink",
       [](Frame& f) {
         // With a out of the sharing, b gives up all 60 and ends at 20.
         f.row([&] {
            keyed(f, "a").width(80).noShrink();
            keyed(f, "b").width(80);
          })
             .width(100)
             .height(10);
       },
       {{"a", {0, 0, 80, 10}}, {"b", {80, 0, 20, 10}}}},
      {"max width stops growth",
       [](Frame& f) {
         // a is the only child that grows, so what it may not take beyond 50 goes to nobody and b
         // follows directly at x 50.
         f.row([&] {
            keyed(f, "a").grow(1).maxWidth(50);
            keyed(f, "b").width(100);
          })
             .width(400)
             .height(10);
       },
       {{"a", {0, 0, 50, 10}}, {"b", {50, 0, 100, 10}}}},
      {"min width stops shrinking",
       [](Frame& f) {
         // An even split would make both 50. That is below a's minimum, so a is held at 70 and the
         // rest is worked out again for b alone.
         f.row([&] {
            keyed(f, "a").width(80).minWidth(70);
            keyed(f, "b").width(80);
          })
             .width(100)
             .height(10);
       },
       {{"a", {0, 0, 70, 10}}, {"b", {70, 0, 30, 10}}}},  // b takes what a's min left
      {"min and max height of a column child",
       [](Frame& f) {
         // a is empty and would be 0 high; its minimum makes it 15 and pushes b down. b's explicit
         // 90 is cut to its maximum of 40.
         f.column([&] {
            keyed(f, "a").minHeight(15);
            keyed(f, "b").height(90).maxHeight(40);
          }).width(100);
       },
       {{"a", {0, 0, 100, 15}}, {"b", {0, 15, 100, 40}}}},
      {"align items",
       [](Frame& f) {
         // alignSelf overrides the row's Center. In a row 100 high a child of 20 is centred at
         // (100 - 20) / 2 = 40 and ends flush at y 80; the stretched one has no height of its own
         // and takes all 100.
         f.row([&] {
            keyed(f, "start").size(10, 20).alignSelf(Align::Start);
            keyed(f, "center").size(10, 20);
            keyed(f, "end").size(10, 20).alignSelf(Align::End);
            keyed(f, "stretch").width(10).alignSelf(Align::Stretch);
          })
             .height(100)
             .alignItems(Align::Center);
       },
       {{"start", {0, 0, 10, 20}},
        {"center", {10, 40, 10, 20}},
        {"end", {20, 80, 10, 20}},
        {"stretch", {30, 0, 10, 100}}}},
      {"justify center and end",
       [](Frame& f) {
         // The free 150 is halved, which puts a at 75.
         f.row([&] { keyed(f, "a").width(50); }).width(200).height(10).justify(Justify::Center);
         f.row([&] { keyed(f, "b").width(50); }).width(200).height(10).justify(Justify::End);
         // The two rows above take 20, and centring adds (100 - 20) / 2 = 40, so c lies at y 60.
         f.column([&] { keyed(f, "c").height(20); }).height(100).justify(Justify::Center);
       },
       {{"a", {75, 0, 50, 10}}, {"b", {150, 10, 50, 10}}, {"c", {0, 60, 400, 20}}}},
      {"fill width in a row and fill height in a column",
       [](Frame& f) {
         f.row([&] { keyed(f, "a").fillWidth(); }).width(200).height(10);
         // This column starts below the first row, at y 10, and its only child fills all 50 of its
         // height.
         f.column([&] { keyed(f, "b").fillHeight().width(30).alignSelf(Align::Start); }).height(50);
       },
       {{"a", {0, 0, 200, 10}}, {"b", {0, 10, 30, 50}}}},
      {"absolute children",
       [](Frame& f) {
         f.key("box")
             .box([&] {
               // Only this child is in the flow, so the padding of 8 applies to it: it starts at
               // 8, 8 and is 200 - 16 = 184 wide. The absolute children measure from the box's
               // outer edge and take no room in the column.
               keyed(f, "flow").height(10);
               keyed(f, "tl").absolute({.left = 10, .top = 20, .width = 30, .height = 40});
               // Placed from the far edges: x is 200 - 10 - 30 = 160 and y is 100 - 5 - 40 = 55.
               keyed(f, "br").absolute({.right = 10, .bottom = 5}).size(30, 40);
               // With opposite edges given and no size, the child is spanned between them, over
               // the padding as well.
               keyed(f, "all").absolute({.left = 0, .top = 0, .right = 0, .bottom = 0});
               // The right margin moves the child inwards: 200 - 16 - 20 = 164. The left margin of
               // 4 has no effect, since no left edge is given.
               keyed(f, "margin").absolute({.top = 0, .right = 0}).size(20, 10).margin(0, 16, 0, 4);
             })
             .size(200, 100)
             .padding(8);
       },
       {{"box", {0, 0, 200, 100}},
        {"flow", {8, 8, 184, 10}},
        {"tl", {10, 20, 30, 40}},
        {"br", {160, 55, 30, 40}},
        {"all", {0, 0, 200, 100}},
        {"margin", {164, 0, 20, 10}}}},
      {"nested rows and columns",
       [](Frame& f) {
         f.row([&] {
            f.key("left")
                .column([&] {
                  // l2 follows after 30 plus the gap of 5, at y 35.
                  keyed(f, "l1").height(30);
                  keyed(f, "l2").height(30);
                })
                .width(100)
                .gap(5);
            f.key("right")
                .column([&] {
                  // The right column grows to 300 - 100 = 200, and its padding leaves 180 for this
                  // row, starting at x 110.
                  f.key("inner")
                      .row([&] {
                        keyed(f, "i1").width(20);
                        // Grows inside the nested row: 180 - 20 = 160.
                        keyed(f, "i2").grow(1);
                      })
                      .height(40);
                })
                .grow(1)
                .padding(10);
          })
             .width(300)
             .height(100);
       },
       {{"left", {0, 0, 100, 100}},
        {"l1", {0, 0, 100, 30}},
        {"l2", {0, 35, 100, 30}},
        {"right", {100, 0, 200, 100}},
        {"inner", {110, 10, 180, 40}},
        {"i1", {110, 10, 20, 40}},
        {"i2", {130, 10, 160, 40}}}},
      {"text measured through the shaper",
       [](Frame& f) {
         f.row([&] {
            f.key("t").text("abc");
            f.key("cjk").text("中文");
          }).alignItems(Align::Start);
       },
       {{"t", {0, 0, 24, 16}}, {"cjk", {24, 0, 32, 16}}}},
      {"text that wraps",
       [](Frame& f) {
         f.column([&] {
            // The 14 characters need 112 on one line but have 100, so they break into two lines,
            // 32 high. The element itself is stretched to the column's 100.
            f.key("t").text("aaaa bbbb cccc").wrap();
            keyed(f, "after").height(4);
          }).width(100);
       },
       {{"t", {0, 0, 100, 32}}, {"after", {0, 32, 100, 4}}}},
      {"wrapped text in a row takes the height of its width",
       [](Frame& f) {
         // The text starts from its one-line width of 112 and shrinks to the 100 the icon leaves.
         // Its height must be taken at that final width: measured at 112 it would be one line, and
         // the row and the element below would be 16 off.
         f.key("row")
             .row([&] {
               keyed(f, "icon").size(20, 10).noShrink();
               f.key("t").text("aaaa bbbb cccc").wrap();
             })
             .width(120)
             .alignItems(Align::Start);
         keyed(f, "below").height(5);
       },
       {{"row", {0, 0, 120, 32}},
        {"icon", {0, 0, 20, 10}},
        {"t", {20, 0, 100, 32}},
        {"below", {0, 32, 400, 5}}}},
      {"grid: the first column takes the rest",
       [](Frame& f) {
         // Children fill the grid row by row, two at a time. The second column is as wide as r1,
         // 40, and the first takes 200 - 4 - 40 = 156. The rows are 16 and 30 high, so the second
         // starts at 16 + 4 = 20 and the grid is 50 high.
         f.key("g")
             .grid([&] {
               f.key("l1").text("abc");
               keyed(f, "r1").size(40, 10);
               keyed(f, "l2").height(30);
               f.key("r2").text("xy");
             })
             .width(200)
             .gap(4)
             .alignItems(Align::Start);
       },
       {{"g", {0, 0, 200, 50}},
        {"l1", {0, 0, 156, 16}},
        {"r1", {160, 0, 40, 10}},
        {"l2", {0, 20, 156, 30}},
        {"r2", {160, 20, 40, 16}}}},
      {"divider spans its column",
       [](Frame& f) {
         f.column([&] {
            keyed(f, "a").height(10);
            // In a column the divider gets a height of 1 and, having no width, is stretched to the
            // column's 50.
            f.key("d").divider();
          }).width(50);
       },
       {{"d", {0, 10, 50, 1}}}},
      {"scroll content is moved by nothing at first",
       [](Frame& f) { f.key("s").scroll(Axis::Vertical, [&] { keyed(f, "a").height(500); }).height(100); },
       {{"s", {0, 0, 400, 100}}, {"a", {0, 0, 400, 500}}}},
      // An empty box of a fixed height shrinks too (its automatic minimum is 0); the text
      // does not shrink below its content, and the scroll container gives most.
      {"a column shrinks with its scroll container",
       [](Frame& f) {
         // The bases 30, 1000 and 16 exceed 300. The footer is held at its text's 16, which leaves
         // 284 for bases of 1030: the header gets 30 * 284 / 1030 = 8.2718 and the scroll
         // container 1000 * 284 / 1030 = 275.7282. Its grow factor plays no part, because the line
         // is overfull.
         f.column([&] {
            keyed(f, "header").height(30);
            f.key("s").scroll(Axis::Vertical, [&] { f.box().height(1000); }).grow(1);
            f.key("footer").text("status");
          }).height(300);
       },
       {{"header", {0, 0, 400, 8.2718f}},
        {"s", {0, 8.2718f, 400, 275.7282f}},
        {"footer", {0, 284, 400, 16}}}},
      {"column children shrink by their bases",
       [](Frame& f) {
         // The line is 100 over; equal bases and equal shrink factors make that 50 each.
         f.column([&] {
            keyed(f, "a").height(200).shrink(1);
            keyed(f, "b").height(200);
          }).height(300);
       },
       {{"a", {0, 0, 400, 150}}, {"b", {0, 150, 400, 150}}}},
      // What is clipped or scrolls asks its ancestors for no room, however deep it lies;
      // content that cannot give way still props them up.
      {"a row holding a clipped column shrinks to leave the footer its room",
       [](Frame& f) {
         // The row starts from a content height of 1000, but its clipped column adds nothing to
         // its minimum, so it can shrink to the 300 - 40 = 260 beside the footer.
         f.column([&] {
            f.key("row").row([&] {
              f.column([&] { f.box().height(1000); }).grow().clip();
            });
            keyed(f, "footer").height(40).noShrink();
          }).height(300);
       },
       {{"row", {0, 0, 400, 260}}, {"footer", {0, 260, 400, 40}}}},
      {"a plain column around a scroll container shrinks with it",
       [](Frame& f) {
         // Only the title counts towards the least height of wrap, 20, so wrap can give way down
         // to 260. Inside it the title keeps 20 and the scroll container gets 240.
         f.column([&] {
            f.key("wrap").column([&] {
              keyed(f, "title").height(20).noShrink();
              f.key("s").scroll(Axis::Vertical, [&] { f.box().height(1000); }).grow();
            });
            keyed(f, "footer").height(40).noShrink();
          }).height(300);
       },
       {{"wrap", {0, 0, 400, 260}}, {"s", {0, 20, 400, 240}}, {"footer", {0, 260, 400, 40}}}},
      {"a nested box that does not shrink keeps its ancestors at its height",
       [](Frame& f) {
         // The explicit height of 280 passes up through the row as the least height of wrap. The
         // empty footer has no such minimum and shrinks from 40 to 20.
         f.column([&] {
            f.key("wrap").column([&] { f.row([&] { keyed(f, "fixed").height(280).noShrink(); }); });
            keyed(f, "footer").height(40);
          }).height(300);
       },
       {{"wrap", {0, 0, 400, 280}}, {"footer", {0, 280, 400, 20}}}},
      {"a row does not shrink below its text",
       [](Frame& f) {
         // The text's single line holds the row at 16 although two containers lie between, so the
         // footer alone gives up the 16 that are too many.
         f.column([&] {
            f.key("row").row([&] { f.column([&] { f.text("a b"); }); });
            keyed(f, "footer").height(300);
          }).height(300);
       },
       {{"row", {0, 0, 400, 16}}, {"footer", {0, 16, 400, 284}}}},
      {"max height caps a scroll container",
       [](Frame& f) { f.key("s").scroll(Axis::Vertical, [&] { keyed(f, "a").height(500); }).maxHeight(120); },
       {{"s", {0, 0, 400, 120}}}},
  };
}

TEST(Layout, Table) { testing::expectLayouts(cases()); }

TEST(Layout, SingleLineTextEndsWithAnEllipsis) {
  // Ten letters need 80. Single-line text has an automatic minimum of 0, so the row can shrink it
  // to 50, where five letters and the ellipsis take 48.
  Harness h([](Frame& f) { f.row([&] { f.key("t").text("abcdefghij").singleLine(); }).width(50); });
  h.frame();
  auto lines = h.painter.of(testing::PaintOp::Kind::DrawLine);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].glyphs, 6);  // "abcde" and the ellipsis
  EXPECT_LE(lines[0].rect.w, 50);
}

TEST(Layout, ClipPaintsChildrenInsideTheParent) {
  Harness h([](Frame& f) {
    // The clip must match the parent's own 40 x 30, moved by its margin of 5, and not the 100 x
    // 100 of the child.
    f.key("clip").box([&] { f.box().size(100, 100).background(Hex("#f00")); }).size(40, 30).margin(5).clip();
  });
  h.frame();
  auto clips = h.painter.of(testing::PaintOp::Kind::Clip);
  ASSERT_EQ(clips.size(), 1u);
  EXPECT_TRUE(near(clips[0].rect, {5, 5, 40, 30}));
}

TEST(Layout, LastRectIsZeroBeforeTheFirstLayout) {
  std::vector<Rect> seen;
  // The builder runs before its frame is laid out, so the first call can only see the zero
  // rectangle.
  Harness h([&](Frame& f) { seen.push_back(f.key("a").box().size(10, 20).lastRect()); });
  h.frame();
  h.window.services().redraw();
  h.frame();
  // Stops the test here if a frame was not built, since the lines below index both entries.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], (Rect{}));
  EXPECT_EQ(seen[1], (Rect{0, 0, 10, 20}));
}

TEST(Layout, PaintOrderPutsAbsoluteChildrenUnderLaterSiblings) {
  Harness h([](Frame& f) {
    // Both boxes cover the same 10 x 10 at the corner, so the order of the fills decides which one
    // is seen: the absolute box comes first in the tree and is painted first.
    f.box([&] {
      f.box().absolute({.left = 0, .top = 0, .width = 10, .height = 10}).background(Hex("#100"));
      f.box().size(10, 10).background(Hex("#200"));
    });
  });
  h.frame();
  auto fills = h.painter.of(testing::PaintOp::Kind::FillRect);
  ASSERT_EQ(fills.size(), 2u);
  EXPECT_EQ(fills[0].color, Hex("#100"));
  EXPECT_EQ(fills[1].color, Hex("#200"));
}

}  // namespace
}  // namespace kestrava::kit

namespace kestrava::kit {
namespace {

// Random rows and columns of fixed boxes that fit their container: every box lies inside
// the content box of its parent, in order along the main axis, one gap apart.
TEST(Layout, RandomFittingFlexTreesKeepTheirChildrenInside) {
  // The fixed seed gives the same trees on every run, so the round number printed with a failure
  // is enough to find its tree again.
  std::mt19937 rng(20261215);
  for (int round = 0; round < 200; round++) {
    bool horiz = rng() % 2;
    float gap = float(rng() % 6), pad = float(rng() % 8);
    int n = 1 + int(rng() % 6);
    std::vector<Size> items;
    for (int k = 0; k < n; k++) items.push_back({float(5 + rng() % 40), float(5 + rng() % 40)});
    Align align = Align(rng() % 4);
    Justify justify = Justify(rng() % 3);
    std::vector<Rect> kids;
    Harness h([&](Frame& f) {
      // The builder runs once per frame. Without clearing, the second frame would add to the
      // rectangles of the first, and the count below would be 2n.
      kids.clear();
      auto body = [&] {
        for (int k = 0; k < n; k++)
          kids.push_back(f.box().size(items[size_t(k)].w, items[size_t(k)].h).lastRect());
      };
      (horiz ? f.key("p").row(body) : f.key("p").column(body))
          .size(300, 300)
          .gap(gap)
          .padding(pad)
          .alignItems(align)
          .justify(justify);
    });
    h.frame();
    h.window.services().redraw();
    h.frame();  // the second frame reads the first one's rectangles
    // The container sits at the window's corner, so its content box starts at the padding and
    // loses it on both sides: a padding of 7 leaves 286.
    Rect inner{pad, pad, 300 - 2 * pad, 300 - 2 * pad};
    ASSERT_EQ(kids.size(), size_t(n));
    float prevEnd = 0;
    for (int k = 0; k < n; k++) {
      Rect r = kids[size_t(k)];
      // The tolerance allows for float rounding in the computed positions.
      EXPECT_GE(r.x, inner.x - 0.01f) << round;
      EXPECT_GE(r.y, inner.y - 0.01f) << round;
      EXPECT_LE(r.right(), inner.right() + 0.01f) << round;
      EXPECT_LE(r.bottom(), inner.bottom() + 0.01f) << round;
      // Compared exactly, unlike the positions: a box of fixed size that fits must neither grow
      // nor shrink.
      EXPECT_EQ(horiz ? r.w : r.h, horiz ? items[size_t(k)].w : items[size_t(k)].h) << round;
      float start = horiz ? r.x : r.y, end = horiz ? r.right() : r.bottom();
      // The first box has no neighbour before it, and its start depends on the justification. From
      // the second on, only the distance to the previous end is checked, which justification must
      // leave equal to the gap.
      if (k > 0) {
        EXPECT_NEAR(start - prevEnd, gap, 0.01f) << round;
      }
      prevEnd = end;
    }
  }
}

}  // namespace
}  // namespace kestrava::kit
