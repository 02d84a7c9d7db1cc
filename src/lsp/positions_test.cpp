// Offsets against UTF-16 positions: the reference functions, the line index on plain texts
// and ropes, and a random comparison of the two.
#include "lsp/positions.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "base/utf8.h"
#include "rope/rope.h"

namespace kestrava::lsp {

void PrintTo(const Position& p, std::ostream* os) { *os << "(" << p.Line << "," << p.Character << ")"; }

namespace {

// "a", U+1F600 (four bytes, two units), "b".
const std::string astral = "a\xF0\x9F\x98\x80" "b";

TEST(UTF16ToByte, SurrogatePairLine) {
  struct Case {
    int64_t column;
    int64_t want;
  } cases[] = {{-1, 0}, {0, 0}, {1, 1}, {2, 1}, {3, 5}, {4, 6}, {9, 6}};
  for (auto c : cases) EXPECT_EQ(UTF16ToByte(astral, c.column), c.want) << "column " << c.column;
}

TEST(UTF16Len, CountsInvalidBytesAsOneUnit) {
  EXPECT_EQ(UTF16Len(astral), 4);
  EXPECT_EQ(UTF16Len("\xFF\xFE" "a"), 3);
  EXPECT_EQ(UTF16Len("\xE4\xB8\xAD"), 1);  // 中
  EXPECT_EQ(UTF16Len(""), 0);
}

TEST(PositionToOffset, Table) {
  const std::string text = "ab\n" + astral + "\nxyz";
  struct Case {
    Position p;
    int64_t want;
  } cases[] = {
      {{0, 0}, 0},  {{0, 2}, 2},  {{0, 7}, 2},   // past the line's end: its "\n"
      {{1, 0}, 3},  {{1, 2}, 4},  {{1, 3}, 8},  {{2, 1}, 11},
      {{10, 0}, int64_t(text.size())},  // line 10 of three lines
      {{-1, 1}, 1},
  };
  for (auto c : cases) EXPECT_EQ(PositionToOffset(text, c.p), c.want) << c.p.Line << ":" << c.p.Character;
}

TEST(OffsetToPosition, Table) {
  const std::string text = "ab\n" + astral + "\n";
  struct Case {
    int64_t offset;
    Position want;
  } cases[] = {
      {0, {0, 0}}, {2, {0, 2}}, {3, {1, 0}}, {4, {1, 1}}, {8, {1, 3}}, {9, {1, 4}},
      {10, {2, 0}}, {999, {2, 0}},  // past the end: the end of the text
      {-5, {0, 0}},
  };
  for (auto c : cases) EXPECT_EQ(OffsetToPosition(text, c.offset), c.want) << "offset " << c.offset;
}

// Random texts of ASCII, CJK, astral characters, line breaks and invalid bytes.
std::string randomText(std::mt19937& rng, size_t pieces) {
  static const char* parts[] = {"a", "Z", " ", "\n", "\n", "\xE4\xB8\xAD", "\xF0\x9F\x98\x80", "\xC3\xBC",
                                "\xFF", "\xF0\x9F", "\xE4", "\x80", "\r\n", "\t"};
  std::uniform_int_distribution<size_t> pick(0, std::size(parts) - 1);
  std::string s;
  for (size_t i = 0; i < pieces; ++i) s += parts[pick(rng)];
  return s;
}

rope::Text ropeOf(const std::string& s) { return rope::New(s); }

TEST(LineIndex, AgreesWithTheReferenceOnRandomTexts) {
  std::mt19937 rng(7);
  for (int round = 0; round < 300; ++round) {
    std::string text = randomText(rng, round % 50 + (round % 7 == 0 ? 3000 : 0));
    lineIndex plain(text);
    lineIndex onRope(ropeOf(text));
    std::uniform_int_distribution<int64_t> off(-2, int64_t(text.size()) + 2);
    std::uniform_int_distribution<int64_t> line(-1, 12), col(-1, 40);
    for (int k = 0; k < 40; ++k) {
      int64_t o = off(rng);
      Position want = OffsetToPosition(text, o);
      ASSERT_EQ(plain.PositionOf(o), want) << "offset " << o << " round " << round;
      ASSERT_EQ(onRope.PositionOf(o), want) << "offset " << o << " round " << round;
      Position p{line(rng), col(rng)};
      int64_t wantOff = PositionToOffset(text, p);
      ASSERT_EQ(plain.Offset(p), wantOff) << p.Line << ":" << p.Character << " round " << round;
      ASSERT_EQ(onRope.Offset(p), wantOff) << p.Line << ":" << p.Character << " round " << round;
    }
  }
}

TEST(LineIndex, RoundTripsAtEveryCharacterBoundary) {
  std::mt19937 rng(11);
  for (int round = 0; round < 100; ++round) {
    std::string text = randomText(rng, 60);
    lineIndex idx(text);
    for (size_t o = 0; o <= text.size();) {
      EXPECT_EQ(PositionToOffset(text, OffsetToPosition(text, int64_t(o))), int64_t(o));
      EXPECT_EQ(idx.Offset(idx.PositionOf(int64_t(o))), int64_t(o));
      if (o == text.size()) break;
      o += size_t(utf8::DecodeRune(text, o).size);
    }
  }
}

TEST(LineIndex, LongLineOnARope) {
  // A column far into a long line reads only the bytes it needs, with the same answer.
  std::string text(200000, 'x');
  text += astral + "\n";
  lineIndex idx(ropeOf(text));
  EXPECT_EQ(idx.Offset({0, 200001}), 200001);
  EXPECT_EQ(idx.Offset({0, 200002}), 200001);
  EXPECT_EQ(idx.Offset({0, 200003}), 200005);
  EXPECT_EQ(idx.PositionOf(200005), (Position{0, 200003}));
}

}  // namespace
}  // namespace kestrava::lsp
