/*
 * Checks how carets and ranges move when text is inserted or replaced at, inside or around them.
 */
#include "editor/document/selection.h"

#include <gtest/gtest.h>

#include "editor/document/testing/test_util.h"

namespace kestrava::editor {
namespace {

TEST(MapSel, Table) {
  // The first four numbers are old start, old end, new start and new end.
  const changeList insertAt5{{5, 5, 5, 7, 0, 0, 0, 0}};    // two bytes inserted at 5
  const changeList replace5to8{{5, 8, 5, 6, 0, 0, 0, 0}};  // three bytes replaced by one
  const changeList insertOneAt4{{4, 4, 4, 5, 0, 0, 0, 0}};
  const changeList insertOneAt8{{8, 8, 8, 9, 0, 0, 0, 0}};
  struct Case {
    const char* name;
    const changeList* changes;
    sel in, want;
  };
  // Tracing the backward range {9, 5} through two bytes inserted at 5: the start 5 moves to 7, the
  // end 9 to 11, and the anchor takes the larger again, giving {11, 7}. The 12.5 and 4 of the
  // first case must come through untouched.
  const Case cases[] = {
      {"caret at insertion goes after", &insertAt5, {5, 5, 12.5f, 4}, {7, 7, 12.5f, 4}},
      {"caret before", &insertAt5, {3, 3, -1, 1}, {3, 3, -1, 1}},
      {"insertion at start stays outside", &insertAt5, {5, 9, -1, 1}, {7, 11, -1, 1}},
      {"insertion at end stays outside", &insertAt5, {2, 5, -1, 1}, {2, 5, -1, 1}},
      {"backward range keeps its direction", &insertAt5, {9, 5, -1, 2}, {11, 7, -1, 2}},
      {"replaced text collapses to its end", &replace5to8, {5, 8, -1, 3}, {6, 6, -1, 3}},
      {"backward replaced collapses", &replace5to8, {8, 5, -1, 3}, {6, 6, -1, 3}},
      {"range over the change", &replace5to8, {4, 9, -1, 1}, {4, 7, -1, 1}},
      {"caret inside replaced", &replace5to8, {6, 6, -1, 1}, {6, 6, -1, 1}},
      {"one char inserted at the start", &insertOneAt4, {4, 8, -1, 1}, {5, 9, -1, 1}},
      {"one char inserted at the end", &insertOneAt8, {4, 8, -1, 1}, {4, 8, -1, 1}},
  };
  for (const Case& c : cases) EXPECT_EQ(mapSel(c.in, *c.changes), c.want) << c.name;
}

// The anchor lies after the head here, so start() and end() have to swap them.
TEST(MapSel, EmptyChangeListKeepsEverything) {
  sel s{4, 1, 2.0f, 9};
  EXPECT_EQ(mapSel(s, {}), s);
  EXPECT_EQ(s.start(), 1);
  EXPECT_EQ(s.end(), 4);
  EXPECT_FALSE(s.empty());
}

}  // namespace
}  // namespace kestrava::editor
