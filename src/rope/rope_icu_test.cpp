// For valid UTF-8 the rope's code point and UTF-16 counts match ICU's.
#include <gtest/gtest.h>
#include <unicode/unistr.h>

#include <random>
#include <string>

#include "base/utf8.h"
#include "rope/rope.h"

namespace kestrava::rope {
namespace {

icu::UnicodeString icuOf(std::string_view s) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), int32_t(s.size())));
}

std::string validText(std::mt19937& rng, int codePoints) {
  // Code points from every UTF-8 length, including the edges of each range.
  static const char32_t picks[] = {'a',    '\n',   0x7F,   0x80,    0x7FF,   0x800,    0x4E2D, 0xD7FF,
                                   0xE000, 0xFFFD, 0xFFFF, 0x10000, 0x1F600, 0x10FFFF, 0x00E9, 0x3042};
  std::string s;
  std::uniform_int_distribution<size_t> pick(0, std::size(picks) - 1);
  for (int i = 0; i < codePoints; i++) utf8::AppendRune(s, picks[pick(rng)]);
  return s;
}

TEST(RopeICU, CountsMatchICU) {
  std::mt19937 rng(7);
  for (int size : {0, 1, 5, 100, 4095, 5000, 30000}) {
    std::string s = validText(rng, size);
    Summary sum = Summarize(s);
    icu::UnicodeString u = icuOf(s);
    EXPECT_EQ(sum.Units, u.length()) << size;
    EXPECT_EQ(sum.Runes, u.countChar32()) << size;
    EXPECT_EQ(Sum(Build(s)), sum) << size;
  }
}

TEST(RopeICU, EditedTextsMatchICU) {
  std::mt19937 rng(11);
  Text t = New(validText(rng, 3000));
  for (int i = 0; i < 120; i++) {
    int64_t runes = Sum(t.Root()).Runes;
    std::uniform_int_distribution<int64_t> at(0, runes);
    int64_t a = at(rng);
    t = Text(Replace(t.Root(), a, a + int64_t(rng() % 20), validText(rng, int(rng() % 2000))));
    std::string s = t.String();
    icu::UnicodeString u = icuOf(s);
    ASSERT_EQ(Sum(t.Root()).Units, u.length());
    ASSERT_EQ(Sum(t.Root()).Runes, u.countChar32());
    // A code-point boundary's UTF-16 position is ICU's length of the prefix.
    int64_t b = ByteOfRune(t.Root(), at(rng) % (Sum(t.Root()).Runes + 1));
    int32_t units = icuOf(std::string_view(s).substr(0, size_t(b))).length();
    EXPECT_EQ(t.UTF16(b), units);
    EXPECT_EQ(t.FromUTF16(units), b);
  }
}

}  // namespace
}  // namespace kestrava::rope
