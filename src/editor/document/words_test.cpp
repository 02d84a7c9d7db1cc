/*
 * Exercises the character classes, the word motions and the selection merging in two ways. Tables
 * of cases pin exact results: motion tables run through expectStops, and the wordAt cases mark the
 * offset and the expected run in the text itself. Two further tests draw random texts and
 * selection lists and check rules that hold whatever the input, such as progress, coverage and a
 * second merge changing nothing. Both generators have fixed seeds, and no state passes from one
 * test to another.
 */
#include "editor/document/words.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "editor/document/testing/test_util.h"

namespace kestrava::editor {
namespace {

using testing::annotate;
using testing::annotated;
using testing::u8;

struct RuneCase {
  char32_t r;
  bool want;
};

void expectEach(bool (*f)(char32_t), std::initializer_list<RuneCase> cases, const char* name) {
  for (const RuneCase& c : cases) {
    EXPECT_EQ(f(c.r), c.want) << name << " U+" << std::hex << unsigned(c.r);
  }
}

TEST(Classes, IsWordRune) {
  // Title case and modifier letters count because every letter category does; a superscript or
  // Roman numeral fails since only decimal digits do, and a combining mark on its own is no word
  // character.
  expectEach(isWordRune,
             {{U'a', true},
              {U'Z', true},
              {U'0', true},
              {U'9', true},
              {U'_', true},
              {U'-', false},
              {U'$', false},
              {U' ', false},
              {0x00E9, true},
              {0x4E2D, true},
              {0x01C5, true},   // Lt
              {0x02B0, true},   // Lm
              {0x0663, true},   // Arabic-Indic digit (Nd)
              {0x00B2, false},  // superscript two (No)
              {0x216B, false},  // Roman numeral (Nl)
              {0x0301, false},
              {0x200D, false},
              {0xFFFD, false}},
             "isWordRune");
}

TEST(Classes, IsStandalone) {
  // U+2E80 passes the range check and is turned down by isWordRune, being a symbol. U+3007 fails
  // there too, as a letter number (Nl), while the Hangul U+D55C is a letter but outside the three
  // scripts.
  expectEach(isStandalone,
             {{0x4E2D, true},
              {0x3042, true},
              {0x30AB, true},
              {0xFF76, true},  // halfwidth katakana
              {0x30FC, true},
              {0xFF70, true},
              {0x3005, true},  // ideographic iteration mark
              {0x20000, true},
              {0x3007, false},  // ideographic zero (Nl)
              {0x2E80, false},
              {0xD55C, false},
              {U'a', false},
              {0xFF41, false},
              {0x3002, false}},
             "isStandalone");
}

TEST(Classes, IsCJKAfterPunct) {
  // Repeats the list of words.cpp, whose table has internal linkage and cannot be named here, so a
  // mark added there is covered only once it is added here as well.
  const char32_t listed[] = {0xFF0C, 0x3002, 0x3001, 0xFF1B, 0xFF1A, 0xFF1F, 0xFF01, 0x2026, 0x2025,
                             0x2014, 0x2013, 0x2015, 0x00B7, 0x2027, 0xFF5E, 0x301C, 0x3030, 0xFF0E,
                             0xFE30, 0xFF61, 0xFF64, 0xFF65, 0x203C, 0x2047, 0x2048, 0x2049};
  for (char32_t r : listed) EXPECT_TRUE(isCJKAfterPunct(r)) << std::hex << unsigned(r);
  for (char32_t r = 0xFE10; r <= 0xFE16; r++) EXPECT_TRUE(isCJKAfterPunct(r)) << std::hex << unsigned(r);
  for (char32_t r = 0xFE50; r <= 0xFE58; r++) EXPECT_TRUE(isCJKAfterPunct(r)) << std::hex << unsigned(r);
  // U+FE17 is an opening bracket between two accepted neighbours, so it guards the end of the
  // first range; the ASCII closers show that the check below U+0080 comes before the category
  // test.
  expectEach(isCJKAfterPunct,
             {{0xFE19, true},
              {0x300D, true},  // corner bracket (Pe)
              {0x2019, true},  // right single quotation mark (Pf)
              {0x00BB, true},
              {0xFF09, true},
              {U')', false},  // ASCII never
              {U']', false},
              {U',', false},
              {0xFF08, false},
              {0x300C, false},
              {0xFE17, false},
              {0x4E2D, false},
              {U'a', false},
              {0x00A0, false}},
             "isCJKAfterPunct");
}

TEST(Classes, IsCJKQuoteRune) {
  expectEach(isCJKQuoteRune,
             {{0x4E2D, true},
              {0x3042, true},
              {0x30AB, true},
              {0xD55C, true},
              {0x1100, true},
              {0x3005, true},
              {U'a', false},
              {0x00E9, false},
              {0x3002, false},
              {U'_', false}},
             "isCJKQuoteRune");
}

TEST(Classes, ClassOf) {
  struct Case {
    char32_t r;
    std::string extra;
    charClass want;
  };
  // The pair '-' with "$-" needs the scan to go past the first entry, and U+00B7 takes two bytes
  // in extra, so comparing single bytes would miss it.
  const Case cases[] = {
      {U' ', "", classSpace},   {U'\t', "", classSpace},  {U'\n', "", classSpace},
      {U'\r', "", classSpace},  {0x000B, "", classSpace}, {0x0085, "", classSpace},
      {0x00A0, "", classSpace}, {0x2028, "", classSpace}, {0x3000, "", classSpace},
      {0x200B, "", classOther},  // zero-width space is not White_Space
      {U'.', "", classOther},   {U'$', "", classOther},   {U'$', "$", classWord},
      {U'-', "$-", classWord},  {U'-', "$", classOther},  {0x00B7, u8(U"\u00B7"), classWord},
      {U'a', "", classWord},    {U'_', "", classWord},    {0x4E2D, "", classWord},
      {0x00B2, "", classOther}, {0xFFFD, "", classOther},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(classOf(c.r, c.extra), c.want) << std::hex << unsigned(c.r) << " extra " << c.extra;
  }
}

TEST(Classes, Apart) {
  struct Case {
    charClass c;
    char32_t a, b;
    bool want;
  };
  const Case cases[] = {
      {classWord, 0x4E2D, 0x6587, true},   {classWord, U'a', 0x4E2D, true},
      {classWord, 0x30AB, U'a', true},     {classWord, U'a', U'b', false},
      {classWord, 0xD55C, 0xAE00, false},  {classOther, 0x4E2D, U'.', false},
      {classSpace, 0x4E2D, 0x6587, false},
  };
  for (const Case& c : cases) EXPECT_EQ(apart(c.c, c.a, c.b), c.want) << std::hex << unsigned(c.a);
}

TEST(Subwords, BreakRules) {
  rope::Text t = rope::New("xaBc");
  // Moving right: next is the code point at the given offset.
  EXPECT_TRUE(subwordBreak(U'o', U'_', t, 0));
  EXPECT_TRUE(subwordBreak(U'_', U'b', t, 0));
  EXPECT_FALSE(subwordBreak(U'_', U'_', t, 0));
  EXPECT_TRUE(subwordBreak(U'o', U'B', t, 0));
  EXPECT_TRUE(subwordBreak(U'L', U'P', t, 1));   // next 'a'
  EXPECT_FALSE(subwordBreak(U'L', U'P', t, 2));  // next 'B'
  // A digit is neither small nor capital, which is why "utf8Decode" remains one subword.
  EXPECT_FALSE(subwordBreak(U'8', U'D', t, 1));
  EXPECT_FALSE(subwordBreak(0x01C5, U'B', t, 1));  // title case is neither
  EXPECT_TRUE(subwordBreakBack(U'o', U'_'));
  EXPECT_TRUE(subwordBreakBack(U'o', U'B'));
  EXPECT_FALSE(subwordBreakBack(U'L', U'P'));
  EXPECT_FALSE(subwordBreakBack(U'B', U'a'));
}

struct MotionCase {
  std::string text;
  std::string extra;
  bool subword;
  std::vector<int64_t> stops;  // from stops[0], each step lands on the next
};

void expectStops(bool right, const MotionCase& c) {
  rope::Text t = rope::New(c.text);
  // Each call starts from the expected stop, not from the last result, so one wrong landing does
  // not spoil the later checks. Writing i + 1 < size keeps an empty list from wrapping below zero.
  for (size_t i = 0; i + 1 < c.stops.size(); i++) {
    int64_t got =
        right ? wordRight(t, c.stops[i], c.extra, c.subword) : wordLeft(t, c.stops[i], c.extra, c.subword);
    EXPECT_EQ(got, c.stops[i + 1]) << (right ? "right" : "left") << " in '" << c.text << "' from "
                                   << c.stops[i] << (c.subword ? " (subword)" : "");
  }
}

TEST(Words, Right) {
  // White space is crossed together with the word after it: "  foo  " goes from 0 to 5, then over
  // the trailing spaces to 7. U+3000 takes three bytes, so from 1 the step ends at 1 + 3 + 1 = 5.
  // The starts -3 and 9 are clamped to 0 and 2.
  const MotionCase cases[] = {
      {"foo\nbar", "", false, {3, 4, 7}},
      {"foo   \nbar", "", false, {3, 6, 7, 10}},
      {"foo.bar", "", false, {0, 3, 4, 7}},
      {"foo_bar", "", true, {0, 3, 4, 7}},
      {"foo_bar", "", false, {0, 7}},
      {"fooBar", "", true, {0, 3, 6}},
      {"XMLParser", "", true, {0, 3, 9}},
      {"utf8Decode", "", true, {0, 10}},
      {"foo__bar", "", true, {0, 3, 5, 8}},
      {"a..b", "", true, {1, 3, 4}},
      {u8(U"\u4E2D\u6587ab"), "", false, {0, 3, 6, 8}},
      {"foo-bar", "-", false, {0, 7}},
      {"foo-bar", "", false, {0, 3, 4, 7}},
      {"  foo  ", "", false, {0, 5, 7}},
      {"a\n\nb", "", false, {1, 2, 3, 4}},
      {"a+=b", "", false, {1, 3, 4}},
      {u8(U"a\u3000b"), "", false, {1, 5}},
      {"ab", "", false, {2, 2}},
      {"ab", "", false, {-3, 2}},
      {"ab", "", false, {9, 2}},
      {"", "", false, {0, 0}},
  };
  for (const MotionCase& c : cases) expectStops(true, c);
}

TEST(Words, Left) {
  // "XMLParser" goes from 9 straight to 0, where the rightward motion stops at 3, because
  // subwordBreakBack has no rule for a run of capitals. In "foo ba" the step from 4 crosses the
  // space and the word before it.
  const MotionCase cases[] = {
      {"foo\nbar", "", false, {4, 3, 0}},
      {"foo   \nbar", "", false, {7, 6, 0}},
      {"foo.bar", "", false, {7, 4, 3, 0}},
      {"foo_bar", "", true, {7, 4, 3, 0}},
      {"fooBar", "", true, {6, 3, 0}},
      {"XMLParser", "", true, {9, 0}},
      {u8(U"\u4E2D\u6587ab"), "", false, {8, 6, 3, 0}},
      {"foo-bar", "-", false, {7, 0}},
      {"  foo  ", "", false, {7, 2, 0}},
      {"foo ba", "", false, {6, 4, 0}},
      {"a\n\nb", "", false, {3, 2, 1, 0}},
      {"ab", "", false, {0, 0}},
      {"ab", "", false, {9, 0}},
  };
  for (const MotionCase& c : cases) expectStops(false, c);
}

TEST(Words, At) {
  // "^" is the offset asked about, "[ ]" the word it gives.
  struct Case {
    const char* marked;
    std::string extra;
  };
  // The cases for "x.,y" differ by one offset: at 1 the word before the caret wins, at 2 no word
  // touches it and the punctuation run is taken. At the end of a line or text the code point
  // before the caret decides.
  const Case cases[] = {
      {"[^]", ""},
      {"foo\n[^]\nbar", ""},
      {"[foo^] bar", ""},
      {"foo [^bar]", ""},
      {"[f^oo] bar", ""},
      {"foo [bar^]", ""},
      {"a[  ^  ]b", ""},
      {"[a^]    b", ""},
      {"[x^].,y", ""},
      {"x[.^,]y", ""},
      {"[^\u4E2D]\u6587ab", ""},
      {"\u4E2D[^\u6587]ab", ""},
      {"\u4E2D\u6587[^ab]", ""},
      {"\u4E2D\u6587[ab^]", ""},
      {"[fo^o-bar]", "-"},
      {"[fo^o]-bar", ""},
      {"[foo^]\nbar", ""},
      {"foo\n[^bar]", ""},
  };
  for (const Case& c : cases) {
    annotated a = annotate(c.marked);
    auto [s, e] = wordAt(rope::New(a.text), a.points.at(0), c.extra);
    EXPECT_EQ(std::pair(s, e), a.ranges.at(0)) << c.marked;
  }
  // Offsets outside the text are clamped into it.
  for (int64_t off : {99, -5}) {
    auto [s, e] = wordAt(rope::New("ab"), off, "");
    EXPECT_EQ(std::pair(s, e), (std::pair<int64_t, int64_t>{0, 2})) << off;
  }
}

// Properties of the motions over random texts: progress, code-point boundaries, and a
// line break crossed only as a step of its own.
TEST(Words, MotionProperties) {
  // Mixes characters of one, two and three bytes, both cases, white space and breaks; '$' becomes
  // a word character through the extra list passed below, while '-' stays punctuation.
  const std::u32string alphabet = U"aB_ .\n\t\u4E2D\u00E9-$8";
  std::mt19937 rng(7);
  for (int iter = 0; iter < 300; iter++) {
    std::u32string s;
    for (int n = std::uniform_int_distribution<int>(0, 24)(rng); n > 0; n--) {
      s += alphabet[std::uniform_int_distribution<size_t>(0, alphabet.size() - 1)(rng)];
    }
    const std::string text = u8(s);
    const rope::Text t = rope::New(text);
    const int64_t n = t.Len();
    auto boundary = [&](int64_t off) { return off >= n || !utf8::IsContinuation(text[off]); };
    for (int64_t off = 0; off <= n; off++) {
      if (!boundary(off)) continue;
      for (bool sub : {false, true}) {
        int64_t r = wordRight(t, off, "$", sub);
        // At the end the motion has to stay put; anywhere else it must move, or repeating it would
        // never reach the end.
        EXPECT_TRUE(off == n ? r == n : r > off && r <= n) << text << " right from " << off;
        EXPECT_TRUE(boundary(r));
        // A step that contains a break may contain nothing else: in "a \nb" the motion from 1 ends
        // at 2, and only the next one covers the break.
        std::string crossed = text.substr(off, r - off);
        if (crossed.find('\n') != std::string::npos) {
          EXPECT_EQ(crossed, "\n") << text << " " << off;
        }
        int64_t l = wordLeft(t, off, "$", sub);
        EXPECT_TRUE(off == 0 ? l == 0 : l < off && l >= 0) << text << " left from " << off;
        EXPECT_TRUE(boundary(l));
        crossed = text.substr(l, off - l);
        if (crossed.find('\n') != std::string::npos) {
          EXPECT_EQ(crossed, "\n") << text << " " << off;
        }
      }
      auto [ws, we] = wordAt(t, off, "$");
      EXPECT_LE(ws, off);
      EXPECT_GE(we, off);
      EXPECT_EQ(text.substr(ws, we - ws).find('\n'), std::string::npos);
      // A run is empty exactly when its line is: on any other line, even at its end, the caret has
      // at least one neighbour to take a class from.
      bool emptyLine = t.LineStart(t.LineOf(off)) == t.LineEnd(t.LineOf(off));
      EXPECT_EQ(ws == we, emptyLine) << text << " at " << off;
    }
  }
}

// Takes id before goal so that the goal can default to -1, none; the braces put them back into the
// order of sel's fields.
sel S(int64_t anchor, int64_t head, int64_t id, float goal = -1) { return {anchor, head, goal, id}; }

TEST(MergeSels, Cases) {
  struct Case {
    const char* name;
    std::vector<sel> in, want;
  };
  // In the chain, 0 to 4 and 2 to 6 join into 0 to 6 with id 2, and that longer end lets 5 to 9
  // join. The lists with one start sort to 0 to 2, then 0 to 4, and merge with id 2. A caret's
  // anchor equals its head, so a newer caret gives a forward selection.
  const Case cases[] = {
      {"empty", {}, {}},
      {"one is left alone", {S(3, 1, 4, 12.5f)}, {S(3, 1, 4, 12.5f)}},
      {"carets at one offset", {S(5, 5, 1, 3), S(5, 5, 2, 7)}, {S(5, 5, 2)}},
      {"caret touching a selection", {S(5, 8, 1), S(5, 5, 3)}, {S(5, 8, 3)}},
      {"caret at a selection's end", {S(0, 5, 4), S(5, 5, 2)}, {S(0, 5, 4)}},
      {"touching selections stay apart", {S(0, 5, 1), S(5, 8, 2)}, {S(0, 5, 1), S(5, 8, 2)}},
      {"newer backward wins", {S(2, 6, 1), S(10, 4, 5)}, {S(10, 2, 5)}},
      {"newer forward wins", {S(6, 2, 1), S(4, 10, 5)}, {S(2, 10, 5)}},
      {"newer caret makes it forward", {S(8, 2, 1), S(4, 4, 5)}, {S(2, 8, 5)}},
      {"equal ids keep the first's direction", {S(6, 2, 3), S(4, 10, 3)}, {S(10, 2, 3)}},
      {"sorted, goals kept when not merged", {S(8, 9, 1, 2), S(1, 2, 2, 3)}, {S(1, 2, 2, 3), S(8, 9, 1, 2)}},
      {"chain", {S(0, 4, 1), S(2, 6, 2), S(5, 9, 3)}, {S(0, 9, 3)}},
      {"contained", {S(0, 10, 7), S(2, 3, 1)}, {S(0, 10, 7)}},
      {"same start sorted by end", {S(0, 4, 1), S(0, 2, 2), S(9, 9, 3)}, {S(0, 4, 2), S(9, 9, 3)}},
  };
  for (const Case& c : cases) EXPECT_EQ(mergeSels(c.in), c.want) << c.name;
}

TEST(MergeSels, KeepsTheStorage) {
  std::vector<sel> in = {S(0, 4, 1), S(2, 6, 2), S(9, 9, 3)};
  // The address is taken before the move; it must survive because the list is taken by value,
  // worked on in place and only shrunk by resize.
  const sel* data = in.data();
  std::vector<sel> out = mergeSels(std::move(in));
  EXPECT_EQ(out.data(), data);
  EXPECT_EQ(out.size(), 2u);
}

// Random lists against the plain meaning: sorted, nothing left to merge, every input
// covered, the primary id kept.
TEST(MergeSels, Properties) {
  std::mt19937 rng(42);
  auto num = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int iter = 0; iter < 2000; iter++) {
    std::vector<sel> in;
    for (int n = num(0, 8); n > 0; n--) {
      int a = num(0, 20);
      int h = num(0, 3) == 0 ? a : num(0, 20);
      in.push_back(S(a, h, num(1, 30), float(num(-1, 5))));
    }
    std::vector<sel> out = mergeSels(in);
    ASSERT_LE(out.size(), in.size());
    for (size_t i = 1; i < out.size(); i++) {
      const sel& k = out[i - 1];
      const sel& n = out[i];
      // The exact opposite of the joining condition in mergeSels, so a pair left over that still
      // ought to merge fails here.
      EXPECT_TRUE(n.start() > k.end() || (n.start() == k.end() && !k.empty() && !n.empty()));
    }
    for (const sel& s : in) {
      bool covered = std::ranges::any_of(
          out, [&](const sel& o) { return o.start() <= s.start() && s.end() <= o.end(); });
      EXPECT_TRUE(covered);
    }
    // std::ranges::max needs at least one element, so empty lists are left out.
    if (!in.empty()) {
      auto maxID = [](const std::vector<sel>& v) { return std::ranges::max(v, {}, &sel::id).id; };
      EXPECT_EQ(maxID(out), maxID(in));
    }
    // A result is already sorted with nothing left to join, so a second pass must return it
    // unchanged, goals included.
    EXPECT_EQ(mergeSels(out), out);
  }
}

TEST(Collapse, KeepsTheID) {
  sel s = S(3, 9, 42, 17.5f);
  collapse(s, 5);
  EXPECT_EQ(s, S(5, 5, 42, -1));
}

}  // namespace
}  // namespace kestrava::editor
