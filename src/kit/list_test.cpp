// Virtualised lists: 100,000 rows of which only those in view are built.
#include <gtest/gtest.h>

#include <algorithm>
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


// A log that grows: rows are added between frames, and clicks pick a row.
struct GrowingList : ::testing::Test {
  ListState state;
  int rows = 5;
  std::vector<bool> changes;  // state.changed after each pass's build
  Harness h{[this](Frame& f) {
    f.column([&] {
      f.key("log").list(rows, RowH, state, [&](int i) { f.text("line " + std::to_string(i)); }).height(200);
      changes.push_back(state.changed);
    });
  }};
  void grow(int n) {
    rows += n;
    h.window.services().redraw();
    h.frame();
  }
  float end() const { return float(rows) * RowH - 200; }
};

TEST_F(GrowingList, FollowsItsEndOnlyWhileItSitsThere) {
  state.followEnd = true;
  h.frame();
  grow(0);
  EXPECT_EQ(state.scroll.offset.y, 0);  // all rows fit
  grow(95);
  EXPECT_EQ(state.scroll.offset.y, end());
  grow(50);
  EXPECT_EQ(state.scroll.offset.y, end());
  h.wheel({50, 50}, 0, -300).frame();  // the reader scrolls back: the list stays put
  const float kept = state.scroll.offset.y;
  EXPECT_EQ(kept, end() - 300);
  grow(50);
  EXPECT_EQ(state.scroll.offset.y, kept);
  EXPECT_TRUE(state.followEnd);
  h.wheel({50, 50}, 0, 1e6f).frame();  // back at the end: following again
  grow(10);
  EXPECT_EQ(state.scroll.offset.y, end());
}

TEST_F(GrowingList, AFullLogShownFirstSitsAtItsEnd) {
  // The first build guesses the room from the window (600), more than the list gets.
  state.followEnd = true;
  rows = 100;
  h.frame();
  grow(0);
  EXPECT_EQ(state.scroll.offset.y, end());
  EXPECT_EQ(state.end, rows);
  grow(5);
  EXPECT_EQ(state.scroll.offset.y, end());
}

TEST_F(GrowingList, WithoutFollowEndTheOffsetStays) {
  h.frame();
  grow(200);
  EXPECT_EQ(state.scroll.offset.y, 0);
}

TEST_F(GrowingList, AClickSelectsARowAndReportsTheChangeOnce) {
  h.frame();
  grow(0);
  changes.clear();
  h.click({50, 2 * RowH + 5});
  EXPECT_EQ(state.selected, 2);
  EXPECT_EQ(std::count(changes.begin(), changes.end(), true), 1);
  changes.clear();
  h.click({50, 2 * RowH + 5});  // the same row again: no change
  EXPECT_EQ(std::count(changes.begin(), changes.end(), true), 0);
  h.click({50, 4 * RowH + 5});
  EXPECT_EQ(state.selected, 4);
  rows = 3;  // the selected row went away
  grow(0);
  EXPECT_EQ(state.selected, -1);
}

}  // namespace
}  // namespace kestrava::kit
