#include "diff/words.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rope/rope.h"

namespace kestrava::diff {
namespace {

using ranges = std::vector<diffRange>;

}  // namespace

void PrintTo(const diffRange& r, std::ostream* os) { *os << "[" << r.start << ", " << r.end << ")"; }
void PrintTo(const Range& r, std::ostream* os) { *os << "[" << r.Start << ", " << r.End << ")"; }

namespace {

struct inlineCase {
  const char* name;
  std::string a, b;
  uint8_t mode;
  ranges wantOld, wantNew;
};

class InlineCases : public ::testing::TestWithParam<inlineCase> {};

TEST_P(InlineCases, Ranges) {
  const auto& c = GetParam();
  inlineRanges got = inlineDiff(c.a, c.b, c.mode);
  EXPECT_EQ(got.oldRanges, c.wantOld);
  EXPECT_EQ(got.newRanges, c.wantNew);
}

INSTANTIATE_TEST_SUITE_P(
    Words, InlineCases,
    ::testing::Values(
        inlineCase{"LastArgumentJoined", "foo(bar, baz)", "foo(bar, qux)", 0, {{9, 12}}, {{9, 12}}},
        inlineCase{"LastArgumentWords", "foo(bar, baz)", "foo(bar, qux)", 1, {{9, 12}}, {{9, 12}}},
        inlineCase{"LastArgumentLine", "foo(bar, baz)", "foo(bar, qux)", 2, {{9, 12}}, {{9, 12}}},
        // Two changed words a space apart are one range in every word mode.
        inlineCase{"SpaceJoinsMode0", "a bb cc d", "a xx yy d", 0, {{2, 7}}, {{2, 7}}},
        inlineCase{"SpaceJoinsMode1", "a bb cc d", "a xx yy d", 1, {{2, 7}}, {{2, 7}}},
        inlineCase{"SpaceJoinsMode2", "a bb cc d", "a xx yy d", 2, {{2, 7}}, {{2, 7}}},
        // Across one punctuation character only mode 0 joins.
        inlineCase{"PunctuationMode0", "x.y", "a.b", 0, {{0, 3}}, {{0, 3}}},
        inlineCase{"PunctuationMode1", "x.y", "a.b", 1, {{0, 1}, {2, 3}}, {{0, 1}, {2, 3}}},
        inlineCase{"TwoCharactersApartMode0", "x..y", "a..b", 0, {{0, 1}, {3, 4}}, {{0, 1}, {3, 4}}},
        // Mode 2: one span from the first change to the last.
        inlineCase{"WholeSpan", "one two three", "1 two 3", 2, {{0, 13}}, {{0, 7}}},
        // A cluster is never split: e + U+0301 against e.
        inlineCase{"CombiningMark", "e\u0301", "e", 3, {{0, 3}}, {{0, 1}}},
        inlineCase{"CharsInsideWord", "colour", "color", 3, {{4, 5}}, {}},
        // A joiner stays with the character before it; the next one is a token of its own.
        inlineCase{"JoinerEndsCluster",
                   "\U0001F468\u200D\U0001F469",
                   "\U0001F468\u200D\U0001F467",
                   3,
                   {{7, 11}},
                   {{7, 11}}},
        // Letters of any script form words; a run of them changes as a whole.
        inlineCase{"UnicodeWord", "x = 中文", "x = 中國", 1, {{4, 10}}, {{4, 10}}},
        inlineCase{"InvalidByteAlone",
                   "ab\xff"
                   "cd",
                   "ab\xfe"
                   "cd",
                   1,
                   {{2, 3}},
                   {{2, 3}}},
        inlineCase{"Equal", "same", "same", 0, {}, {}},
        inlineCase{"OtherModeIsWords", "x.y", "a.b", 9, {{0, 1}, {2, 3}}, {{0, 1}, {2, 3}}},
        inlineCase{"OffHasNone", "x", "y", 4, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Words, SimilarityCountsChangedBytes) {
  TokenDiff t = Words("foo(bar, baz)", "foo(bar, qux)");
  EXPECT_DOUBLE_EQ(t.Similarity, 1.0 - 6.0 / 26.0);
  EXPECT_DOUBLE_EQ(Words("", "").Similarity, 1.0);
  EXPECT_DOUBLE_EQ(Words("abc", "").Similarity, 0.0);
  EXPECT_EQ(Words("abc", "").Old, (std::vector<Range>{{0, 3}}));
}

TEST(Words, CharsAgreeOnRanges) {
  TokenDiff t = Chars("abc", "axc");
  EXPECT_EQ(t.Old, (std::vector<Range>{{1, 2}}));
  EXPECT_EQ(t.New, (std::vector<Range>{{1, 2}}));
}

struct similarityCase {
  std::string a, b;
  double want;
};

TEST(Words, SimilarityOfLines) {
  const similarityCase cases[] = {
      {"a b", "ab", 1},  // white space is ignored
      {"", "", 1},
      {"abcd", "abxx", 0.5},
      {"aaa", "aa", 2.0 / 3.0},  // prefix and suffix never overlap
      {"xabc", "yabc", 0.75},
      {"abc", "", 0},
      {"\tfoo()\u3000", "foo( )", 1},  // Unicode white space too
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(similarity(c.a, c.b), c.want) << c.a << " | " << c.b;
}

TEST(Words, AlignBySimilarity) {
  using v = std::vector<std::string>;
  // The second new line is the most similar and beats offset 0 by more than half a line.
  EXPECT_EQ(alignBySimilarity(v{"foo(bar)"}, v{"zzz", "foo(bar)!", "yyy"}), 1);
  // Offset 1 is better, but not by more than half a line.
  EXPECT_EQ(alignBySimilarity(v{"abcd"}, v{"abxx", "abcd", "q"}), 0);
  // The first offset that wins keeps ties.
  EXPECT_EQ(alignBySimilarity(v{"zz", "k"}, v{"q", "zz", "k", "zz", "k"}), 1);
  // Works from either side.
  EXPECT_EQ(alignBySimilarity(v{"zzz", "foo(bar)!", "yyy"}, v{"foo(bar)"}), 1);
  EXPECT_EQ(alignBySimilarity(v{"a", "b"}, v{"c", "d"}), 0);
  EXPECT_EQ(alignBySimilarity(v{}, v{"c", "d"}), 0);
  // Too costly to search: 1 x 4096 comparisons is still fine, 2 x 4095 are not.
  v many(4095, "x");
  many.push_back("same");
  EXPECT_EQ(alignBySimilarity(v{"same"}, many), 4095);
  EXPECT_EQ(alignBySimilarity(v{"same", "same"}, many), 0);
}

TEST(Words, HighlightsOfAHunk) {
  std::vector<std::string> oldText = {"keep", "int x = foo(bar, baz);", "keep"};
  std::vector<std::string> newText = {"keep", "// added", "int x = foo(bar, qux);", "zzz", "keep"};
  hunkWords w = wordsOfHunk(Hunk{1, 2, 1, 4}, InlineWords, oldText, newText);
  EXPECT_EQ(w.offset, 1);
  ASSERT_EQ(w.oldWords.size(), 1u);
  EXPECT_EQ(w.oldWords[1], (ranges{{17, 20}}));
  ASSERT_EQ(w.newWords.size(), 1u);
  EXPECT_EQ(w.newWords[2], (ranges{{17, 20}}));
}

TEST(Words, HighlightsFromTexts) {
  rope::Text oldText = rope::New("keep\nint x = foo(bar, baz);\nkeep\n");
  rope::Text newText = rope::New("keep\n// added\nint x = foo(bar, qux);\nzzz\nkeep\n");
  hunkWords w = wordsOfHunk(Hunk{1, 2, 1, 4}, InlineWordsJoined, oldText, newText);
  EXPECT_EQ(w.offset, 1);
  EXPECT_EQ(w.oldWords, (std::map<int64_t, ranges>{{1, {{17, 20}}}}));
  EXPECT_EQ(w.newWords, (std::map<int64_t, ranges>{{2, {{17, 20}}}}));
}

TEST(Words, HighlightsPairOldLinesFromTheEnd) {
  // More old lines than new: old line i pairs with new line i - offset.
  std::vector<std::string> oldText = {"zzz", "value := 1"}, newText = {"value := 2"};
  hunkWords w = wordsOfHunk(Hunk{0, 2, 0, 1}, InlineWords, oldText, newText);
  EXPECT_EQ(w.offset, 1);
  EXPECT_EQ(w.oldWords.count(0), 0u);
  EXPECT_EQ(w.oldWords[1], (ranges{{9, 10}}));
  EXPECT_EQ(w.newWords[0], (ranges{{9, 10}}));
}

TEST(Words, HighlightsSkipped) {
  std::vector<std::string> oldText = {"a", "b"}, newText = {"a", "x", "b"};
  // A pure insertion is shown as wholly added.
  hunkWords w = wordsOfHunk(Hunk{1, 1, 1, 2}, InlineWords, oldText, newText);
  EXPECT_TRUE(w.oldWords.empty() && w.newWords.empty());
  EXPECT_EQ(w.offset, 0);
  // Off means no highlights.
  w = wordsOfHunk(Hunk{0, 1, 0, 1}, InlineOff, std::vector<std::string>{"a"}, std::vector<std::string>{"b"});
  EXPECT_TRUE(w.oldWords.empty() && w.newWords.empty());
  // A line longer than 1000 bytes is never diffed by words.
  std::vector<std::string> longOld = {std::string(1001, 'a')}, longNew = {std::string(1001, 'b')};
  w = wordsOfHunk(Hunk{0, 1, 0, 1}, InlineWords, longOld, longNew);
  EXPECT_TRUE(w.oldWords.empty() && w.newWords.empty());
  // A hunk reaching past the lines only sees the lines that exist.
  w = wordsOfHunk(Hunk{0, 5, 0, 5}, InlineWords, std::vector<std::string>{"a b"},
                  std::vector<std::string>{"a c"});
  EXPECT_EQ(w.oldWords[0], (ranges{{2, 3}}));
}

}  // namespace
}  // namespace kestrava::diff
