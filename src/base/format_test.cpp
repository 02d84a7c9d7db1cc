/*
 * Checks the formatter, the quoter and the wrapping of errors against fixed expected texts. The
 * table tests compare each result with the text beside it, so a new rule is covered by adding a
 * row. Float cases go through three entry points that must agree, and the error test builds a
 * chain of two wraps to see what %w keeps and %v drops.
 */
#include "base/format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kestrava {
namespace {

// Expected texts are what Go's fmt prints for the same format and values.
TEST(Sprintf, MatchesGo) {
  struct Case {
    std::string got, want;
  };
  // Widths and precisions count characters, not bytes: "%4s" puts two spaces before 中文 though it
  // is six bytes in UTF-8, and "%.2s" cuts "héllo" after the é. A sign counts towards the width
  // and the zeros go behind it, so %08.3f gives -003.142, eight characters in all. A wrong verb or
  // argument count does not fail; it leaves a %! note in the text.
  const Case cases[] = {
      {Sprintf("%q|%x|%X|%#x", char32_t('x'), 255, 255, 255), "'x'|ff|FF|0xff"},
      {Sprintf("%5d|%-5d|%05d|%+d", 42, 42, 42, 42), "   42|42   |00042|+42"},
      {Sprintf("%x", "hi"), "6869"},
      {Sprintf("%d|%s|%v", "str", 5, true), "%!d(string=str)|%!s(int=5)|true"},
      {Sprintf("%5s|%-5s|%.2s|%5.1f|%t", "ab", "ab", "héllo", 3.14159, false), "   ab|ab   |hé|  3.1|false"},
      {Sprintf("%d %d", 1), "1 %!d(MISSING)"},
      {Sprintf("%d", 1, 2), "1%!(EXTRA int=2)"},
      {Sprintf("%z", 1), "%!z(int=1)"},
      {Sprintf("%08.3f|%x|%c", -3.14159, -255, char32_t(0x4E2D)), "-003.142|-ff|中"},
      {Sprintf("100%% %s", std::string("done")), "100% done"},
      {Sprintf("%v|%d", uint64_t(18446744073709551615u), int64_t(-9223372036854775807 - 1)),
       "18446744073709551615|-9223372036854775808"},
      {Sprintf("%e|%f|%.3g", 1e6, 1e6, 123456789.0), "1.000000e+06|1000000.000000|1.23e+08"},
      {Sprintf("中文 %s：%d", "行", 3), "中文 行：3"},
      {Sprintf("%4s|", "中文"), "  中文|"},
      // A width or precision past a million takes the rest of the format (no overflow).
      {Sprintf("%5555555555d", 1), "%!(NOVERB)%!(EXTRA int=1)"},
      {Sprintf("a%.99999999999sb", "x"), "a%!(NOVERB)%!(EXTRA string=x)"},
      {std::to_string(Sprintf("%1000001d", 7).size()), "1000001"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(Quote, GoEscapes) {
  using namespace std::string_literals;
  // The literal is split after \x00 because a following b would be read as another hex digit, and
  // the s suffix keeps the text from ending at the NUL.
  EXPECT_EQ(Quote("a\x00"s
                  "b\x7f\u00e9\u00a0\u3000\u200b\U0001F600\xff\a\b\f\n\r\t\v\\\"'"),
            R"("a\x00b\x7fé\u00a0\u3000\u200b😀\xff\a\b\f\n\r\t\v\\\"'")");
  EXPECT_EQ(Quote(""), R"("")");
  EXPECT_EQ(Quote("\xe4\xb8"), R"("\xe4\xb8")");  // a truncated sequence: each byte escaped
  EXPECT_EQ(Sprintf("%q", "tab\there"), R"("tab\there")");
}

TEST(FormatFloatG, ShortestFormThatReadsBack) {
  struct Case {
    double v;
    const char* want;
  };
  // The pairs 100000 and 1e6, and 0.0001 and 0.00001, sit on either side of the switch to exponent
  // form.
  const Case cases[] = {
      {1e6, "1e+06"},
      {123456789.0, "1.23456789e+08"},
      {1e20, "1e+20"},
      {1e21, "1e+21"},
      {0.0001, "0.0001"},
      {0.00001, "1e-05"},
      {100000, "100000"},
      {1.5, "1.5"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1e-7, "1e-07"},
      {3.0, "3"},
      {0.0, "0"},
      {-0.0, "-0"},
      {2.5e-5, "2.5e-05"},
      {12345678901234567890.0, "1.2345678901234567e+19"},
      {-42.125, "-42.125"},
      {std::numeric_limits<double>::infinity(), "+Inf"},
      {-std::numeric_limits<double>::infinity(), "-Inf"},
      {std::nan(""), "NaN"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatFloatG(c.v), c.want) << c.want;
    EXPECT_EQ(Sprintf("%g", c.v), c.want);
    EXPECT_EQ(Sprintf("%v", c.v), c.want);
  }
}

TEST(Errorf, WrapsTheCauseWhereVerbW) {
  Error cause("找不到语言服务器可执行文件：gopls", "ServerNotFound");
  Error e = Errorf("启动 %s 失败：%w", "gopls", cause);
  EXPECT_EQ(e.Text(), "启动 gopls 失败：找不到语言服务器可执行文件：gopls");
  EXPECT_TRUE(e.Is("ServerNotFound"));
  ASSERT_NE(e.Cause(), nullptr);
  EXPECT_EQ(e.Cause()->Text(), cause.Text());

  // Here %w is followed by another verb, and the kind must be found two causes down.
  Error outer = Errorf("初始化失败：%w（%s）", e, "x");
  EXPECT_EQ(outer.Text(), "初始化失败：启动 gopls 失败：找不到语言服务器可执行文件：gopls（x）");
  EXPECT_TRUE(outer.Is("ServerNotFound"));
  EXPECT_FALSE(outer.Is("rpcError"));

  Error plain = Errorf("%v", cause);  // %v shows the text but does not wrap
  EXPECT_EQ(plain.Text(), cause.Text());
  EXPECT_FALSE(plain.Is("ServerNotFound"));
}

}  // namespace
}  // namespace kestrava
