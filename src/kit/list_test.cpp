// Virtualised lists: 100,000 rows of which only those in view are built.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "kit/frame.h"
#include "kit/testing/harness.h"

namespace kestrava::kit {
namespace {

using testing::Harness;

constexpr int Rows = 100'000;
constexpr float RowH = 20;

struct ListFixture : ::testing::Test {
  ListState state;
  std::set<int> built;        // rows built by the last view pass
  std::map<int, int> stamps;  // each built row's kept stamp
  int stamp = 1000;           // what a row that has no kept state takes
  Harness h{[this](Frame& f) {
    built.clear();
    f.column([&] {
      f.key("list")
          .list(Rows, RowH, state,
                [&](int i) {
                  built.insert(i);
                  int& kept = f.text("row " + std::to_string(i)).state<int>();
                  if (kept == 0) kept = stamp + i;
                  stamps[i] = kept;
                })
          .height(200);
    });
  }};

  // The first frame builds the rows of a window's height: the viewport is not known yet.
  void start() {
    h.frame();
    redraw();
  }
  void redraw() {
    h.window.services().redraw();
    h.frame();
  }
};

TEST_F(ListFixture, OnlyRowsInViewAreBuilt) {
  start();
  EXPECT_EQ(built, (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(state.scroll.content.h, Rows * RowH);
  EXPECT_EQ(state.scroll.max.y, Rows * RowH - 200);
  h.wheel({50, 50}, 0, 1010).frame();  // half a row more than 50
  EXPECT_EQ(state.first, 50);
  EXPECT_EQ(*built.begin(), 50);
  EXPECT_EQ(*built.rbegin(), 60);
  EXPECT_EQ(built.size(), 11u);
  EXPECT_EQ(h.rect("list")->h, 200);
  h.wheel({50, 50}, 0, 1e9f).frame();  // to the end, and no row past it
  EXPECT_EQ(*built.rbegin(), Rows - 1);
  EXPECT_EQ(state.scroll.offset.y, Rows * RowH - 200);
}

TEST_F(ListFixture, RowsKeepTheirStateByIndexWhileInView) {
  start();
  stamp = 0;
  h.wheel({50, 50}, 0, 5 * RowH).frame();
  for (int i = 5; i < 10; i++) EXPECT_EQ(stamps[i], 1000 + i) << i;  // stayed in view
  for (int i = 10; i < 15; i++) EXPECT_EQ(stamps[i], i) << i;        // new
  redraw();                                                          // a frame without rows 0 to 4
  h.wheel({50, 50}, 0, -5 * RowH).frame();
  EXPECT_EQ(stamps[0], 0);  // out of view, its state was dropped
  EXPECT_EQ(stamps[7], 1007);
}

TEST_F(ListFixture, RevealingARowThatIsNotBuilt) {
  start();
  state.reveal(50'000);
  redraw();
  EXPECT_TRUE(built.count(50'000));
  EXPECT_EQ(*built.rbegin(), 50'000);  // just far enough: the row at the bottom edge
  EXPECT_EQ(state.scroll.offset.y, 50'001 * RowH - 200);
  state.reveal(3);  // back above: it comes in at the top
  redraw();
  EXPECT_EQ(state.first, 3);
  EXPECT_EQ(state.scroll.offset.y, 3 * RowH);
  state.reveal(5);  // already in view: nothing moves
  redraw();
  EXPECT_EQ(state.scroll.offset.y, 3 * RowH);
}

}  // namespace
}  // namespace kestrava::kit
