// The batched replace against the same splices applied one by one.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "rope/batch.h"
#include "rope/rope.h"
#include "rope/rope_test_util.h"

namespace kestrava::rope {
namespace {

class Gen {
 public:
  explicit Gen(uint32_t seed) : rng_(seed) {}
  int64_t range(int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(rng_); }
  bool chance(int percent) { return range(0, 99) < percent; }

  // ASCII, line breaks, multi-byte code points and (unless valid) the halves of broken
  // ones, so that splices join and cut sequences at leaf boundaries.
  std::string text(int64_t bytes, bool ascii, bool valid = false) {
    static const char* const pieces[] = {"\n", "中", "文字", "\xF0\x9F\x98\x80", "é", "\xFF", "\x80",
                                         "\xE4\xB8", "\xAD", "\xF0\x9F", "\x98\x80", "\xC3"};
    const int64_t kinds = valid ? 5 : int64_t(std::size(pieces));
    std::string out;
    while (int64_t(out.size()) < bytes) {
      if (ascii || chance(40)) {
        out.append(size_t(range(1, 30)), char('a' + range(0, 25)));
      } else {
        out += pieces[range(0, kinds - 1)];
      }
    }
    return out;
  }

 private:
  std::mt19937 rng_;
};

struct Case {
  const char* name;
  int64_t textBytes;
  bool ascii;
  int edits;
  int64_t maxInsert;  // bytes
  bool valid = false;  // no broken sequences in the text or the inserts
};

// Sorted splices over a text of len bytes: insertions, deletions and replacements, some
// adjacent, some at the same offset, some at either end, and a few reversed or outside.
std::vector<Splice> splices(Gen& g, int64_t len, int count, int64_t maxInsert, std::vector<std::string>& texts,
                            bool valid = false) {
  std::vector<int64_t> at;
  for (int i = 0; i < count; i++) at.push_back(g.range(0, len));
  if (count > 1) {
    at[0] = 0;
    at[1] = len;
  }
  std::sort(at.begin(), at.end());
  texts.clear();
  texts.reserve(size_t(count));
  std::vector<Splice> out;
  for (int i = 0; i < count; i++) {
    int64_t next = i + 1 < count ? at[size_t(i) + 1] : len;
    int64_t from = at[size_t(i)], to = from;
    if (g.chance(40)) to = g.chance(50) ? next : g.range(from, next);
    if (g.chance(3)) to = from - g.range(1, 5);    // reversed: removes nothing
    if (g.chance(2)) to = len + g.range(1, 5);     // past the end: overlaps what follows
    texts.push_back(g.chance(70) ? g.text(g.range(1, maxInsert), g.chance(50), valid) : "");
    out.push_back({from, to, texts.back()});
  }
  return out;
}

// ReplaceBytes splice by splice, each shifted by the ones before it; lines gets the lines
// of each clamped range's ends in the old text.
NodePtr sequential(NodePtr n, const std::vector<Splice>& list, std::string& model, std::vector<int64_t>& lines) {
  const Text old(n);
  int64_t len = Sum(n).Bytes, prevEnd = 0, shift = 0;
  lines.clear();
  for (const Splice& s : list) {
    int64_t from = std::max(std::clamp<int64_t>(s.From, 0, len), prevEnd);
    int64_t to = std::max(from, std::clamp<int64_t>(s.To, 0, len));
    prevEnd = to;
    lines.push_back(old.LineOf(from));
    lines.push_back(old.LineOf(to));
    n = ReplaceBytes(n, from + shift, to + shift, s.Text);
    model.replace(size_t(from + shift), size_t(to - from), s.Text);
    shift += int64_t(s.Text.size()) - (to - from);
  }
  return n;
}

NodePtr sequential(NodePtr n, const std::vector<Splice>& list, std::string& model) {
  std::vector<int64_t> lines;
  return sequential(std::move(n), list, model, lines);
}

TEST(RopeBatch, EqualsSequentialReplace) {
  const Case cases[] = {
      {"empty text", 0, false, 50, 20},
      {"one splice", 300000, false, 1, 5000},
      {"two splices", 9000, true, 2, 10},
      {"small mixed", 3000, false, 40, 8},
      {"large inserts", 60000, false, 30, 20000},
      {"mixed 1k", 400000, false, 1000, 12},
      {"ascii 20k", 1 << 20, true, 20000, 3},
      {"mixed 20k", 1 << 20, false, 20000, 6},
      {"valid 1k", 400000, false, 1000, 12, true},
      {"valid 20k", 1 << 20, false, 20000, 6, true},
  };
  for (const Case& c : cases) {
    for (uint32_t seed = 1; seed <= 4; seed++) {
      SCOPED_TRACE(std::string(c.name) + " seed " + std::to_string(seed));
      Gen g(seed * 7919 + uint32_t(c.edits));
      std::string s = g.text(c.textBytes, c.ascii, c.valid);
      NodePtr base = Build(s);
      std::vector<std::string> texts;
      std::vector<Splice> list = splices(g, int64_t(s.size()), c.edits, c.maxInsert, texts, c.valid);
      std::string model = s;
      std::vector<int64_t> wantLines;
      NodePtr want = sequential(base, list, model, wantLines);
      std::vector<int64_t> lines(2 * list.size(), -1);
      NodePtr got = ReplaceBatch(base, list, nullptr, lines);
      ASSERT_EQ(Text(got).String(), model);
      EXPECT_EQ(lines, wantLines);
      EXPECT_EQ(Sum(got), Sum(want));
      EXPECT_EQ(Sum(got), Summarize(model));
      EXPECT_EQ(testing::CheckRope(got), "");
      EXPECT_EQ(Text(base).String(), s) << "the input rope changed";
    }
  }
}

TEST(RopeBatch, AdjacentSplicesAndCutSequences) {
  // Each row: text, splices, the result.
  struct Row {
    std::string text;
    std::vector<Splice> list;
    std::string want;
  };
  const Row rows[] = {
      {"abc", {{0, 0, "x"}, {0, 0, "y"}, {3, 3, "z"}}, "xyabcz"},
      {"abcdef", {{1, 2, "X"}, {2, 4, ""}, {4, 5, "Y"}}, "aXYf"},
      {"abcdef", {{4, 2, "-"}, {3, 5, "+"}}, "abcd-+f"},
      {"\xE4\xB8" "x" "\xAD", {{2, 3, ""}, {4, 4, "y"}}, "中y"},
      {"abc", {{-5, 1, ""}, {2, 99, "Q"}}, "bQ"},
      {"abc", {{0, 3, ""}, {3, 3, ""}}, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    NodePtr got = ReplaceBatch(Build(r.text), r.list);
    EXPECT_EQ(Text(got).String(), r.want);
    EXPECT_EQ(Sum(got), Summarize(r.want));
  }
}

// Deletions across leaf boundaries that leave one code point's bytes on both sides.
TEST(RopeBatch, LeafBoundariesKeepCodePointsWhole) {
  std::string s;
  for (int i = 0; i < 20000; i++) s += "中";
  NodePtr base = Build(s);
  std::vector<Splice> list;
  int64_t at = 0;
  for (int64_t len : testing::LeafSizes(base)) {
    at += len;
    if (at + 1 < int64_t(s.size())) list.push_back({at - 2, at + 1, ""});
  }
  ASSERT_GT(list.size(), size_t(10));
  std::string model = s;
  NodePtr want = sequential(base, list, model);
  NodePtr got = ReplaceBatch(base, list);
  EXPECT_EQ(Text(got).String(), model);
  EXPECT_EQ(Sum(got), Sum(want));
  EXPECT_EQ(testing::CheckRope(got), "");
}

// Untouched leaves are shared, and dropped counts the leaves that are not.
TEST(RopeBatch, SharesUntouchedLeaves) {
  Gen g(3);
  std::string s = g.text(1 << 20, false);
  NodePtr base = Build(s);
  std::vector<const Node*> before;
  testing::collectLeaves(base.get(), before);
  const std::vector<Splice> lists[] = {
      {{1000, 1001, "ab"}, {500000, 500000, "x"}, {900000, 900010, ""}},
      {{4000, 4200, "y"}},
      {{5000, 5000, "z"}},
  };
  for (const auto& list : lists) {
    int64_t dropped = 0;
    NodePtr got = ReplaceBatch(base, list, &dropped);
    std::vector<const Node*> after;
    testing::collectLeaves(got.get(), after);
    std::unordered_set<const Node*> kept(after.begin(), after.end());
    size_t shared = 0;
    int64_t gone = 0;
    for (const Node* l : before) {
      if (kept.count(l)) {
        shared++;
      } else {
        gone += l->sum.Bytes;
      }
    }
    EXPECT_GE(shared + 3, before.size());
    EXPECT_EQ(dropped, gone);
  }
}

}  // namespace
}  // namespace kestrava::rope
