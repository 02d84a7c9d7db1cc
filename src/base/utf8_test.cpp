/*
 * Checks the UTF-8 and UTF-16 conversions on well-formed, truncated and forbidden input, and the
 * ICU-based character classes alongside them. A table drives the forward decoder, while other
 * tests mix valid text with bad bytes to pin down that each bad byte counts as one replacement
 * character. The tests share no state.
 */
#include "base/utf8.h"

#include <gtest/gtest.h>

#include "base/unicode.h"

namespace kestrava::utf8 {
namespace {

TEST(Utf8, DecodeRuneTable) {
  struct Case {
    std::string in;
    char32_t rune;
    int size;
  };
  const Case cases[] = {
      {"", RuneError, 0},
      {"a", 'a', 1},
      {"\xc3\xa9", 0xE9, 2},
      {"\xe4\xb8\xad", 0x4E2D, 3},
      {"\xf0\x9f\x98\x80", 0x1F600, 4},
      {"\xff", RuneError, 1},
      {"\x80", RuneError, 1},              // lone continuation
      {"\xc0\x80", RuneError, 1},          // overlong NUL
      {"\xe0\x80\xaf", RuneError, 1},      // overlong
      {"\xed\xa0\x80", RuneError, 1},      // surrogate
      {"\xf4\x90\x80\x80", RuneError, 1},  // above U+10FFFF
      {"\xe4\xb8", RuneError, 1},          // truncated
      {"\xef\xbf\xbd", RuneError, 3},      // a real U+FFFD
  };
  for (const auto& c : cases) {
    Decoded d = DecodeRune(c.in);
    EXPECT_EQ(d.rune, c.rune) << c.in;
    EXPECT_EQ(d.size, c.size) << c.in;
  }
}

TEST(Utf8, InvalidBytesCountOnce) {
  // The literal is split after B8 because a hex escape takes in every hex digit that follows, and
  // the letter b is one.
  std::string s =
      "a\xe4\xb8"
      "b\xff\xf0\x9f\x98\x80";
  EXPECT_EQ(RuneCount(s), 6);    // a, E4, B8, b, FF, emoji
  EXPECT_EQ(UTF16Length(s), 7);  // the emoji takes two units
  EXPECT_FALSE(Valid(s));
  EXPECT_TRUE(Valid("中文 ok 😀"));
  // The trip does not restore the 9 bytes of s: each of the three bad ones returns as a three-byte
  // U+FFFD, making 15.
  EXPECT_EQ(FromUTF16(ToUTF16(s)),
            "a\uFFFD\uFFFD"
            "b\uFFFD\U0001F600");
}

// A high byte is found wherever it sits: in a 32-byte block or in the tail.
TEST(Utf8, IsASCIIAtEveryPosition) {
  EXPECT_TRUE(utf8::IsASCII(""));
  // These sizes give a tail alone, one exact block, a block and one byte, and two blocks and six
  // bytes.
  for (size_t n : {1, 31, 32, 33, 70}) {
    std::string s(n, 'a');
    EXPECT_TRUE(utf8::IsASCII(s)) << n;
    for (size_t i = 0; i < n; ++i) {
      std::string t = s;
      t[i] = char(0x80);
      EXPECT_FALSE(utf8::IsASCII(t)) << n << " at " << i;
    }
  }
}

TEST(Utf8, DecodeLastRune) {
  EXPECT_EQ(DecodeLastRune("a\xe4\xb8\xad").rune, 0x4E2Du);
  EXPECT_EQ(DecodeLastRune("a\xe4\xb8\xad").size, 3);
  EXPECT_EQ(DecodeLastRune("\xe4\xb8").size, 1);  // truncated: the last byte alone
  EXPECT_EQ(DecodeLastRune("\xb8").rune, RuneError);
  EXPECT_EQ(DecodeLastRune("").size, 0);
}

TEST(Utf8, Utf16RoundTripAndSurrogates) {
  std::u16string u = u"x\U0001F600y";
  EXPECT_EQ(FromUTF16(u), "x\U0001F600y");
  std::u16string lone = {u'a', char16_t(0xD800), u'b'};
  EXPECT_EQ(FromUTF16(lone), "a\uFFFDb");
  EXPECT_EQ(EncodeRune(0xD800), "\uFFFD");
  EXPECT_EQ(EncodeRune(0x110000), "\uFFFD");
}

TEST(Unicode, Classes) {
  using namespace unicode;
  EXPECT_TRUE(IsHan(U'中'));
  EXPECT_TRUE(IsHiragana(U'ひ'));
  EXPECT_TRUE(IsKatakana(U'カ'));
  EXPECT_TRUE(IsHangul(U'한'));
  EXPECT_FALSE(IsHan('a'));
  EXPECT_TRUE(IsSpace(0x3000));
  EXPECT_TRUE(IsSpace(0x85));
  // ZERO WIDTH SPACE lacks the White_Space property despite its name.
  EXPECT_FALSE(IsSpace(0x200B));
  EXPECT_EQ(CategoryOf(0x301), Category::Mn);
  EXPECT_EQ(CategoryOf(U'，'), Category::Po);
  EXPECT_TRUE(IsLetter(U'é'));
  EXPECT_FALSE(IsPrint(0xA0));
  EXPECT_TRUE(IsGraphic(0xA0));
}

}  // namespace
}  // namespace kestrava::utf8
