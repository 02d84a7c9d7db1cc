#include "editor/view/wrap.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "editor/document/graphemes.h"
#include "editor/view/testing/fake_view.h"
#include "editor/view/view.h"
#include "rope/rope.h"

namespace kestrava::editor {
namespace {

using testing::fakeView;
using namespace std::chrono_literals;

// A clock that moves on by a step each time it is read.
class tickingClock final : public Clock {
 public:
  explicit tickingClock(Duration step) : step_(step) {}
  TimePoint Now() const override { return now_ += step_; }

 private:
  Duration step_;
  mutable TimePoint now_{};
};

TEST(Wrap, CanBreakInRuleOrder) {
  struct Case {
    const char* text;  // the break is asked between its first two characters
    bool want;
  };
  const Case cases[] = {
      // 1: never before a closing character
      {"中，", false},
      {"中。", false},
      {"a…", false},
      {"a’", false},
      // 2: never after an opening character
      {"「中", false},
      {"（a", false},
      // 3: after a blank only before a non-blank
      {" b", true},
      {"\tb", true},
      {"  ", false},
      {" \t", false},
      // 4: beside CJK, except before ASCII closers and after ASCII openers
      {"中文", true},
      {"中a", true},
      {"a中", true},
      {"中.", false},
      {"中)", false},
      {"(中", false},
      {"中(", true},
      // 5: where the word class changes, not before blanks or closing punctuation
      {"o.", false},
      {".b", true},
      {"l(", true},
      {"(x", true},
      {"x)", false},
      {"ab", false},
      {"a ", false},
      {"a'", false},
      {"a\"", false},
      {"a>", false},
      {"a-", true},
      {"-a", true},
      {"--", false},
  };
  for (const Case& c : cases) {
    const std::string_view s = c.text;
    const utf8::Decoded p = utf8::DecodeRune(s, 0), n = utf8::DecodeRune(s, size_t(p.size));
    EXPECT_EQ(canBreak(p.rune, n.rune), c.want) << c.text;
  }
}

TEST(Wrap, LastBreak) {
  EXPECT_EQ(lastBreak("foo.bar baz", 0, 11), (std::pair<int64_t, int64_t>{8, 11}));
  EXPECT_EQ(lastBreak("foo.bar baz", 0, 8), (std::pair<int64_t, int64_t>{4, 8})) << "strictly inside";
  EXPECT_EQ(lastBreak("abcdef", 1, 5), (std::pair<int64_t, int64_t>{-1, 4}));
}

// The width of [from, to) as the rows are measured: character by character.
double widthOf(view& v, std::string_view s, int64_t from, int64_t to) {
  double w = 0;
  for (int64_t i = from; i < to;) {
    const utf8::Decoded d = utf8::DecodeRune(s, size_t(i));
    w += v.widths.of(d.rune);
    i += d.size;
  }
  return w;
}

// The grapheme cluster boundaries of s after 0, by the editor's stepping rules.
std::vector<int64_t> clusterEnds(std::string_view s) {
  const rope::Text t = rope::New(s);
  std::vector<int64_t> out;
  for (int64_t b = 0; b < t.Len();) out.push_back(b = graphemeRight(t, b));
  return out;
}

// Against a reading of the rules by brute force: every row fits or holds one cluster, and
// no break opportunity after a row's end would still have fitted. Opportunities lie between
// clusters, each cluster standing for its first character.
TEST(Wrap, BreaksAgainstBruteForce) {
  std::mt19937 rng(105);
  const char* parts[] = {"a", "b", "c", " ", " ", ".", "(", ")", "中", "，", "「", "e\u0301", "-", "x"};
  for (int round = 0; round < 2000; ++round) {
    std::string s;
    for (int k = int(rng() % 60); k-- > 0;) s += parts[rng() % 14];
    if (rng() % 4 == 0) s.insert(0, std::string(rng() % 12, ' '));
    if (s.empty()) continue;
    fakeView f("x");
    f.view.setWrap(true, float(8 + rng() % 200));
    const std::vector<int64_t> breaks = f.view.wrapBreaks(s, {}, false);
    const double indent = breaks.empty() ? 0 : f.view.wrapIndent(s);
    const std::vector<int64_t> ends = clusterEnds(s);
    auto clusterEnd = [&](int64_t a) { return *std::upper_bound(ends.begin(), ends.end(), a); };
    std::vector<int64_t> starts{0};
    starts.insert(starts.end(), breaks.begin(), breaks.end());
    for (size_t r = 0; r < starts.size(); ++r) {
      const int64_t a = starts[r], b = r + 1 < starts.size() ? starts[r + 1] : int64_t(s.size());
      ASSERT_LT(a, b) << s;
      const double x = r == 0 ? 0 : indent;
      const bool one = clusterEnd(a) == b;
      ASSERT_TRUE(one || x + widthOf(f.view, s, a, b) <= f.view.wrapWidth) << s << " row " << r;
      if (b == int64_t(s.size())) continue;
      char32_t base = utf8::DecodeRune(s, size_t(a)).rune;
      for (int64_t q = clusterEnd(a); q < int64_t(s.size()); q = clusterEnd(q)) {
        const char32_t next = utf8::DecodeRune(s, size_t(q)).rune;
        if (q > b && canBreak(base, next)) {
          ASSERT_GT(x + widthOf(f.view, s, a, q), f.view.wrapWidth)
              << s << ": a later break at " << q << " fits";
        }
        base = next;
      }
    }
  }
}

// The rows of a display text at a width, by estimate or checked by shaping.
std::vector<std::string> rowsOf(view& v, const std::string& s, float width, bool exact) {
  v.setWrap(true, width);
  std::vector<std::string> rows;
  int64_t a = 0;
  for (int64_t b : v.wrapBreaks(s, {}, exact)) {
    rows.push_back(s.substr(size_t(a), size_t(b - a)));
    a = b;
  }
  rows.push_back(s.substr(size_t(a)));
  return rows;
}

TEST(Wrap, NoBreakInsideAGraphemeCluster) {
  struct Case {
    const char* name;
    std::string text;
    float width;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"a combining accent", "ab cafe\u0301 x", 56, {"ab ", "cafe\u0301 x"}},
      {"a word goes on after its accent", "ab nai\u0308ve", 48, {"ab ", "nai\u0308ve"}},
      {"a kana voicing mark", "かかか\u3099。", 48, {"かか", "か\u3099。"}},
      // Forced breaks: no opportunity in the row, so it ends at the cluster boundary before.
      {"flags",
       "\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7\U0001F1EE\U0001F1F9",
       40,
       {"\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7", "\U0001F1EE\U0001F1F9"}},
      // A cluster alone wider than the row keeps the row to itself.
      {"joined emoji",
       "\U0001F469\u200D\U0001F4BB\U0001F469\u200D\U0001F4BB",
       20,
       {"\U0001F469\u200D\U0001F4BB", "\U0001F469\u200D\U0001F4BB"}},
      {"skin tones",
       "\U0001F44D\U0001F3FD\U0001F44D\U0001F3FD",
       12,
       {"\U0001F44D\U0001F3FD", "\U0001F44D\U0001F3FD"}},
  };
  for (const Case& c : cases) {
    for (bool exact : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (exact ? ", shaped" : ", summed"));
      fakeView f("x");
      EXPECT_EQ(rowsOf(f.view, c.text, c.width, exact), c.want);
    }
  }
}

// Laid-out lines of mixed CJK, combining, emoji, control and ASCII text at many widths: every
// row ends between clusters, and none is wider than the width unless it is one cluster.
TEST(Wrap, RowsEndBetweenClustersAndFitTheWidth) {
  std::mt19937 rng(6);
  const char* parts[] = {"a",
                         "中",
                         "か\u3099",
                         "e\u0301\u0302",
                         "\U0001F1E9\U0001F1EA",
                         "\U0001F1EB",
                         "\U0001F469\u200D\U0001F4BB",
                         "\u2764\uFE0F",
                         " ",
                         "。",
                         "\x01",
                         "\x7F",
                         "\U0001F44D\U0001F3FD"};
  for (int round = 0; round < 2000; ++round) {
    std::string s;
    for (int k = 1 + int(rng() % 40); k-- > 0;) s += parts[rng() % std::size(parts)];
    fakeView f(s);
    f.view.setWrap(true, float(4 + rng() % 120));
    const std::vector<int64_t> ends = clusterEnds(s);
    for (int64_t b : f.view.wrapBreaks(s, {}, false))
      ASSERT_TRUE(std::binary_search(ends.begin(), ends.end(), b)) << s << ": estimated break at " << b;
    const lineLayout& l = f.view.line(0);
    for (const rowLayout& r : l.rows) {
      ASSERT_TRUE(std::binary_search(ends.begin(), ends.end(), r.to)) << s << ": a row ends at " << r.to;
      const bool one = *std::upper_bound(ends.begin(), ends.end(), r.from) == r.to;
      ASSERT_TRUE(one || r.indent + r.width <= f.view.wrapWidth) << s << ": row at " << r.from;
    }
  }
}

// A control character is one column in the wrap as in the row's width, also on a line long
// enough to be wrapped by estimate only.
TEST(Wrap, NoRowIsWiderThanTheWidth) {
  for (int repeat : {30, 3000}) {
    std::string s;
    for (int i = 0; i < repeat; ++i) s += "ab:\"\x01\" ";
    fakeView f(s);
    for (float width : {50.f, 64.f, 333.f}) {
      SCOPED_TRACE(std::to_string(s.size()) + " bytes at " + std::to_string(width));
      f.view.setWrap(true, width);
      const lineLayout& l = f.view.line(0);
      ASSERT_GT(l.rows.size(), 1u);
      for (const rowLayout& r : l.rows) ASSERT_LE(r.indent + r.width, width) << "row at " << r.from;
    }
  }
}

TEST(Wrap, ContinuationIndentAtMostHalfTheWidth) {
  fakeView f("x");
  f.view.setWrap(true, 200);
  const std::string s = std::string(8, ' ') + "alpha beta gamma delta epsilon zeta";
  EXPECT_EQ(f.view.wrapIndent(s), 64);
  const std::vector<int64_t> b = f.view.wrapBreaks(s, {}, true);
  ASSERT_EQ(b.size(), 2u);
  EXPECT_EQ(b[0], 25) << "before delta: 25 characters of 8 px fit in 200";
  f.view.setWrap(true, 100);
  EXPECT_EQ(f.view.wrapIndent(s), 50);
  EXPECT_TRUE(f.view.wrapBreaks("short", {}, false).empty());
  f.view.setWrap(false, 100);
  EXPECT_TRUE(f.view.wrapBreaks(s, {}, true).empty());
  f.view.setWrap(true, 1e20f);  // wider than any count of characters
  EXPECT_TRUE(f.view.wrapBreaks("中文 and more", {}, true).empty());
}

TEST(Wrap, ExactRowsShapeOnlyWhatSumsCannotTell) {
  fakeView f("x");
  f.view.setWrap(true, 640);
  std::string cjk;
  while (cjk.size() < 20000) cjk += "中文 text, ";
  f.view.widths.of(U'中');  // measured once for the width table, not for wrapping
  f.view.widths.of(U'文');
  const int before = f.shaper.shapeCalls();
  std::vector<int64_t> est = f.view.wrapBreaks(cjk, {}, cjk.size() <= 16384);
  EXPECT_FALSE(est.empty());
  EXPECT_EQ(f.shaper.shapeCalls(), before) << "a 20,000-byte line wraps by estimate";

  std::string ascii;
  while (ascii.size() < 16000) ascii += "if err != nil { return err } ";
  EXPECT_FALSE(f.view.wrapBreaks(ascii, {}, true).empty());
  EXPECT_EQ(f.shaper.shapeCalls(), before) << "ASCII in a monospaced font sums exactly";

  f.view.wrapBreaks("中文 and more 中文 words to wrap around here and there", {}, true);
  EXPECT_GT(f.shaper.shapeCalls(), before) << "short non-ASCII rows are checked by shaping";
  f.view.setWrap(true, 100);
  const std::vector<int64_t> b =
      f.view.wrapBreaks("e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301 next", {}, true);
  EXPECT_EQ(b, (std::vector<int64_t>{25})) << "combining marks add no width";
}

std::string lines(int n, std::string_view each) {
  std::string s;
  for (int i = 0; i < n; ++i) {
    if (i) s += '\n';
    s += each;
  }
  return s;
}

int measured(const view& v) { return v.heights.wraps.known; }

TEST(MeasureWraps, BudgetZeroMeasuresTheNearPassOnly) {
  fakeView f(lines(2000, "short line"));
  tickingClock clk(1us);
  f.view.clock = &clk;
  f.view.setWrap(true, 400);
  EXPECT_FALSE(f.view.measureWraps(1000, 0s));
  EXPECT_EQ(measured(f.view), 400);
  EXPECT_EQ(f.view.heights.wraps.rows(799), 1);
  EXPECT_NE(f.view.heights.wraps.extra[800], wrapRows::unmeasured);
  EXPECT_NE(f.view.heights.wraps.extra[1199], wrapRows::unmeasured);
  EXPECT_EQ(f.view.heights.wraps.extra[1200], wrapRows::unmeasured);
  EXPECT_EQ(f.view.wrapAt, 0) << "the scan stops at its first check";

  // lines of 1000 bytes: no more than 64 KiB each way
  fakeView g(lines(2000, std::string(999, 'a') + " "));
  g.view.clock = &clk;
  g.view.setWrap(true, 400);
  EXPECT_FALSE(g.view.measureWraps(1000, 0s));
  const int64_t s = g.view.text.LineStart(1000);
  const int lo = int(g.view.text.LineOf(s - 65536)), hi = int(g.view.text.LineOf(s + 65536)) + 1;
  EXPECT_EQ(measured(g.view), hi - lo);
  EXPECT_LT(hi - lo, 140);
  EXPECT_EQ(g.view.heights.wraps.rows(1000), 20) << "1000 bytes of 8 px in 400 px rows";
}

TEST(MeasureWraps, ChecksTheBudgetEvery256Lines) {
  fakeView f(lines(5000, "x"));
  tickingClock clk(1ms);
  f.view.clock = &clk;
  f.view.setWrap(true, 400);
  // read at the start, and at 0, 256 and 512 scanned lines: the third check is past 2.5 ms
  EXPECT_FALSE(f.view.measureWraps(4900, 2500us));
  EXPECT_EQ(f.view.wrapAt, 512);
  EXPECT_EQ(measured(f.view), 512 + 300);
  for (int frame = 0; frame < 30 && !f.view.measureWraps(4900, 2500us); ++frame) {
  }
  EXPECT_TRUE(f.view.measureWraps(0, 0s));
  EXPECT_EQ(measured(f.view), 5000);
}

TEST(MeasureWraps, EstimatesOverTheDisplayText) {
  fakeView f("\tx\n" + std::string(30, 'a') + "\n" + std::string(20, 'b') + "\n" + std::string(20, '\t') +
             "\nplain");
  f.view.setWrap(true, 100);  // 12 characters of 8 px
  f.view.inlays = {{f.view.text.LineStart(2) + 3, std::string(20, 'h'), inlayHint, ""}};
  EXPECT_TRUE(f.view.measureWraps(0, 1s));
  EXPECT_EQ(f.view.heights.wraps.rows(0), 1);
  EXPECT_EQ(f.view.heights.wraps.rows(1), 3);
  EXPECT_EQ(f.view.heights.wraps.rows(2), 4) << "the hint wraps with the text";
  EXPECT_EQ(f.view.heights.wraps.rows(3), 13) << "80 spaces: 12, then 6 a row behind half the width";
  EXPECT_EQ(f.view.heights.wraps.rows(4), 1);
  f.view.setWrap(false, 100);
  EXPECT_TRUE(f.view.measureWraps(0, 0s));
}

TEST(MeasureWraps, FoldingRescansAndMeasuresOnlyWhatIsLeft) {
  fakeView f(lines(600, std::string(50, 'w')));
  f.view.setWrap(true, 200);
  const std::vector<lineSpan> fold{{10, 500}};
  f.view.heights.setHidden(fold);
  EXPECT_TRUE(f.view.measureWraps(550, 1s));
  EXPECT_EQ(measured(f.view), 600 - 491);
  EXPECT_EQ(f.view.heights.wraps.extra[300], wrapRows::unmeasured);
  f.view.heights.wraps.set(5, 9);  // a count the measurer would not give: it must stay
  f.view.heights.setHidden({});
  EXPECT_TRUE(f.view.measureWraps(550, 1s));
  EXPECT_EQ(measured(f.view), 600);
  EXPECT_EQ(f.view.heights.wraps.rows(300), 2);
  EXPECT_EQ(f.view.heights.wraps.rows(5), 9);
}

}  // namespace
}  // namespace kestrava::editor
