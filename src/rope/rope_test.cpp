#include "rope/rope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "rope/rope_test_util.h"
#include "rope/slab.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace kestrava::rope {
namespace {

using testing::CheckRope;
using testing::LeafSizes;

TEST(Rope, EmptyText) {
  Text t = New("");
  EXPECT_EQ(t.Root(), nullptr);
  EXPECT_EQ(t.Len(), 0);
  EXPECT_EQ(t.LineCount(), 1);
  EXPECT_EQ(t.LineStart(0), 0);
  EXPECT_EQ(t.LineEnd(0), 0);
  EXPECT_EQ(t.String(), "");
  EXPECT_EQ(Sum(t.Root()), Summary{});
  EXPECT_EQ(t.ByteAt(0), 0);
  EXPECT_EQ(t.RuneAt(0).size, 0);
}

// The counts by decoding one code point at a time, as every reader of the text does.
Summary referenceCounts(std::string_view s) {
  Summary r{int64_t(s.size()), 0, 0, 0};
  for (size_t i = 0; i < s.size();) {
    utf8::Decoded d = utf8::DecodeRune(s, i);
    r.Runes++;
    r.Units += d.size == 4 ? 2 : 1;
    i += size_t(d.size);
  }
  r.Lines = int64_t(std::count(s.begin(), s.end(), '\n'));
  return r;
}

TEST(Rope, SummarizeFollowsTheDecodingRule) {
  const std::vector<std::string> cases = {"",
                                          "plain ascii\n",
                                          "中文\n",
                                          "\xF0\x9F\x98\x80",
                                          "\xED\x9F\xBF",
                                          "\xED\xA0\x80",
                                          "\xE0\xA0\x80",
                                          "\xE0\x9F\xBF",
                                          "\xF0\x90\x80\x80",
                                          "\xF0\x8F\xBF\xBF",
                                          "\xF4\x8F\xBF\xBF",
                                          "\xF4\x90\x80\x80",
                                          "\xC0\xAF",
                                          "\xC1\xBF",
                                          "\xC2\x80",
                                          "\xF5\x80\x80\x80",
                                          "\xFF",
                                          "\x80",
                                          "\xE4\xB8",
                                          "\xE4\xB8"
                                          "a"};
  for (const std::string& c : cases) {
    // Also placed across a 16-byte boundary and at the very end of a longer text.
    for (const std::string& s :
         {c, std::string(13, 'x') + c + std::string(20, 'y'), std::string(31, 'z') + c}) {
      EXPECT_EQ(Summarize(s), referenceCounts(s)) << ::testing::PrintToString(s);
    }
  }
  // Random bytes drawn mostly from lead and continuation bytes.
  std::mt19937 rng(17);
  const unsigned char bytes[] = {0xE0, 0xED, 0xF0, 0xF4, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF,
                                 0xC1, 0xC2, 0xE4, 0xB8, 0xF5, 'a',  '\n', 0xDF, 0xEF, 0xF3};
  for (int i = 0; i < 3000; i++) {
    std::string s(rng() % 80, '\0');
    for (char& ch : s) ch = char(bytes[rng() % std::size(bytes)]);
    ASSERT_EQ(Summarize(s), referenceCounts(s)) << ::testing::PrintToString(s);
  }
  // Valid text of every length class, which takes the vector path.
  std::string valid;
  for (int i = 0; i < 500; i++)
    valid += i % 7 == 0 ? "\xF0\x9F\x98\x80" : i % 3 == 0 ? "é" : i % 2 ? "中" : "a\n";
  for (size_t k = 0; k <= valid.size(); k += 7) {
    ASSERT_EQ(Summarize(std::string_view(valid).substr(0, k)),
              referenceCounts(std::string_view(valid).substr(0, k)))
        << k;
  }
}

// Long pieces of valid text with a few bytes broken, so that the block-wise scan
// meets errors at every place of a block and across block edges.
TEST(Rope, SummarizeLongTextsWithSparseErrors) {
  std::mt19937 rng(23);
  const std::vector<std::string> pieces = {
      "a", "\n", "中", "é", "\xF0\x9F\x98\x80", "xyz ", "\xED\x9F\xBF", "\xF4\x8F\xBF\xBF"};
  const unsigned char breakers[] = {0x80, 0xBF, 0xC0, 0xC2, 0xE0, 0xED, 0xF0, 0xF4, 0xF5, 0xFF, 'q'};
  for (int i = 0; i < 400; i++) {
    std::string s;
    size_t len = rng() % 700;
    while (s.size() < len) s += pieces[rng() % pieces.size()];
    int errors = int(rng() % 3);
    for (int e = 0; e < errors && !s.empty(); e++)
      s[rng() % s.size()] = char(breakers[rng() % std::size(breakers)]);
    if (rng() % 4 == 0 && !s.empty()) s.resize(s.size() - 1);  // may cut the last sequence
    ASSERT_EQ(Summarize(s), referenceCounts(s)) << ::testing::PrintToString(s);
    std::string three = s + s + s;  // also copied into leaves as Build counts them
    NodePtr built = Build(three);
    ASSERT_EQ(Sum(built), referenceCounts(three));
    ASSERT_EQ(CheckRope(built), "");
  }
}

// Large builds carve their nodes from shared slabs; every version stays intact while
// others are dropped in any order, also on other threads.
TEST(Rope, LargeBuildsOutliveEachOther) {
  std::string s;
  for (int i = 0; s.size() < (5u << 20); i++)
    s += i % 3 ? "line of text 中文 " + std::to_string(i) + "\n" : "\xF0\x9F\x98\x80\n";
  std::vector<Text> versions;
  versions.push_back(New(s));
  ASSERT_EQ(CheckRope(versions[0].Root()), "");
  std::string want = s;
  for (int i = 0; i < 200; i++) {
    int64_t at = int64_t((uint64_t(i) * 2654435761u) % want.size());
    versions.push_back(versions.back().Replace(at, at + 3, "edit"));
    want.replace(size_t(at), std::min<size_t>(3, want.size() - size_t(at)), "edit");
  }
  versions.erase(versions.begin());  // the built rope itself goes first
  Text last = versions.back();
  std::thread other([moved = std::move(versions)]() mutable { moved.clear(); });
  other.join();
  EXPECT_EQ(last.String(), want);
  EXPECT_EQ(CheckRope(last.Root()), "");
  // Built again while the slabs of the first build are being reused.
  for (int k = 0; k < 3; k++) EXPECT_EQ(New(want).String(), want);
}

#if defined(__linux__)
// The pages of [p, p + n), for the residency checks below.
void addPages(std::set<uintptr_t>& pages, const void* p, size_t n) {
  auto a = reinterpret_cast<uintptr_t>(p);
  for (uintptr_t q = a & ~uintptr_t(4095); q < a + n; q += 4096) pages.insert(q);
}

void nodePages(const Node* n, std::set<uintptr_t>& pages) {
  addPages(pages, n, sizeof(Node) + size_t(n->IsLeaf() ? n->sum.Bytes : 0));
  if (n->IsLeaf()) return;
  nodePages(n->left, pages);
  nodePages(n->right, pages);
}

// Once no version holds them, the pages of a large build's leaves go back to the
// system: a slab freed whole, and the freed part of a slab that another version still
// uses, also when a whole rope goes at once.
TEST(Rope, FreedLeavesGiveTheirPagesBack) {
  std::string s;
  for (int i = 0; s.size() < (6u << 20); i++) s += "line " + std::to_string(i) + " of the text\n";
  NodePtr all = Build(s);
  auto [head, tail] = Split(all, 3 << 20);  // the tail keeps the leaves from 3 MiB on
  std::set<uintptr_t> live, freed;
  nodePages(tail.get(), live);
  std::vector<const Node*> leaves;
  testing::collectLeaves(head.get(), leaves);
  for (const Node* l : leaves) addPages(freed, l->text().data(), l->text().size());
  std::erase_if(freed, [&](uintptr_t q) { return live.count(q) > 0; });
  all = nullptr;
  head = nullptr;
  int resident = 0;
  for (uintptr_t q : freed) {
    unsigned char in = 0;
    ASSERT_EQ(mincore(reinterpret_cast<void*>(q), 4096, &in), 0);
    resident += in & 1;
  }
  // Emptied pages go back in batches of 16; the slab's first page holds its header.
  EXPECT_GT(freed.size(), 700u);
  EXPECT_LE(resident, 17) << "of " << freed.size() << " freed pages";
  std::string kept;
  Read(tail, 0, 20, kept);
  EXPECT_EQ(kept, s.substr(3 << 20, 20));
}

// A page emptied while its slab is still carved, then carved again, is not given back
// when later pages empty: it holds a live block.
TEST(Rope, APageCarvedAgainAfterItEmptiedStays) {
  constexpr size_t page = 4096;
  auto slabs = std::make_unique<Slabs>(size_t(1) << 20);
  void* first = slabs->Alloc(64);
  size_t used = reinterpret_cast<uintptr_t>(first) % page + 64;
  void* fill = slabs->Alloc(page - used);  // up to the second page
  void* gone = slabs->Alloc(64);
  ASSERT_EQ(reinterpret_cast<uintptr_t>(gone) % page, 0u);
  Slabs::Release(gone, 64);  // the second page is empty for a moment
  char* kept = static_cast<char*>(slabs->Alloc(64));
  std::memset(kept, 'x', 64);
  std::vector<void*> pages;
  for (int i = 0; i < 40; i++) pages.push_back(slabs->Alloc(page));
  slabs.reset();                                  // carving ends
  for (void* p : pages) Slabs::Release(p, page);  // batches of emptied pages go back
  EXPECT_EQ(std::string(kept, 64), std::string(64, 'x'));
  for (void* p : {first, fill, static_cast<void*>(kept)}) Slabs::Release(p, p == fill ? page - used : 64);
}
#endif

TEST(Rope, BuildCutsLeavesOnCodePoints) {
  EXPECT_EQ(LeafSizes(Build(std::string(10000, 'a'))), (std::vector<int64_t>{4096, 4096, 1808}));
  // A three-byte code point starting at byte 4095 stays whole in the first leaf.
  std::string s = std::string(4095, 'a') + "中" + std::string(100, 'b');
  EXPECT_EQ(LeafSizes(Build(s)), (std::vector<int64_t>{4098, 100}));
  // An invalid byte is one code point: the cut is right after the 4096th byte.
  std::string bad = std::string(4095, 'a') + "\xE4\xB8" + std::string(10, 'b');
  EXPECT_EQ(LeafSizes(Build(bad)), (std::vector<int64_t>{4096, 11}));
  NodePtr big = Build(std::string(1 << 20, 'x'));
  EXPECT_EQ(big->height, 9);  // 256 leaves, minimal height
  EXPECT_EQ(CheckRope(big), "");
}

TEST(Rope, JoinMergesLeavesThatFit) {
  NodePtr one = Join(Build(std::string(3000, 'a')), Build(std::string(1096, 'b')));
  EXPECT_EQ(one->height, 1);
  EXPECT_EQ(one->sum.Bytes, 4096);
  NodePtr two = Join(Build(std::string(3000, 'a')), Build(std::string(1097, 'b')));
  EXPECT_EQ(two->height, 2);
  EXPECT_EQ(Text(two).String(), std::string(3000, 'a') + std::string(1097, 'b'));
  EXPECT_EQ(Join(nullptr, nullptr), nullptr);
}

TEST(Rope, SplitCutsAtTheByte) {
  std::string s = "ab中cd";
  for (int64_t i = -1; i <= int64_t(s.size()) + 1; i++) {
    auto [l, r] = Split(Build(s), i);
    size_t k = size_t(std::clamp<int64_t>(i, 0, int64_t(s.size())));
    EXPECT_EQ(Text(l).String(), s.substr(0, k)) << i;
    EXPECT_EQ(Text(r).String(), s.substr(k)) << i;
    EXPECT_EQ(CheckRope(l), "");
    EXPECT_EQ(CheckRope(r), "");
  }
}

struct ReplaceCase {
  int64_t from, to;
  std::string with, want;
};

TEST(Rope, ReplaceBytesClamps) {
  const std::vector<ReplaceCase> cases = {
      {5, 2, "X", "01234X56789"},  // reversed range inserts at from
      {-3, 2, "", "23456789"},     // negative from acts as 0
      {8, 50, "!", "01234567!"},   // beyond Len acts as Len
      {20, 30, "end", "0123456789end"}, {0, 10, "", ""}, {3, 3, "", "0123456789"},
  };
  for (const auto& c : cases) {
    Text t = New("0123456789").Replace(c.from, c.to, c.with);
    EXPECT_EQ(t.String(), c.want) << c.from << ".." << c.to;
    EXPECT_EQ(CheckRope(t.Root()), "");
  }
}

TEST(Rope, ReplaceInCodePoints) {
  NodePtr n = Build("é0123456789");
  EXPECT_EQ(Text(Replace(n, 7, 3, "_")).String(), "é01_6789");
  EXPECT_EQ(Text(Replace(n, 1, 1, "x")).String(), "éx0123456789");
  EXPECT_EQ(Text(Replace(n, -2, 1, "")).String(), "0123456789");
  EXPECT_EQ(Text(Replace(n, 9, 99, "")).String(), "é01234567");
}

TEST(Rope, UnitConversions) {
  NodePtr n = Build(
      "a\xF0\x9F\x98\x80"
      "b");  // a, U+1F600, b
  const int64_t bytes[] = {0, 1, 1, 5, 6, 6};
  const int64_t runes[] = {0, 1, 1, 2, 3, 3};
  for (int64_t u = 0; u <= 5; u++) {
    EXPECT_EQ(ByteOfUnit(n, u), bytes[u]) << u;
    EXPECT_EQ(RuneOfUnit(n, u), runes[u]) << u;
  }
  EXPECT_EQ(RuneOfUnit(n, -1), 0);
  Text t(n);
  EXPECT_EQ(t.UTF16(5), 3);
  EXPECT_EQ(t.UTF16(2), 2);  // inside the pair's bytes: each counts as one unit
  EXPECT_EQ(t.FromUTF16(3), 5);
  EXPECT_EQ(ByteOfRune(n, 2), 5);
  EXPECT_EQ(ByteOfRune(n, 9), 6);
  EXPECT_EQ(ByteOfRune(n, -1), 0);
}

TEST(Rope, Lines) {
  Text t = New("one\ntwo\n\nfour\n");
  EXPECT_EQ(t.LineCount(), 5);
  const std::vector<std::pair<int64_t, std::string>> lines = {
      {0, "one"}, {1, "two"}, {2, ""}, {3, "four"}, {4, ""}};
  for (const auto& [k, want] : lines) EXPECT_EQ(t.Line(k), want) << k;
  EXPECT_EQ(t.LineStart(3), 9);
  EXPECT_EQ(t.LineStart(9), t.Len());
  EXPECT_EQ(t.LineEnd(3), 13);
  EXPECT_EQ(t.LineEnd(4), t.Len());
  EXPECT_EQ(t.LineOf(0), 0);
  EXPECT_EQ(t.LineOf(4), 1);
  EXPECT_EQ(t.LineOf(99), 4);
  // Line numbers at the ends of the range clamp like any other.
  EXPECT_EQ(t.LineEnd(INT64_MAX), t.Len());
  EXPECT_EQ(t.Line(INT64_MAX), "");
  EXPECT_EQ(t.LineEnd(INT64_MIN), 3);
  Text last = New("a\nb");
  EXPECT_EQ(last.LineEnd(1), 3);
  EXPECT_EQ(last.Line(0), "a");
}

// Offsets at the ends of int64 clamp without overflowing (the sanitizer build checks).
TEST(Rope, ExtremeOffsetsClamp) {
  Text t = New(std::string(5000, 'a') + "\n中\xF0\x9F\x98\x80\nb");
  const int64_t len = t.Len();
  const Summary all = Sum(t.Root());
  for (int64_t x : {INT64_MIN, INT64_MAX}) {
    bool hi = x > 0;
    EXPECT_EQ(t.Slice(x, -x - 1).size(), hi ? 0u : size_t(len));
    EXPECT_EQ(t.LineStart(x), hi ? len : 0);
    EXPECT_EQ(t.LineOf(x), hi ? all.Lines : 0);
    EXPECT_EQ(t.UTF16(x), hi ? all.Units : 0);
    EXPECT_EQ(t.FromUTF16(x), hi ? len : 0);
    EXPECT_EQ(RuneOfUnit(t.Root(), x), hi ? all.Runes : 0);
    EXPECT_EQ(ByteOfRune(t.Root(), x), hi ? len : 0);
    EXPECT_EQ(Prefix(t.Root(), x), hi ? all : Summary{});
    EXPECT_EQ(t.RuneAt(x).size, 0);
    EXPECT_EQ(t.RuneBefore(x).size, 0);
    EXPECT_EQ(t.Replace(x, x, "z").Len(), len + 1);
    EXPECT_EQ(Text(Replace(t.Root(), x, -x - 1, "")).Len(), 0);
    int lines = 0;
    t.EachLine(-x - 1, x, [&](int64_t, int64_t, std::string_view) { return ++lines, true; });
    t.EachLineBack(x, -x - 1, [&](int64_t, int64_t, std::string_view) { return ++lines, true; });
    EXPECT_EQ(lines, hi ? 6 : 0);
  }
}

TEST(Rope, SliceAndBytes) {
  Text t = New("0123456789");
  EXPECT_EQ(t.Slice(7, 3), "");
  EXPECT_EQ(t.Slice(-5, 2), "01");
  EXPECT_EQ(t.Slice(8, 99), "89");
  EXPECT_EQ(t.ByteAt(3), '3');
  EXPECT_EQ(t.ByteAt(-1), 0);
  EXPECT_EQ(t.ByteAt(10), 0);
}

TEST(Rope, RunesAtAndBefore) {
  Text t =
      New("a中\xFF"
          "b");
  struct Case {
    int64_t at;
    char32_t rune;
    int size;
  };
  for (const Case& c : std::vector<Case>{{0, 'a', 1},
                                         {1, U'中', 3},
                                         {2, utf8::RuneError, 1},
                                         {4, utf8::RuneError, 1},
                                         {5, 'b', 1},
                                         {6, 0, 0},
                                         {-1, 0, 0}}) {
    EXPECT_EQ(t.RuneAt(c.at).rune, c.rune) << c.at;
    EXPECT_EQ(t.RuneAt(c.at).size, c.size) << c.at;
  }
  for (const Case& c : std::vector<Case>{{0, 0, 0},
                                         {1, 'a', 1},
                                         {4, U'中', 3},
                                         {3, utf8::RuneError, 1},
                                         {5, utf8::RuneError, 1},
                                         {6, 'b', 1},
                                         {7, 0, 0}}) {
    EXPECT_EQ(t.RuneBefore(c.at).rune, c.rune) << c.at;
    EXPECT_EQ(t.RuneBefore(c.at).size, c.size) << c.at;
  }
}

TEST(Rope, ChunksVisitRangeInOrder) {
  std::string s;
  for (int i = 0; i < 3000; i++) s += "line " + std::to_string(i) + "\n";
  NodePtr n = Build(s);
  std::string got;
  int calls = 0;
  Chunks(n, 100, 20000, [&](std::string_view p) {
    EXPECT_FALSE(p.empty());
    got += p;
    calls++;
    return true;
  });
  EXPECT_EQ(got, s.substr(100, 19900));
  EXPECT_GT(calls, 1);
  calls = 0;
  Chunks(n, 0, int64_t(s.size()), [&](std::string_view) { return ++calls < 2; });
  EXPECT_EQ(calls, 2);
  Chunks(n, 50, 40, [&](std::string_view) { return ADD_FAILURE(), true; });
}

TEST(Rope, EachLineBatches) {
  std::string s = std::string(200 * 1024, 'x') + "\n";
  for (int i = 0; i < 600; i++) s += "short " + std::to_string(i) + "\n";
  Text t = New(s);
  std::vector<std::string> want;
  std::vector<int64_t> starts;
  for (size_t p = 0;;) {
    size_t e = s.find('\n', p);
    starts.push_back(int64_t(p));
    want.push_back(s.substr(p, e == std::string::npos ? std::string::npos : e - p));
    if (e == std::string::npos) break;
    p = e + 1;
  }
  int64_t next = 0;
  std::vector<uintptr_t> at;  // where each line's text lay, to see which lines shared a batch
  t.EachLine(0, 1000, [&](int64_t line, int64_t start, std::string_view text) {
    EXPECT_EQ(line, next++);
    EXPECT_EQ(start, starts[size_t(line)]);
    EXPECT_EQ(text, want[size_t(line)]);
    at.push_back(reinterpret_cast<uintptr_t>(text.data()) + text.size() + 1);
    at.push_back(reinterpret_cast<uintptr_t>(text.data()));
    return true;
  });
  EXPECT_EQ(next, t.LineCount());
  // The long line came alone; the short lines after it came together.
  EXPECT_NE(at[0], at[3]);
  EXPECT_EQ(at[2], at[5]);
  int calls = 0;
  t.EachLine(0, 10, [&](int64_t, int64_t, std::string_view) { return ++calls, false; });
  EXPECT_EQ(calls, 1);
  int64_t down = t.LineCount() - 1;
  t.EachLineBack(9999, -4, [&](int64_t line, int64_t start, std::string_view text) {
    EXPECT_EQ(line, down--);
    EXPECT_EQ(start, starts[size_t(line)]);
    EXPECT_EQ(text, want[size_t(line)]);
    return true;
  });
  EXPECT_EQ(down, -1);
}

TEST(Rope, EachLineBackRange) {
  Text t = New("0\n1\n2\n3\n4\n5\n6\n7");
  std::vector<int64_t> seen;
  t.EachLineBack(5, 2, [&](int64_t line, int64_t, std::string_view text) {
    EXPECT_EQ(text, std::to_string(line));
    seen.push_back(line);
    return true;
  });
  EXPECT_EQ(seen, (std::vector<int64_t>{5, 4, 3, 2}));
  seen.clear();
  t.EachLine(6, 99, [&](int64_t line, int64_t, std::string_view) { return seen.push_back(line), true; });
  EXPECT_EQ(seen, (std::vector<int64_t>{6, 7}));
}

TEST(Rope, WriteTo) {
  NodePtr n = Build(std::string(10000, 'w'));
  std::string out;
  WriteResult all = WriteTo(n, [&](std::string_view p) {
    out += p;
    return WriteResult{int64_t(p.size())};
  });
  EXPECT_TRUE(all.err.has_value());
  EXPECT_EQ(all.n, 10000);
  EXPECT_EQ(out, std::string(10000, 'w'));

  int calls = 0;
  WriteResult shortw =
      WriteTo(n, [&](std::string_view p) { return WriteResult{++calls == 1 ? int64_t(p.size()) : 10}; });
  ASSERT_FALSE(shortw.err.has_value());
  EXPECT_TRUE(shortw.err.error().Is(ShortWriteKind));
  EXPECT_EQ(shortw.n, 4096 + 10);
  EXPECT_EQ(calls, 2);

  WriteResult failed = WriteTo(n, [&](std::string_view) { return WriteResult{3, Fail("disk full")}; });
  ASSERT_FALSE(failed.err.has_value());
  EXPECT_EQ(failed.err.error().Text(), "disk full");
  EXPECT_EQ(failed.n, 3);
}

TEST(Rope, SameIsIdentity) {
  Text a = New("same text"), b = New("same text");
  EXPECT_FALSE(a.Same(b));
  Text c = a;
  EXPECT_TRUE(a.Same(c));
  EXPECT_TRUE(Text().Same(New("")));
  Text d = a.Replace(2, 4, "me");
  EXPECT_EQ(d.String(), a.String());
  EXPECT_EQ(a.String(), "same text");  // edits leave the old version as it was
}

// Leaf boundaries that would cut a code point: the counts stay those of the text.
TEST(Rope, JoinInsideACodePointRecountsIt) {
  const std::string euro = "\xE2\x82\xAC";
  std::string s = std::string(4095, 'a') + euro + std::string(3000, 'b');
  for (int64_t cut = 4095; cut <= 4098; cut++) {
    auto [l, r] = Split(Build(s), cut);
    NodePtr j = Join(l, r);
    EXPECT_EQ(CheckRope(j), "") << cut;
    EXPECT_EQ(j->sum.Runes, 4095 + 1 + 3000) << cut;
  }
  // Deleting the byte between a lead and its continuation bytes makes one code point.
  Text t = New(std::string(4095, 'a') +
               "\xE2"
               "X"
               "\x82\xAC" +
               std::string(5000, 'b'));
  Text u = t.Replace(4096, 4097, "");
  EXPECT_EQ(CheckRope(u.Root()), "");
  EXPECT_EQ(Sum(u.Root()).Runes, 4095 + 1 + 5000);
  EXPECT_EQ(u.RuneAt(4095).rune, U'€');
  // Inserting the missing bytes of a sequence at a leaf boundary.
  NodePtr parts = Join(Build(std::string(4000, 'a') + "\xF0\x9F"), Build(std::string(4000, 'c')));
  Text v = Text(parts).Replace(4002, 4002, "\x98\x80");
  EXPECT_EQ(CheckRope(v.Root()), "");
  EXPECT_EQ(Sum(v.Root()).Units, 8002);
}

// Edits inside one leaf next to its neighbour's partial sequence.
TEST(Rope, EditNextToALeafBoundaryRecountsIt) {
  const std::string a(3000, 'a'), b(3000, 'b');
  struct Case {
    std::string left, right;
    int64_t from, to;
    std::string with;
  };
  const std::vector<Case> cases = {
      {a, "\xB8\xAD" + b, 3000, 3000, "\xE4"},        // the left leaf gains the lead byte
      {a + "\xE4", "\xB8x" + b, 3002, 3003, "\xAD"},  // the right leaf gains the last byte
      {a + "\xE4", "x\xB8\xAD" + b, 3001, 3002, ""},  // a deletion joins them
  };
  for (const Case& c : cases) {
    NodePtr two = Join(Build(c.left), Build(c.right));
    ASSERT_EQ(LeafSizes(two).size(), 2u);
    Text t = Text(two).Replace(c.from, c.to, c.with);
    EXPECT_EQ(CheckRope(t.Root()), "") << c.from;
    EXPECT_EQ(Sum(t.Root()).Runes, 3000 + 1 + 3000) << c.from;
    EXPECT_EQ(t.RuneAt(3000).rune, U'中') << c.from;
  }
}

TEST(Rope, VersionsAreSharedAcrossThreads) {
  Text base = New(std::string(1 << 18, 'q'));
  std::vector<std::thread> threads;
  std::vector<int64_t> lens(4);
  std::vector<int> hashed(4);  // not vector<bool>: each thread writes its own element
  for (int k = 0; k < 4; k++) {
    threads.emplace_back([&, k] {
      Text t = base;
      for (int i = 0; i < 500; i++) {
        t = t.Replace((i * 7919 + k) % t.Len(), (i * 7919 + k) % t.Len() + 1, "zz");
        // The nodes shared with the other threads' versions keep the hashes all of them compute.
        if (i % 50 == 0) Hash(t.Root());
      }
      lens[size_t(k)] = t.Len();
      hashed[size_t(k)] = Hash(t.Root()) == Hash(Build(t.String()));
    });
  }
  for (auto& th : threads) th.join();
  for (int64_t l : lens) EXPECT_EQ(l, (1 << 18) + 500);
  for (int h : hashed) EXPECT_TRUE(h);
  EXPECT_EQ(base.String(), std::string(1 << 18, 'q'));
  EXPECT_EQ(Hash(base.Root()), Hash(Build(base.String())));
}

}  // namespace
}  // namespace kestrava::rope
