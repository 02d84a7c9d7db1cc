// Random edits checked step by step against a plain string.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "rope/rope.h"
#include "rope/rope_test_util.h"

namespace kestrava::rope {
namespace {

// What the text looks like to a reader that decodes the whole string at once.
struct Model {
  std::string s;
  std::vector<int64_t> runeStart;  // byte offset of each code point, then Len
  std::vector<int64_t> unitStart;  // UTF-16 offset of each code point, then the total
  // Views into s, not into the caller's string, so they hold only until s is next assigned.
  std::vector<std::string_view> lines;

  // Rebuilt in place each step so that the vectors keep their storage.
  void assign(const std::string& text) {
    s = text;
    lines.clear();
    // Text after the last break is a line of its own: "a\nb\n" gives "a", "b" and "", one more
    // than its breaks, and an empty text gives one empty line.
    for (size_t p = 0;;) {
      size_t e = s.find('\n', p);
      lines.push_back(std::string_view(s).substr(p, e == std::string::npos ? std::string::npos : e - p));
      if (e == std::string::npos) break;
      p = e + 1;
    }
    // Raw stores: this runs every step, also in unoptimised sanitizer builds.
    runeStart.resize(s.size() + 1);
    // A code point takes at least one byte, so s.size() + 1 slots hold every start and the closing
    // entry; the surplus is cut off below.
    unitStart.resize(s.size() + 1);
    int64_t* rs = runeStart.data();
    int64_t* us = unitStart.data();
    size_t k = 0;
    int64_t units = 0;
    for (size_t i = 0; i < s.size(); k++) {
      auto d = utf8::DecodeRune(s, i);
      rs[k] = int64_t(i);
      us[k] = units;
      // Only a four-byte sequence needs a UTF-16 pair; a broken byte counts as one unit, like any
      // shorter code point.
      units += d.size == 4 ? 2 : 1;
      i += size_t(d.size);
    }
    rs[k] = int64_t(s.size());
    us[k] = units;
    runeStart.resize(k + 1);
    unitStart.resize(k + 1);
  }
  int64_t runes() const { return int64_t(runeStart.size()) - 1; }
  // The code point holding unit u, and its byte offset.
  std::pair<int64_t, int64_t> ofUnit(int64_t u) const {
    if (u <= 0) return {0, 0};
    // The last code point starting at or before u holds it. For "a", U+1F600, "b" the starts are
    // {0, 1, 3, 4}: u = 2 finds index 2, so k = 1 and byte 1. Past the total it lands on the
    // closing entry and gives the text's end.
    auto it = std::upper_bound(unitStart.begin(), unitStart.end(), u);
    size_t k = size_t(it - unitStart.begin()) - 1;
    return {int64_t(k), runeStart[k]};
  }
};

// The single source of randomness for a run: the same seed and options replay the same edits and
// probes, as long as the order of the draws is unchanged.
class Gen {
 public:
  explicit Gen(uint32_t seed, bool validOnly = false) : rng_(seed), validOnly_(validOnly) {}
  // Both ends are included, and lo must not exceed hi.
  int64_t range(int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(rng_); }
  bool chance(int percent) { return range(0, 99) < percent; }

  // Text mixing ASCII, line breaks, CJK, emoji, accents and broken sequences.
  std::string text(int64_t maxPieces) {
    static const char* const pieces[] = {
        "a",    "b",        "xyz",      "\n",       "\n\n", "中", "文字", "\xF0\x9F\x98\x80", "é", "\xFF",
        "\x80", "\xE4\xB8", "\xF0\x9F", "\x9F\x98", "\xC3", " ",  "\r\n"};
    // Must match the order of the list above: valid-only text draws from indexes 0 to 8, so a
    // piece inserted among them moves this limit. Broken pieces can also meet and form a valid
    // code point, as \xC3 followed by \x80 does.
    constexpr int64_t validPieces = 9;  // the pieces before the broken ones
    std::string out;
    int64_t n = range(0, maxPieces);
    for (int64_t i = 0; i < n; i++) {
      if (chance(30)) {
        out.append(size_t(range(1, 40)), char('a' + range(0, 25)));
      } else {
        out += pieces[range(0, validOnly_ ? validPieces - 1 : std::size(pieces) - 1)];
      }
    }
    return out;
  }

  // Single bytes of sequences, so that leads and continuations meet across edits.
  std::string shards(int64_t maxBytes) {
    static const char bytes[] = {'\xE4', '\xB8', '\xAD', '\xF0', '\x9F', '\x98',
                                 '\x80', '\xC3', '\xA9', 'a',    '\n'};
    std::string out;
    for (int64_t i = range(0, maxBytes); i > 0; i--) out += bytes[range(0, std::size(bytes) - 1)];
    return out;
  }

 private:
  std::mt19937 rng_;
  bool validOnly_;
};

// The ASSERTs come first because a wrong structure or content would make the probes below
// meaningless. Each probe hands the rope the raw offset and indexes the model with the clamped
// one.
void checkReads(const Text& t, const Model& m, Gen& g) {
  ASSERT_EQ(testing::CheckRope(t.Root()), "");
  ASSERT_EQ(t.String(), m.s);
  const int64_t len = int64_t(m.s.size());
  ASSERT_EQ(t.Len(), len);
  int64_t breaks = std::count(m.s.begin(), m.s.end(), '\n');
  ASSERT_EQ(t.LineCount(), breaks + 1);
  for (int probe = 0; probe < 2; probe++) {
    int64_t i = g.range(-2, len + 2), c = std::clamp<int64_t>(i, 0, len);
    // A cut inside a code point leaves a broken sequence, and Summarize counts that just as Prefix
    // must.
    Summary want = Summarize(std::string_view(m.s).substr(0, size_t(c)));
    EXPECT_EQ(Prefix(t.Root(), i), want) << i;
    EXPECT_EQ(t.UTF16(i), want.Units) << i;
    EXPECT_EQ(t.LineOf(i), want.Lines) << i;
    EXPECT_EQ(t.ByteAt(i), i >= 0 && i < len ? static_cast<unsigned char>(m.s[size_t(i)]) : 0) << i;
    // Unlike the prefix lookups, reading a byte or code point outside the text does not clamp; it
    // yields zeros.
    utf8::Decoded at = i >= 0 && i < len ? utf8::DecodeRune(m.s, size_t(i)) : utf8::Decoded{0, 0};
    EXPECT_EQ(t.RuneAt(i).rune, at.rune) << i;
    EXPECT_EQ(t.RuneAt(i).size, at.size) << i;
    utf8::Decoded before = i > 0 && i <= len ? utf8::DecodeLastRune(m.s, size_t(i)) : utf8::Decoded{0, 0};
    EXPECT_EQ(t.RuneBefore(i).rune, before.rune) << i;
    EXPECT_EQ(t.RuneBefore(i).size, before.size) << i;
    int64_t j = g.range(-2, len + 2), cj = std::clamp<int64_t>(j, 0, len);
    EXPECT_EQ(t.Slice(i, j), c < cj ? m.s.substr(size_t(c), size_t(cj - c)) : "");
    std::string chunks;
    // An empty piece stops the walk, so one that comes too early shows up as missing text.
    t.Chunks(i, j, [&](std::string_view p) { return chunks.append(p), !p.empty(); });
    EXPECT_EQ(chunks, c < cj ? m.s.substr(size_t(c), size_t(cj - c)) : "");

    int64_t r = g.range(-1, m.runes() + 1);
    EXPECT_EQ(ByteOfRune(t.Root(), r), m.runeStart[size_t(std::clamp<int64_t>(r, 0, m.runes()))]) << r;
    int64_t u = g.range(-1, m.unitStart.back() + 1);
    auto [ur, ub] = m.ofUnit(u);
    EXPECT_EQ(RuneOfUnit(t.Root(), u), ur) << u;
    EXPECT_EQ(t.FromUTF16(u), ub) << u;

    int64_t k = g.range(-1, breaks + 1);
    int64_t ck = std::clamp<int64_t>(k, 0, breaks);
    std::string_view line = m.lines[size_t(ck)];
    EXPECT_EQ(t.Line(k), k > breaks ? std::string_view() : line) << k;
    if (k >= 0 && k <= breaks) {
      EXPECT_EQ(t.LineEnd(k) - t.LineStart(k), int64_t(line.size())) << k;
      EXPECT_EQ(t.LineStart(k) == 0 || m.s[size_t(t.LineStart(k) - 1)] == '\n', true) << k;
    }
  }
  int64_t a = g.range(-1, breaks + 1), b = g.range(-1, breaks + 2);
  int64_t next = std::max<int64_t>(a, 0);
  t.EachLine(a, b, [&](int64_t line, int64_t start, std::string_view text) {
    EXPECT_EQ(line, next++);
    EXPECT_EQ(start, t.LineStart(line));
    EXPECT_EQ(text, m.lines[size_t(line)]);
    return true;
  });
  EXPECT_EQ(next, std::max<int64_t>(std::min(b, breaks + 1), std::max<int64_t>(a, 0)));
  int64_t down = std::min(a, breaks);
  t.EachLineBack(a, b - 3, [&](int64_t line, int64_t start, std::string_view text) {
    EXPECT_EQ(line, down--);
    EXPECT_EQ(start, t.LineStart(line));
    EXPECT_EQ(text, m.lines[size_t(line)]);
    return true;
  });
  // Here the lower end is included. With 5 breaks, a = 4 and b = 5, the walk visits 4, 3 and 2 and
  // leaves down at 1.
  EXPECT_EQ(down, std::min(std::min(a, breaks), std::max<int64_t>(b - 3, 0) - 1));
}

// Filled by position in the tests below, so the order of the fields matters.
struct Options {
  int steps;
  // maxLen is a soft limit: a longer text gets no insertions and larger deletions until it
  // shrinks. maxInsert counts pieces for text() but bytes for shards().
  int64_t maxLen, maxInsert;
  bool atBoundaries;       // edit mostly next to leaf boundaries of a many-leaf text
  bool validOnly = false;  // valid UTF-8 only, which takes the leaves' fast paths
};

// A text of several leaves that Join cannot merge, cut at arbitrary bytes.
Text pieced(Gen& g, std::string& s) {
  NodePtr n;
  s.clear();
  for (int i = 0; i < 5; i++) {
    std::string p = (g.text(250) + g.shards(8)).substr(0, size_t(g.range(2100, 3000)));
    n = Join(n, Build(p));
    s += p;
  }
  return Text(n);
}

// A byte offset, next to a leaf boundary when the options ask for it, on a code-point
// boundary when the text must stay valid.
int64_t rawPosition(const Text& t, Gen& g, int64_t len, const Options& o) {
  std::vector<int64_t> sizes = testing::LeafSizes(t.Root());
  if (!o.atBoundaries || sizes.empty() || g.chance(25)) return g.range(-3, len + 3);
  // Adds up the leaves before leaf k: sizes {2500, 2200, 3000} with k = 2 give 4700, and the
  // result lies within 3 bytes of it.
  int64_t at = 0, k = g.range(0, int64_t(sizes.size()) - 1);
  for (int64_t i = 0; i < k; i++) at += sizes[size_t(i)];
  return at + g.range(-3, 3);
}

int64_t position(const Text& t, const Model& m, Gen& g, int64_t len, const Options& o) {
  int64_t at = rawPosition(t, g, len, o);
  if (!o.validOnly) return at;
  // Rounds up to the next code point start; in "a中b" offset 2 becomes 4. The closing entry equals
  // len, so the clamped offset always finds a match.
  return *std::lower_bound(m.runeStart.begin(), m.runeStart.end(), std::clamp<int64_t>(at, 0, len));
}

// One random operation on the text and its model string; m describes s before it.
void step(Text& t, std::string& s, const Model& m, Gen& g, const Options& o) {
  const int64_t len = int64_t(s.size());
  const int64_t maxLen = o.maxLen;
  int op = int(g.range(0, 99));
  std::string ins = s.size() > size_t(maxLen) ? ""
                    : o.atBoundaries          ? g.shards(o.maxInsert)
                                              : g.text(o.maxInsert);
  if (op < 40) {
    int64_t from = position(t, m, g, len, o),
            to = g.chance(80) ? from + g.range(-2, 30) : g.range(-3, len + 3);
    if (s.size() > size_t(maxLen)) to = from + g.range(0, len / 2);
    if (o.validOnly)
      to = *std::lower_bound(m.runeStart.begin(), m.runeStart.end(), std::clamp<int64_t>(to, 0, len));
    t = t.Replace(from, to, ins);
    // A reversed byte range removes nothing and inserts at from: 5 to 3 gives f = e = 5.
    int64_t f = std::clamp<int64_t>(from, 0, len), e = std::max(f, std::clamp<int64_t>(to, 0, len));
    s.replace(size_t(f), size_t(e - f), ins);
  } else if (op < 65) {
    int64_t a = g.range(-2, m.runes() + 2),
            b = g.chance(70) ? a + g.range(-10, 10) : g.range(-2, m.runes() + 2);
    if (s.size() > size_t(maxLen)) b = a + g.range(0, m.runes() / 2);
    t = Text(Replace(t.Root(), a, b, ins));
    // In code points a reversed range is swapped instead, hence min and max.
    int64_t f = m.runeStart[size_t(std::clamp<int64_t>(std::min(a, b), 0, m.runes()))];
    int64_t e = m.runeStart[size_t(std::clamp<int64_t>(std::max(a, b), 0, m.runes()))];
    s.replace(size_t(f), size_t(e - f), ins);
  } else if (op < 85) {
    int64_t i = position(t, m, g, len, o), c = std::clamp<int64_t>(i, 0, len);
    auto [l, r] = Split(t.Root(), i);
    // A failed ASSERT leaves only this function; runModel notices it after the step.
    ASSERT_EQ(testing::CheckRope(l), "");
    ASSERT_EQ(testing::CheckRope(r), "");
    if (g.chance(50)) {
      t = Text(Join(l, r));
    } else {  // swap the halves: the junctions are new
      t = Text(Join(r, l));
      s = s.substr(size_t(c)) + s.substr(0, size_t(c));
    }
  } else if (op < 95) {
    NodePtr more = Build(ins);
    ASSERT_EQ(testing::CheckRope(more), "");
    if (g.chance(50)) {
      t = Text(Join(t.Root(), more));
      s += ins;
    } else {
      t = Text(Join(more, t.Root()));
      s = ins + s;
    }
  } else {
    if (o.atBoundaries) {
      t = pieced(g, s);
      return;
    }
    // Otherwise the same text is built afresh, which discards the leaf layout that edits left
    // behind.
    if (s.size() > size_t(maxLen)) s = g.text(o.maxInsert);
    t = New(s);
  }
}

void runModel(uint32_t seed, const Options& o) {
  Gen g(seed, o.validOnly);
  std::string s = g.text(o.maxInsert);
  Text t = New(s);
  // Replaces both the rope and s, so the two still agree.
  if (o.atBoundaries) t = pieced(g, s);
  std::vector<std::pair<Text, std::string>> kept;  // old versions must not change
  Model m;
  m.assign(s);
  for (int i = 0; i < o.steps; i++) {
    step(t, s, m, g, o);
    // Has to run between the edit and the checks: step needs the model of the old text, checkReads
    // that of the new.
    m.assign(s);
    if (o.validOnly) {
      ASSERT_TRUE(utf8::Valid(s)) << "step " << i;
    }
    checkReads(t, m, g);
    // Ends the run at the first bad step, since later steps would build on a text that already
    // differs, and names the seed and step to replay.
    if (::testing::Test::HasFatalFailure() || ::testing::Test::HasNonfatalFailure()) {
      FAIL() << "seed " << seed << " step " << i;
    }
    if (i % 500 == 0) kept.emplace_back(t, s);
  }
  for (const auto& [old, text] : kept) EXPECT_EQ(old.String(), text);
}

// At most 1200 bytes plus 20 pieces of 40 keeps the text within 2000 bytes, below MaxLeaf.
TEST(RopeModel, SmallTexts) { runModel(20261215, {20000, 1200, 20, false}); }

// Five pieces of at most 3000 bytes start below the 16000 limit, so insertions are still allowed.
TEST(RopeModel, LeafBoundaries) { runModel(99, {2500, 16000, 4, true}); }

TEST(RopeModel, ValidTexts) { runModel(5, {800, 12000, 200, false, true}); }

// Each step decodes and compares the whole text, so the cost of a step grows with its length.
TEST(RopeModel, LargeTexts) { runModel(4242, {50, 300000, 3000, false}); }

}  // namespace
}  // namespace kestrava::rope
