#include "diff/lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "diff/diff_test_util.h"

namespace kestrava::diff {
namespace {

using strings = std::vector<std::string>;

std::vector<Hunk> diff(const strings& a, const strings& b) { return Lines(a, b); }

strings repeat(const std::string& line, int times) { return strings(size_t(times), line); }

strings concat(std::initializer_list<strings> parts) {
  strings out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

struct linesCase {
  const char* name;
  strings a, b;
  std::vector<Hunk> want;
};

const std::string P = "P", Q = "Q", R = "R", S = "S", E = "", I = "    I";

class LinesCases : public ::testing::TestWithParam<linesCase> {};

TEST_P(LinesCases, Hunks) {
  const auto& c = GetParam();
  auto got = diff(c.a, c.b);
  EXPECT_EQ(got, c.want);
  EXPECT_EQ(testing::applyHunks(c.a, c.b, got), c.b);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, LinesCases,
    ::testing::Values(linesCase{"Equal", {"a", "b"}, {"a", "b"}, {}}, linesCase{"BothEmpty", {}, {}, {}},
                      linesCase{"EmptyOld", {}, {"a", "b", "c"}, {{0, 0, 0, 3}}},
                      linesCase{"EmptyNew", {"a", "b"}, {}, {{0, 2, 0, 0}}},
                      linesCase{"Insertion", {"a", "b"}, {"a", "x", "b"}, {{1, 1, 1, 2}}},
                      linesCase{"Deletion", {"a", "b", "c"}, {"a", "c"}, {{1, 2, 1, 1}}},
                      linesCase{"Replacement", {"a", "b", "c"}, {"a", "x", "y", "c"}, {{1, 2, 1, 3}}},
                      linesCase{"TrailingLineFeedCounts", {"a\n", "b"}, {"a", "b"}, {{0, 1, 0, 1}}},
                      linesCase{"NothingTrimmed", {"a ", "B"}, {"a", "b"}, {{0, 2, 0, 2}}},
                      // The inserted block could stand at new lines 1-3, 2-4 or 3-5; the blank line
                      // before R makes 3-5 read best.
                      linesCase{"BlankLineScore", {P, Q, E, R, Q}, {P, Q, E, S, Q, E, R, Q}, {{3, 3, 3, 6}}},
                      linesCase{"IndentScore", {P, I, Q, R}, {P, I, Q, S, I, Q, R}, {{3, 3, 3, 6}}},
                      // Both places score the same: the lower one wins.
                      linesCase{"TieGoesLower", {P, Q, R}, {P, Q, S, Q, R}, {{2, 2, 2, 4}}},
                      // The added P could follow the other P, but it lines up with the removed blank.
                      linesCase{"AlignsWithOtherSide", {E, P}, {P, P}, {{0, 1, 0, 1}}},
                      // A block of 120 lines that can slide 120 places is scored only over the 101
                      // ends nearest the end, so the blank lines at the top no longer attract it; when
                      // it can slide 80 places they do.
                      linesCase{"SlidingWindow",
                                concat({repeat(E, 3), repeat("x", 120), {"end"}}),
                                concat({repeat(E, 3), repeat("x", 240), {"end"}}),
                                {{123, 123, 123, 243}}},
                      linesCase{"SlidingWithinWindow",
                                concat({repeat(E, 3), repeat("x", 80), {"end"}}),
                                concat({repeat(E, 3), repeat("x", 200), {"end"}}),
                                {{3, 3, 3, 123}}},
                      // Nothing in common at all.
                      linesCase{"Disjoint", {"a", "b"}, {"c", "d", "e"}, {{0, 2, 0, 3}}},
                      // The shared first and last lines are dropped before the search anchors on "x"
                      // (git anchors on the run "x u" and gives {1,1,1,2} {3,4,4,4}).
                      linesCase{"DropsSharedEnds",
                                {"x", "u", "x", "x"},
                                {"x", "x", "u", "x"},
                                {{1, 2, 1, 1}, {3, 3, 2, 3}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Minimal number of changed lines (old plus new), by dynamic programming.
int64_t minimalChanges(const strings& a, const strings& b) {
  std::vector<std::vector<int>> l(a.size() + 1, std::vector<int>(b.size() + 1));
  for (size_t i = a.size(); i-- > 0;)
    for (size_t j = b.size(); j-- > 0;)
      l[i][j] = a[i] == b[j] ? l[i + 1][j + 1] + 1 : std::max(l[i + 1][j], l[i][j + 1]);
  return int64_t(a.size() + b.size()) - 2 * l[0][0];
}

int64_t changes(const std::vector<Hunk>& hs) {
  int64_t c = 0;
  for (const Hunk& h : hs) c += (h.A1 - h.A0) + (h.B1 - h.B0);
  return c;
}

// Every shared line occurs more than 64 times in the old region, so the histogram search
// hands the region to the Myers search, which is minimal at this size; the histogram
// search alone would have found no anchor and replaced everything.
TEST(Lines, TooCommonFallsBackToMyers) {
  strings a = repeat("x", 70), b;
  for (int i = 0; i < 35; i++) b.insert(b.end(), {"q", "x"});
  b.push_back("q");
  auto got = diff(a, b);
  EXPECT_TRUE(testing::wellFormed(got, int64_t(a.size()), int64_t(b.size())));
  EXPECT_EQ(testing::applyHunks(a, b, got), b);
  EXPECT_EQ(changes(got), minimalChanges(a, b));
  EXPECT_GT(got.size(), 1u);
}

// Random pairs from tiny alphabets (so that lines repeat far more than 64 times and the
// Myers search with its cost limit does most of the work): the hunks are well formed and
// turn the old lines into the new ones.
TEST(Lines, RandomPairsApply) {
  std::mt19937 rng(7);
  for (int it = 0; it < 60; it++) {
    int alphabet = 2 + it % 4;
    auto gen = [&](int len) {
      strings out(static_cast<size_t>(len));
      for (auto& l : out) l = std::string(1, char('a' + rng() % alphabet));
      return out;
    };
    strings a = gen(int(rng() % 1500)), b;
    if (it % 3 == 0) {
      b = gen(int(rng() % 1500));
    } else {
      b = a;
      for (int k = 0; k < 40 && !b.empty(); k++) {
        size_t p = rng() % b.size();
        if (rng() % 2)
          b.erase(b.begin() + long(p));
        else
          b.insert(b.begin() + long(p), std::string(1, char('a' + rng() % (alphabet + 1))));
      }
    }
    auto got = diff(a, b);
    ASSERT_TRUE(testing::wellFormed(got, int64_t(a.size()), int64_t(b.size()))) << it;
    ASSERT_EQ(testing::applyHunks(a, b, got), b) << it;
  }
}

// Two unrelated long texts of a two-line alphabet: the cost limit cuts the search off,
// and the result still turns one into the other.
TEST(Lines, CostLimitStaysCorrect) {
  std::mt19937 rng(11);
  strings a(20000), b(20000);
  for (auto& l : a) l = rng() % 2 ? "0" : "1";
  for (auto& l : b) l = rng() % 2 ? "0" : "1";
  auto got = diff(a, b);
  ASSERT_TRUE(testing::wellFormed(got, int64_t(a.size()), int64_t(b.size())));
  EXPECT_EQ(testing::applyHunks(a, b, got), b);
}

// Random pairs on which every shared id occurs more than 64 times in the old region, so
// the Myers search does all the work; below its cost limit it is minimal.
TEST(Ints, MyersIsMinimalBelowTheCostLimit) {
  std::mt19937 rng(3);
  int checked = 0;
  for (int it = 0; it < 120; it++) {
    std::vector<int32_t> a(200 + rng() % 200), b;
    for (auto& x : a) x = int32_t(rng() % 2);
    if (it % 2) {
      b = a;
      for (int k = 0; k < 20; k++) {
        size_t p = rng() % b.size();
        if (rng() % 2)
          b.erase(b.begin() + long(p));
        else
          b.insert(b.begin() + long(p), int32_t(rng() % 2));
      }
    } else {
      b.resize(200 + rng() % 200);
      for (auto& x : b) x = int32_t(rng() % 2);
    }
    size_t pre = 0, suf = 0;
    while (pre < a.size() && pre < b.size() && a[pre] == b[pre]) pre++;
    while (suf < a.size() - pre && suf < b.size() - pre && a[a.size() - 1 - suf] == b[b.size() - 1 - suf])
      suf++;
    auto ones = std::count(a.begin() + long(pre), a.end() - long(suf), 1);
    if (ones <= 64 || int64_t(a.size() - pre - suf) - ones <= 64) continue;
    checked++;
    strings sa, sb;
    for (int32_t x : a) sa.push_back(std::to_string(x));
    for (int32_t x : b) sb.push_back(std::to_string(x));
    auto got = Ints(a, b);
    ASSERT_TRUE(testing::wellFormed(got, int64_t(a.size()), int64_t(b.size()))) << it;
    ASSERT_EQ(changes(got), minimalChanges(sa, sb)) << it;
  }
  EXPECT_GT(checked, 60);
}

// Each unchanged line anchors one level deeper; past 256 levels the rest goes to the
// Myers search, which finds the same single-line replacements.
TEST(Lines, DeepAnchorsHandOverToMyers) {
  strings a, b;
  std::vector<Hunk> want;
  for (int64_t i = 0; i < 600; i++) {
    a.insert(a.end(), {"u" + std::to_string(i), "x"});
    b.insert(b.end(), {"u" + std::to_string(i), "y" + std::to_string(i)});
    want.push_back({2 * i + 1, 2 * i + 2, 2 * i + 1, 2 * i + 2});
  }
  EXPECT_EQ(diff(a, b), want);
}

TEST(Lines, StringViewsAndStringsAgree) {
  strings a = {"a", "b", "c", "d"}, b = {"a", "c", "x", "d"};
  std::vector<std::string_view> va(a.begin(), a.end()), vb(b.begin(), b.end());
  EXPECT_EQ(Lines(va, vb), diff(a, b));
}

TEST(Intern, IdsInOrderOfFirstAppearance) {
  strings a = {"x", "y", "x"}, b = {"z", "y", "w", "z"};
  Interned got = Intern(std::span<const std::string>(a), std::span<const std::string>(b));
  EXPECT_EQ(got.Old, (std::vector<int32_t>{0, 1, 0}));
  EXPECT_EQ(got.New, (std::vector<int32_t>{2, 1, 3, 2}));
}

TEST(Ints, SameSearchWithoutSliding) {
  // The search puts this insertion at the lower place, where the lines would keep it too.
  std::vector<int32_t> a = {7, -3, 9}, b = {7, -3, 5, -3, 9};
  EXPECT_EQ(Ints(a, b), (std::vector<Hunk>{{2, 2, 2, 4}}));
  // Here the lines slide the added "a" up to the start of the file; Ints keeps it where
  // the search put it.
  strings la = {"a", "  b"}, lb = {"a", "a", "  b"};
  Interned ids = Intern(std::span<const std::string>(la), std::span<const std::string>(lb));
  EXPECT_EQ(Lines(la, lb), (std::vector<Hunk>{{0, 0, 0, 1}}));
  EXPECT_EQ(Ints(ids.Old, ids.New), (std::vector<Hunk>{{1, 1, 1, 2}}));
  std::vector<int32_t> c = {1, 2, 3, 1}, d = {1, 2, 1};
  EXPECT_EQ(Ints(c, d), (std::vector<Hunk>{{2, 3, 2, 2}}));
  EXPECT_TRUE(Ints(a, a).empty());
  EXPECT_EQ(Ints({}, a), (std::vector<Hunk>{{0, 0, 0, 3}}));
}

}  // namespace
}  // namespace kestrava::diff
