/*
 * Exercises replacing one match and all matches, together with undo, read-only editors and the
 * match limit. The tests set the query and replacement directly on the finder, call replaceOne or
 * replaceAll, and compare the text and selections. Most make no search first, so both calls must
 * bring the matches up to date themselves.
 */
#include "editor/core/find.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "editor/core/testing/find_test_util.h"
#include "editor/core/typing.h"
#include "editor/document/testing/test_util.h"

namespace kestrava::editor {
namespace {

using testing::annotate;
using testing::repeat;
using Fixture = testing::FindFixture;

TEST(FindReplace, FirstPressSelectsThenReplacesAndMoves) {
  Fixture f("ab x ab x ab");
  f.e.find.query = "ab";
  f.e.find.replace = "Q\r\nR";
  f.caret(3);
  // The caret at 3 is no match, so this press only selects the next one, 5 to 7.
  EXPECT_FALSE(replaceOne(f.e.find, f.e));
  EXPECT_EQ(f.b->String(), "ab x ab x ab");
  EXPECT_EQ(f.e.sels[0], (sel{5, 7, -1, f.e.nextID}));
  ASSERT_TRUE(replaceOne(f.e.find, f.e));
  // The "\r\n" goes in as "\n", so two bytes become three and the last match moves from 10 to 11.
  EXPECT_EQ(f.e.view.text.String(), "ab x Q\nR x ab");
  EXPECT_EQ(f.e.sels[0], (sel{11, 13, -1, f.e.nextID}));
  EXPECT_EQ(f.e.find.matches.size(), 2u);
}

TEST(FindReplace, RegexTemplateJoinsGroups) {
  Fixture f("a b\ncc dd");
  f.e.find.regex = true;
  f.e.find.query = "(\\w+) (?P<second>\\w+)";
  f.e.find.replace = "$1-${second}$$";
  ASSERT_TRUE(replaceAll(f.e.find, f.e));
  // "$$" yields one literal dollar sign.
  EXPECT_EQ(f.b->String(), "a-b$\ncc-dd$");
  f.e.find.query = "(c+)";
  f.e.find.replace = "<$1>";
  search(f.e.find, f.e);
  // Selects exactly the match "cc"; any other range would make replaceOne only move the selection.
  f.select(5, 7);
  ASSERT_TRUE(replaceOne(f.e.find, f.e));
  EXPECT_EQ(f.b->String(), "a-b$\n<cc>-dd$");
}

TEST(FindReplace, AllIsOneUndoStepAndReadOnlyChangesNothing) {
  const std::string text = "ab x ab x ab";
  Fixture f(text);
  f.e.find.query = "ab";
  f.e.find.replace = "long";
  ASSERT_TRUE(replaceAll(f.e.find, f.e));
  EXPECT_EQ(f.b->String(), "long x long x long");
  ASSERT_TRUE(undo(f.e, false));
  EXPECT_EQ(f.b->String(), text);

  options ro;
  ro.readOnly = true;
  Fixture r(text, ro);
  r.e.find.query = "ab";
  r.caret(0);
  EXPECT_FALSE(replaceAll(r.e.find, r.e));
  r.select(0, 2);
  EXPECT_FALSE(replaceOne(r.e.find, r.e));
  EXPECT_EQ(r.b->String(), text);
  // Moving and selecting change no text, so they still work when read-only.
  EXPECT_TRUE(step(r.e.find, r.e, +1));
  EXPECT_TRUE(selectAll(r.e.find, r.e));
}

TEST(FindReplace, AllReachesPastTheLimit) {
  const std::string text = repeat("ab\n", 120000);
  Fixture f(text);
  f.e.find.query = "b";
  f.e.find.replace = "cd";
  search(f.e.find, f.e);
  // The list stops at 100,000, yet all 120,000 must be replaced.
  ASSERT_EQ(f.e.find.matches.size(), maxMatches);
  ASSERT_TRUE(replaceAll(f.e.find, f.e));
  EXPECT_EQ(f.b->String(), repeat("acd\n", 120000));
  ASSERT_TRUE(undo(f.e, false));
  EXPECT_EQ(f.b->String(), text);
}

}  // namespace
}  // namespace kestrava::editor
