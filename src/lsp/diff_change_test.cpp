// The one change between two texts: the reference scan's cases, and the rope scan from known
// edges against it on random texts and edits.
#include "lsp/diff_change.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace kestrava::lsp {

void PrintTo(const textChange& c, std::ostream* os) {
  *os << (c.Changed ? "" : "unchanged ") << "(" << c.Start.Line << "," << c.Start.Character << ")-(" << c.End.Line
      << "," << c.End.Character << ") " << ::testing::PrintToString(c.Text);
}

namespace {

const std::string grin = "\xF0\x9F\x98\x80";  // U+1F600: four bytes, two UTF-16 units

TEST(DiffChange, Cases) {
  struct Case {
    const char* name;
    std::string old, now;
    textChange want;
  } cases[] = {
      {"typing in a line", "ab\ncd\n", "ab\ncXd\n", {{1, 1}, {1, 1}, "X", true}},
      {"deleting a line", "a\nb\nc\n", "a\nc\n", {{1, 0}, {2, 0}, "", true}},
      {"the same text", "abc", "abc", {}},
      {"after an astral character", "a" + grin + "b", "a" + grin + "Xb", {{0, 3}, {0, 3}, "X", true}},
      // Two characters that share a lead byte: the prefix stops before it, not inside.
      {"sharing a lead byte", "\xC3\xA9", "\xC3\xA8", {{0, 0}, {0, 1}, "\xC3\xA8", true}},
      {"two different invalid bytes", "a\x80z", "a\xFFz", {{0, 1}, {0, 2}, "\xFF", true}},
      {"a repeated character inserted", "aaa", "aaaa", {{0, 3}, {0, 3}, "a", true}},
      {"everything replaced", "abc", "xyz", {{0, 0}, {0, 3}, "xyz", true}},
      {"into an empty text", "", "new\n", {{0, 0}, {0, 0}, "new\n", true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DiffChange(c.old, c.now), c.want);
    EXPECT_EQ(DiffRopes(rope::New(c.old), rope::New(c.now), 0, 0), c.want);
  }
}

// Bytes equal at the start and at the end of both texts.
std::pair<int64_t, int64_t> commonEdges(const std::string& a, const std::string& b) {
  size_t p = 0, s = 0;
  while (p < a.size() && p < b.size() && a[p] == b[p]) p++;
  while (s < a.size() && s < b.size() && a[a.size() - 1 - s] == b[b.size() - 1 - s]) s++;
  return {int64_t(p), int64_t(s)};
}

TEST(DiffRopes, MatchesTheWholeScanFromAnyKnownEdges) {
  // Pieces that make multi-byte characters, invalid and truncated sequences, and runs.
  const std::vector<std::string> pieces = {"a", "b", "\n", "\xC3\xA9", "\xE4\xB8\xAD", grin, "\x80",
                                           "\xFF", "\xE2\x82", "\xF0\x9F", "\xC3", "aaaa"};
  std::mt19937 rng(7);
  auto pick = [&](int n) { return int(rng() % unsigned(n)); };
  auto text = [&](int n) {
    std::string s;
    for (int i = pick(n); i > 0; i--) s += pieces[size_t(pick(int(pieces.size())))];
    return s;
  };
  for (int round = 0; round < 20000; round++) {
    // Long texts now and then, so that the scans cross their windows.
    std::string old = round % 50 == 0 ? text(3000) : text(30);
    std::string now = old;
    for (int edits = 1 + pick(3); edits > 0; edits--) {
      const size_t at = size_t(pick(int(now.size()) + 1));
      const size_t len = std::min(size_t(pick(4)), now.size() - at);
      now.replace(at, len, text(4));
    }
    const textChange want = DiffChange(old, now);
    const auto [p, s] = commonEdges(old, now);
    const int64_t knownP = pick(3) == 0 ? p : pick(int(p) + 1), knownS = pick(3) == 0 ? s : pick(int(s) + 1);
    ASSERT_EQ(DiffRopes(rope::New(old), rope::New(now), knownP, knownS), want)
        << ::testing::PrintToString(old) << " -> " << ::testing::PrintToString(now) << " known " << knownP << "/"
        << knownS;
  }
}

TEST(PositionAt, CountsUTF16Units) {
  const rope::Text t = rope::New("x\n" + grin + "y");
  EXPECT_EQ(PositionAt(t, 7), (Position{1, 3}));
  EXPECT_EQ(PositionAt(t, 99), (Position{1, 3}));
}

}  // namespace
}  // namespace kestrava::lsp
