/*
 * Runs mergeSpans over a table of span lists, including unsorted, empty and largest-int input.
 */
#include "editor/view/spans.h"

#include <gtest/gtest.h>

#include <climits>

namespace kestrava::editor {

// GoogleTest finds this through argument-dependent lookup, so it must stay in lineSpan's
// namespace, outside the unnamed one. A failure then prints spans as {1,7}.
void PrintTo(const lineSpan& s, std::ostream* os) { *os << "{" << s.from << "," << s.to << "}"; }

namespace {

TEST(MergeSpans, Table) {
  struct Case {
    const char* name;
    std::vector<lineSpan> in, want;
  };
  const Case cases[] = {
      {"touching spans in any order join", {{5, 7}, {1, 2}, {3, 4}}, {{1, 7}}},
      {"a gap of one line keeps both", {{1, 2}, {4, 5}}, {{1, 2}, {4, 5}}},
      {"overlap takes the larger end", {{1, 6}, {3, 4}, {6, 9}}, {{1, 9}}},
      {"contained span disappears", {{0, 10}, {2, 3}}, {{0, 10}}},
      {"single lines", {{3, 3}, {2, 2}, {7, 7}}, {{2, 3}, {7, 7}}},
      {"empty", {}, {}},
      {"end at the largest int does not overflow", {{0, INT_MAX}, {5, 6}}, {{0, INT_MAX}}},
  };
  // The name tells which row of the table failed.
  for (const Case& c : cases) EXPECT_EQ(mergeSpans(c.in), c.want) << c.name;
}

}  // namespace
}  // namespace kestrava::editor
