/*
 * Checks normalizePanelOrder against a table of stored orders: empty, with repeats, complete, and
 * with numbers outside 0 to 6; each must come out as all seven pages.
 */
#include "app/views/tool_rail.h"

#include <gtest/gtest.h>

namespace kestrava::app {
namespace {

TEST(NormalizePanelOrder, KnownPagesOnceThenTheMissingInDefaultOrder) {
  using L = std::vector<int64_t>;
  struct Case {
    L in, want;
  } cases[] = {
      {{}, {0, 1, 2, 4, 5, 6, 3}},
      {{9, 3, 3}, {3, 0, 1, 2, 4, 5, 6}},
      {{6, 5, 4, 3, 2, 1, 0}, {6, 5, 4, 3, 2, 1, 0}},
      {{-1, 2, -7, 7, 2, 0}, {2, 0, 1, 4, 5, 6, 3}},
  };
  for (const Case& c : cases) EXPECT_EQ(normalizePanelOrder(c.in), c.want) << ::testing::PrintToString(c.in);
}

}  // namespace
}  // namespace kestrava::app
