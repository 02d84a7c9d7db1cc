// Debug checks: a key built twice under one parent and kept state read as another type
// stop a debug build; a release build goes on (the second element shares the first one's
// state, a state of another type starts afresh).
#include <gtest/gtest.h>

#include <string>

#include "kit/frame.h"
#include "kit/testing/harness.h"

namespace kestrava::kit {
namespace {

using testing::Harness;

class DebugChecksDeathTest : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(DebugChecksDeathTest, AKeyBuiltTwiceUnderOneParent) {
  auto run = [](auto view) {
    Harness h(view);
    h.frame();
  };
  EXPECT_DEBUG_DEATH(run([](Frame& f) {
                       f.column([&] {
                         f.key("row").box();
                         f.key("row").box();
                       });
                     }),
                     "key \"row\" is built twice");
  EXPECT_DEBUG_DEATH(run([](Frame& f) {
                       f.column([&] {
                         f.key(int64_t(7)).box();
                         f.key(int64_t(7)).box();
                       });
                     }),
                     "built twice");
}

TEST(DebugChecks, OneKeyUnderTwoParentsOrInTwoPassesIsFine) {
  int clicks = 0;
  Harness h([&](Frame& f) {
    f.column([&] { f.key("row").box(); });
    f.column([&] { f.key("row").box(); });
    if (f.key("b").button([] {}).size(20, 20).clicked()) clicks++;  // a second pass
  });
  h.frame();
  h.click(h.center("b"));
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(h.passes(), 2);
}

TEST_F(DebugChecksDeathTest, StateOfAnotherTypeThanTheStoredOne) {
  auto run = [] {
    bool second = false;
    Harness h([&](Frame& f) {
      Element e = f.key("e").box();
      if (second)
        e.state<std::string>() = "x";
      else
        e.state<int>() = 1;
    });
    h.frame();
    second = true;
    h.window.services().redraw();
    h.frame();
  };
  EXPECT_DEBUG_DEATH(run(), "state<.*>\\(\\) of an element that keeps a");
}

TEST(DebugChecks, StateOfTheSameTypeIsKept) {
  int seen = 0;
  Harness h([&](Frame& f) { seen = f.key("e").box().state<int>()++; });
  h.frame();
  h.window.services().redraw();
  h.frame();
  EXPECT_EQ(seen, 1);
}

}  // namespace
}  // namespace kestrava::kit
