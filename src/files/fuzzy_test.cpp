// Fuzzy scores and the ranking order of quick open.
#include "files/fuzzy.h"

#include <gtest/gtest.h>

#include <unicode/uchar.h>

#include <algorithm>
#include <random>
#include <string>

#include "base/utf8.h"

namespace kestrava::files {
namespace {

TEST(FuzzyScore, Cases) {
  struct scoreCase {
    const char* path;
    const char* query;
    bool ok;
    int score;
  };
  const scoreCase cases[] = {
      // g after "/" (2 + 6), r e p consecutive (3 x 8), in the base name (+20), minus 20 / 4.
      {"internal/app/grep.go", "grep", true, 47},
      {"internal/app/grep.go", "GREP", true, 47},
      {"internal/app/grep.go", "gReP", true, 47},
      {"grep.go", "ga", false, 0},
      {"grep.go", "", true, 0},  // no length penalty for the empty query
      {"a", "a", true, 2 + 6 + 20},
      {"ab", "ba", false, 0},
      {"x_y", "y", true, 2 + 6 + 20},                 // after "_"
      {"dir/x-y.go", "xy", true, 2 + 6 + 2 + 6 - 2},  // "y" after "-"; "xy" not a substring
      {"aaa/bbb", "ab", true, 2 + 6 + 2 + 6 - 1},     // the base name lacks "a"
      {"a\\b", "b", true, 2 + 6 + 20},                // "\" still counts as a separator byte
      // Non-ASCII folds and matches by code point: "ö" after "/" (2 + 6), "l" right after
      // it (8), in the base name (+20), minus 13 bytes / 4.
      {"ÄRGER/Öl.go", "öl", true, 2 + 6 + 8 + 20 - 3},
      {"ÄRGER/Öl.go", "ÖL", true, 2 + 6 + 8 + 20 - 3},
      // No character is made of bytes taken from others: 皮 is E7 9A AE, 的 E7 9A 84 and
      // 完 E5 AE 8C; ö is C3 B6, ä C3 A4 and ¶ C2 B6.
      {"的完整.txt", "皮", false, 0},
      {"ä¶.md", "ö", false, 0},
      {"皮/的皮革.txt", "皮革", true, 2 + 6 + 2 + 20 - 4},  // the greedy match takes the first 皮
      {"的完整.txt", "完整", true, 2 + 8 + 20 - 3},
      {"docs/\xff\xfe.txt", "\xff\xfe", true,
       2 + 6 + 8 + 20 - 2},  // bytes that are not UTF-8 match themselves
      {"Kelvin\xe2\x84\xaa", "\xe2\x84\xaa", true, 2 + 6 + 20 - 2},  // KELVIN SIGN folds to "k"
  };
  for (const auto& c : cases) {
    fuzzyMatch m = fuzzyScore(c.path, c.query);
    EXPECT_EQ(m.ok, c.ok) << c.path << " / " << c.query;
    if (c.ok) {
      EXPECT_EQ(m.score, c.score) << c.path << " / " << c.query;
    }
  }
}

TEST(FuzzyScore, CaseFoldingIsSymmetric) {
  // Upper- and lower-case spellings of the same path score alike for any query.
  const char* paths[] = {"src/Main_Test.GO", "CMD/Server/Main.go", "ÉCOLE/Été.md"};
  const char* queries[] = {"main", "MAIN", "mt", "sm", "go", "été", "ÉT"};
  for (const char* p : paths)
    for (const char* q : queries) {
      std::string lower = p;
      std::transform(lower.begin(), lower.end(), lower.begin(),
                     [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; });
      if (lower.find("\xc3\x89") != std::string::npos) continue;  // ASCII lowering leaves É
      fuzzyMatch a = fuzzyScore(p, q), b = fuzzyScore(lower, q);
      EXPECT_EQ(a.ok, b.ok) << p << " / " << q;
      EXPECT_EQ(a.score, b.score) << p << " / " << q;
    }
}

// Whether the query's lower-cased code points occur in the path's in order, by a plain
// decoding independent of the matcher's.
bool subsequenceOfRunes(const std::string& path, const std::string& query) {
  auto runes = [](const std::string& s) {
    std::u32string out;
    for (size_t i = 0; i < s.size();) {
      auto d = utf8::DecodeRune(s, i);
      out += char32_t(u_tolower(UChar32(d.rune)));
      i += size_t(d.size);
    }
    return out;
  };
  std::u32string p = runes(path), q = runes(query);
  size_t k = 0;
  for (char32_t c : p)
    if (k < q.size() && c == q[k]) k++;
  return k == q.size();
}

TEST(FuzzyScore, AMatchHoldsTheQuerysCodePointsInOrder) {
  // Characters that share lead and continuation bytes, with ASCII and upper case mixed in.
  const char* alphabet[] = {"的", "完", "整", "皮", "革", "ä", "ö", "Ö", "¶", "é", "/", ".", "a", "B", "b"};
  std::mt19937 rng(44);
  auto pick = [&](size_t n) {
    std::string s;
    for (size_t i = 0; i < n; i++) s += alphabet[rng() % std::size(alphabet)];
    return s;
  };
  int matches = 0;
  for (int round = 0; round < 20000; round++) {
    std::string path = pick(1 + rng() % 12), query = pick(1 + rng() % 3);
    bool want = subsequenceOfRunes(path, query);
    ASSERT_EQ(fuzzyScore(path, query).ok, want) << path << " / " << query;
    matches += want;
  }
  EXPECT_GT(matches, 1000);  // the sweep reaches both answers
}

TEST(RankPaths, OrderAndLimit) {
  std::vector<std::string> paths = {"b/x.go", "a/x.go", "c/x.go", "x", "zz/none.md"};
  auto r = rankPaths(paths, "x", 10);
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[0].rel, "x");  // shortest: least length penalty
  // Equal scores: ascending by bytes.
  EXPECT_EQ(r[1].rel, "a/x.go");
  EXPECT_EQ(r[2].rel, "b/x.go");
  EXPECT_EQ(r[3].rel, "c/x.go");
  EXPECT_EQ(r[1].score, r[3].score);
  EXPECT_EQ(rankPaths(paths, "x", 2).size(), 2u);
  EXPECT_EQ(rankPaths(paths, "x", 2)[1].rel, "a/x.go");
}

TEST(RankPaths, EmptyQueryListsFirstPathsInOrder) {
  std::vector<std::string> paths;
  for (int i = 0; i < 100; i++)
    paths.push_back("f" + std::to_string(1000 - i * 7) + (i % 3 ? "/long/path.go" : ".go"));
  auto r = rankPaths(paths, "", 60);
  std::vector<std::string> sorted = paths;
  std::sort(sorted.begin(), sorted.end());
  ASSERT_EQ(r.size(), 60u);
  for (size_t i = 0; i < r.size(); i++) {
    EXPECT_EQ(r[i].rel, sorted[i]);
    EXPECT_EQ(r[i].score, 0);
  }
}

// A list long enough to be scored in slices ranks as one scored whole: ties between paths of
// different slices still go by bytes, and the best of each slice compete for the limit.
TEST(RankPaths, SlicedListRanksAsAWhole) {
  std::vector<std::string> paths;
  for (size_t i = 0; paths.size() < rankSliceFrom + 1000; i++)
    paths.push_back("d" + std::to_string(i * 7919 % 613) + "/f" + std::to_string(i % 977) + (i % 5 ? ".go" : "_x.md"));
  for (std::string_view q : {"", "x", "f9", "d6/f1.go"}) {
    std::vector<scored> want;
    for (const std::string& p : paths)
      if (fuzzyMatch m = fuzzyScore(p, q); m.ok) want.push_back({p, m.score});
    std::sort(want.begin(), want.end(),
              [](const scored& a, const scored& b) { return a.score != b.score ? a.score > b.score : a.rel < b.rel; });
    want.resize(std::min<size_t>(want.size(), 60));
    const std::vector<scored> got = rankPaths(paths, q, 60);
    ASSERT_EQ(got.size(), want.size()) << q;
    for (size_t i = 0; i < got.size(); i++) {
      EXPECT_EQ(got[i].rel, want[i].rel) << q << " #" << i;
      EXPECT_EQ(got[i].score, want[i].score) << q << " #" << i;
    }
  }
}

}  // namespace
}  // namespace kestrava::files
