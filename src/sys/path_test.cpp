/*
 * Checks the path helpers on literal strings, with a table for CleanPath and single cases for the
 * rest; no named path has to exist.
 */
#include "sys/path.h"

#include <gtest/gtest.h>

namespace kestrava::sys {
namespace {

TEST(CleanPath, LexicalRules) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "."},
      {"/", "/"},
      {"//a//b/", "/a/b"},
      {"/a/./b/.", "/a/b"},
      {"/a/b/../c", "/a/c"},
      {"/../a", "/a"},
      {"a/../..", ".."},
      {"../../a/b/..", "../../a"},
      {"./", "."},
      {"/home/u/Proj/", "/home/u/Proj"},
      {"a\\b/", "a\\b"},  // a backslash is a name character here
  };
  for (auto [in, want] : cases) EXPECT_EQ(CleanPath(in), want) << in;
}

TEST(PathParts, DirBaseJoin) {
  EXPECT_EQ(DirName("/a/b/c"), "/a/b");
  EXPECT_EQ(DirName("/a"), "/");
  EXPECT_EQ(DirName("name"), ".");
  EXPECT_EQ(BaseName("/a/b/"), "b");
  EXPECT_EQ(BaseName("/"), "/");
  // The ".." cancels "a" across the join, so cleaning has to follow joining.
  EXPECT_EQ(JoinPath("/a/", "../b"), "/b");
  EXPECT_EQ(JoinPath("", "b"), "b");
  EXPECT_EQ(AbsPath("/x/./y/"), "/x/y");
  // The rest depends on the working folder, so only the leading separator is checked.
  EXPECT_EQ(AbsPath("rel").front(), '/');
}

}  // namespace
}  // namespace kestrava::sys
