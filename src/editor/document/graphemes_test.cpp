/*
 * Checks the cluster rules by walking short texts with graphemeRight and graphemeLeft and
 * comparing the boundaries they stop at. stepsRight, stepsLeft and icuBoundaries all return
 * ascending byte offsets without 0, so one expected list serves both directions and ICU alike.
 * Fixed tables cover known clusters, single steps from awkward offsets and the places where the
 * rules differ from ICU. The corpus class then generates random text that stays clear of those
 * differences, so any mismatch with ICU there is a failure.
 */
#include "editor/document/graphemes.h"

#include <gtest/gtest.h>
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "editor/document/testing/test_util.h"

namespace kestrava::editor {
namespace {

using testing::u8;

// The cluster boundaries after 0 that stepping right from 0 visits.
std::vector<int64_t> stepsRight(const rope::Text& t) {
  std::vector<int64_t> out;
  for (int64_t off = 0; off < t.Len();) {
    int64_t next = graphemeRight(t, off);
    // A step that does not advance would loop forever, so it is reported and the walk ends with
    // what it has.
    if (next <= off) {
      ADD_FAILURE() << "no progress at " << off;
      break;
    }
    out.push_back(off = next);
  }
  return out;
}

// The same boundaries found by stepping left from the end, in ascending order.
std::vector<int64_t> stepsLeft(const rope::Text& t) {
  std::vector<int64_t> out;
  for (int64_t off = t.Len(); off > 0;) {
    // The end of the text goes in first and each earlier boundary is put in front of it, which
    // keeps the list ascending. Offset 0 ends the loop before it can be added, as in stepsRight.
    out.insert(out.begin(), off);
    int64_t prev = graphemeLeft(t, off);
    if (prev >= off) {
      ADD_FAILURE() << "no progress at " << off;
      break;
    }
    off = prev;
  }
  return out;
}

// ICU's extended grapheme cluster boundaries after 0, as byte offsets of valid UTF-8.
std::vector<int64_t> icuBoundaries(const std::string& s) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(s);
  // One entry more than there are UTF-16 units, because the last boundary ICU reports is the
  // length itself. For U+0061 U+1F44D the table is 0, 1, 1, 5: both halves of the surrogate pair
  // map to the byte where the code point starts.
  std::vector<int64_t> byteAt(u.length() + 1);  // UTF-16 index to byte offset
  int64_t b = 0;
  for (int32_t i = 0; i < u.length();) {
    UChar32 c = u.char32At(i);
    int units = U16_LENGTH(c);
    for (int k = 0; k < units; k++) byteAt[i + k] = b;
    i += units;
    // Adds the UTF-8 size of the decoded code point. An invalid byte would have become U+FFFD,
    // which counts as three bytes, and every later offset would be wrong; hence the need for valid
    // input.
    b += utf8::RuneLen(char32_t(c));
  }
  byteAt[u.length()] = b;
  UErrorCode err = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> it(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), err));
  EXPECT_TRUE(U_SUCCESS(err)) << u_errorName(err);
  // EXPECT_TRUE does not leave the function, so a missing iterator has to be caught here before it
  // is used.
  if (!it) return {};
  it->setText(u);
  std::vector<int64_t> out;
  // The iterator stands at 0 after setText, and calling next before the first push leaves that
  // boundary out.
  for (int32_t p = it->next(); p != icu::BreakIterator::DONE; p = it->next()) out.push_back(byteAt[p]);
  return out;
}

std::string hex(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    utf8::Decoded d = utf8::DecodeRune(s, i);
    char buf[16];
    snprintf(buf, sizeof buf, "%sU+%04X", out.empty() ? "" : " ", unsigned(d.rune));
    out += buf;
    i += d.size;
  }
  return out;
}

TEST(Extends, Classes) {
  struct Case {
    char32_t r;
    bool want;
  };
  // Many values sit on either side of a range edge in extends: 0x1F3FA and 0x1F400 lie just
  // outside the skin tones, 0xE001F just below the tags. 0x00B4 is a spacing accent, not a
  // combining mark.
  const Case cases[] =
      {
          {U'a', false},   {0x00B4, false},  {0x0300, true},   {0x0301, true},   {0x0903, true},  // Mc
          {0x20DD, true},                                                                         // Me
          {0xFE00, true},  {0xFE0F, true},   {0xFE10, false},  {0x1F3FA, false}, {0x1F3FB, true},
          {0x1F3FF, true}, {0x1F400, false}, {0xE001F, false}, {0xE0020, true},  {0xE007F, true},
          {0xE0100, true},  // supplementary variation selector (Mn)
          {0x200D, false}, {0x200C, false},  {U'\n', false},
      };
  for (const Case& c : cases) EXPECT_EQ(extends(c.r), c.want) << std::hex << unsigned(c.r);
}

TEST(RegionalBefore, CountsTheRunEndingThere) {
  // The letter takes byte 0 and each indicator four bytes, so the run covers 1 to 13. At 14 the
  // code point before the offset is the letter b, which ends the count at once.
  const rope::Text t = rope::New(u8(U"a\U0001F1E9\U0001F1EA\U0001F1EBb"));
  EXPECT_EQ(regionalBefore(t, 0), 0);
  EXPECT_EQ(regionalBefore(t, 1), 0);
  EXPECT_EQ(regionalBefore(t, 5), 1);
  EXPECT_EQ(regionalBefore(t, 9), 2);
  EXPECT_EQ(regionalBefore(t, 13), 3);
  EXPECT_EQ(regionalBefore(t, 14), 0);
  EXPECT_EQ(regionalBefore(rope::New(u8(U"\U0001F1E9\U0001F1EA")), 8), 2);  // up to the start
}

struct StepCase {
  const char* name;
  std::string text;
  std::vector<int64_t> clusters;  // boundaries after 0, both directions
};

// Offsets are in bytes. Skin tone: a four-byte hand and a four-byte modifier end at 8, and the
// next hand ends at 12. Three indicators give 8 and 12 because pairing starts at the beginning of
// the run. In the last invalid-byte case U+FFFD takes three bytes, then one bad byte and a
// two-byte mark form a cluster ending at 6. The literal with bad bytes is split so that the letter
// a is not read as another hex digit.
std::vector<StepCase> stepCases() {
  return {
      {"empty", "", {}},
      {"ascii", "ab", {1, 2}},
      {"letter and acute", u8(U"e\u0301x"), {3, 4}},
      {"several marks", u8(U"a\u0301\u0323\u0308b"), {7, 8}},
      {"family joined by zero-width joiners", u8(U"\U0001F468\u200D\U0001F469\u200D\U0001F467!"), {18, 19}},
      {"skin tone", u8(U"\U0001F44D\U0001F3FD\U0001F44D"), {8, 12}},
      {"flag pair", u8(U"\U0001F1E9\U0001F1EA"), {8}},
      {"three regional indicators", u8(U"\U0001F1E9\U0001F1EA\U0001F1EB"), {8, 12}},
      {"four regional indicators", u8(U"\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7"), {8, 16}},
      {"emoji presentation selector", u8(U"\u263A\uFE0Fa"), {6, 7}},
      {"tag sequence", u8(U"\U0001F3F4\U000E0067\U000E0062\U000E0073\U000E0063\U000E0074\U000E007F"), {28}},
      {"CR LF", "a\r\nb", {1, 3, 4}},
      {"Hangul syllables", u8(U"\uD55C\uAE00"), {3, 6}},
      {"Han", u8(U"\u4E2D\u6587"), {3, 6}},
      {"invalid bytes are clusters of their own",
       "\xff\xfe"
       "a",
       {1, 2, 3}},
      {"invalid byte takes the marks after it", u8(U"\uFFFD") + "\xff" + u8(U"\u0301"), {3, 6}},
      // A line break is a cluster of its own: what follows it starts a new cluster.
      {"mark after a line break", u8(U"a\n\u0301b"), {1, 2, 4, 5}},
      {"mark after CR LF", u8(U"\r\n\u0301"), {2, 4}},
      {"joiner after a line break", u8(U"\n\u200D\u0301"), {1, 6}},
  };
}

TEST(Graphemes, StepRight) {
  for (const StepCase& c : stepCases()) {
    EXPECT_EQ(stepsRight(rope::New(c.text)), c.clusters) << c.name;
  }
}

TEST(Graphemes, StepLeft) {
  for (const StepCase& c : stepCases()) {
    EXPECT_EQ(stepsLeft(rope::New(c.text)), c.clusters) << c.name;
  }
}

// Starts from offsets that the full walks do not reach, and from texts where the two directions
// disagree. With a joiner at the end of "a", stepping right from 0 swallows it and gives 4, but
// stepping left from 4 stops at 1, so this text cannot go in the shared table. Offsets outside the
// text are clamped: -4 acts as 0 and 9 as 2.
TEST(Graphemes, SingleSteps) {
  struct Case {
    const char* name;
    std::string text;
    bool right;
    int64_t from, want;
  };
  const std::string flags3 = u8(U"\U0001F1E9\U0001F1EA\U0001F1EB");
  const Case cases[] = {
      {"third regional indicator alone", flags3, true, 8, 12},
      {"from the second indicator of a pair", flags3, true, 4, 8},
      {"left from the third indicator", flags3, false, 12, 8},
      {"joiner at the very end is swallowed", u8(U"a\u200D"), true, 0, 4},
      {"left from the end stops before the joiner", u8(U"a\u200D"), false, 4, 1},
      {"joiner before a line break", u8(U"a\u200D\nb"), true, 0, 4},
      {"joiner before CR LF", u8(U"a\u200D\r\n"), true, 0, 4},
      {"line break after a joiner", u8(U"a\u200D\nb"), false, 5, 4},
      {"left before a joiner and a line break", u8(U"a\u200D\nb"), false, 4, 1},
      {"left after CR LF", "ab\r\n", false, 4, 2},
      {"right at CR LF", "ab\r\n", true, 2, 4},
      {"right past the end", "ab", true, 5, 2},
      {"right before the start", "ab", true, -4, 1},
      {"left past the end", "ab", false, 9, 1},
      {"left at the start", "ab", false, 0, 0},
      {"left before the start", "ab", false, -1, 0},
  };
  for (const Case& c : cases) {
    rope::Text t = rope::New(c.text);
    EXPECT_EQ(c.right ? graphemeRight(t, c.from) : graphemeLeft(t, c.from), c.want) << c.name;
  }
}

// Where these rules and Unicode's segmentation part ways on purpose: the joiner takes
// whatever follows it, there are no Hangul jamo, Prepend or SpacingMark exception rules,
// and a CR or control character is followed by marks like any other code point.
TEST(Graphemes, DeliberateDifferencesFromICU) {
  const StepCase cases[] = {
      {"joiner joins a letter", u8(U"a\u200Db"), {5}},
      {"joiner joins a letter after an emoji", u8(U"\U0001F44D\u200Db"), {8}},
      {"conjoining jamo", u8(U"\u1100\u1161\u11A8"), {3, 6, 9}},
      {"Thai sara am", u8(U"\u0E01\u0E33"), {3, 6}},
      {"Myanmar vowel sign", u8(U"\u1000\u102B"), {6}},
      {"prepended number sign",
       u8(U"\u0600"
          "1"),
       {2, 3}},
      {"mark after a lone CR", u8(U"\r\u0301"), {3}},
      {"mark after a tab", u8(U"\t\u0301"), {3}},
  };
  for (const StepCase& c : cases) {
    rope::Text t = rope::New(c.text);
    EXPECT_EQ(stepsRight(t), c.clusters) << c.name;
    EXPECT_EQ(stepsLeft(t), c.clusters) << c.name;
    // Requires ICU to give a different answer, so that a case which stops being a difference is
    // noticed and can be moved.
    EXPECT_NE(icuBoundaries(c.text), c.clusters) << c.name << ": now agrees with ICU";
  }
}

// A generated text of clusters on which both rule sets agree.
class corpus {
 public:
  // A fixed seed repeats the same texts with one standard library; the standard does not fix how
  // the distribution turns random bits into numbers.
  explicit corpus(uint32_t seed) : rng(seed) {}

  std::string text() {
    std::u32string s;
    int segments = pick(1, 12);
    // Segments are joined with nothing between them, so marks that open one segment attach to the
    // end of the segment before it.
    for (int i = 0; i < segments; i++) segment(s);
    return u8(s);
  }

 private:
  std::mt19937 rng;

  // Both ends are included, which is why oneOf asks for N - 1.
  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
  template <size_t N>
  char32_t oneOf(const char32_t (&set)[N]) {
    return set[pick(0, int(N) - 1)];
  }

  void marks(std::u32string& s, int most) {
    static constexpr char32_t combining[] = {0x0300, 0x0301, 0x0308, 0x0323, 0x0327, 0x036F,
                                             0x20D0, 0x20DD, 0x0903, 0x093F, 0x1AB0};
    for (int n = pick(0, most); n > 0; n--) s += oneOf(combining);
  }

  void person(std::u32string& s) {
    static constexpr char32_t people[] = {0x1F468, 0x1F469, 0x1F467, 0x1F466, 0x1F9D1};
    s += oneOf(people);
    // One person in three gets a skin tone, U+1F3FB to U+1F3FF.
    if (pick(0, 2) == 0) s += char32_t(0x1F3FB + pick(0, 4));
  }

  void segment(std::u32string& s) {
    static constexpr char32_t letters[] = {U'a', U'Z', U'5', U' ', U'.', 0x00E9, 0x03B1, 0x0416, 0x05D0};
    static constexpr char32_t cjk[] = {0x4E2D, 0x6587, 0x3042,  0x30AB, 0x30FC,
                                       0x3002, 0xFF0C, 0x20000, 0x3000};
    switch (pick(0, 10)) {
      case 0:
      case 1:
        s += oneOf(letters);
        marks(s, 3);
        break;
      case 2:  // a joined emoji sequence
        // Two to four members with a joiner between neighbours. Every joiner is followed by an
        // emoji, since a joiner before a letter is one of the differences from ICU.
        person(s);
        for (int n = pick(1, 3); n > 0; n--) {
          s += char32_t(0x200D);
          if (pick(0, 3) == 0) {
            s += U"\u2764\uFE0F";
          } else {
            person(s);
          }
        }
        break;
      case 3: person(s); break;
      case 4:  // one to four regional indicators
        // Two such segments in a row can form a longer run, say 3 and 2 indicators, which then
        // pairs as 2, 2 and 1. A mark between them ends the run, and pairing starts afresh.
        for (int n = pick(1, 4); n > 0; n--) s += char32_t(0x1F1E6 + pick(0, 25));
        marks(s, 1);
        break;
      case 5:
        s += char32_t(0xAC00 + pick(0, 11171));  // a precomposed Hangul syllable
        marks(s, 1);
        break;
      case 6:
      case 7:
        s += oneOf(cjk);
        marks(s, 1);
        break;
      case 8:
        // CR is added only together with LF, because marks after a lone CR are split differently
        // by ICU.
        s += pick(0, 1) ? U"\n" : U"\r\n";
        marks(s, 2);  // marks after a line break stand on their own
        break;
      case 9: s += U"\u263A\uFE0F"; break;
      default:
        marks(s, 2);  // marks with whatever precedes them
        break;
    }
  }
};

TEST(Graphemes, AgreeWithICUOnGeneratedText) {
  corpus gen(20261215);
  for (int i = 0; i < 3000; i++) {
    const std::string s = gen.text();
    const rope::Text t = rope::New(s);
    const std::vector<int64_t> want = icuBoundaries(s);
    // Stops at the first mismatch and prints the text as code points, since marks and joiners are
    // hard to tell apart on screen.
    ASSERT_EQ(stepsRight(t), want) << hex(s);
    ASSERT_EQ(stepsLeft(t), want) << hex(s);
  }
}

}  // namespace
}  // namespace kestrava::editor
