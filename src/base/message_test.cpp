/*
 * Checks pattern formatting by comparing whole output strings. The first two tests call
 * FormatMessage directly, one for good patterns and one for a broken one. The last goes through
 * MessageCatalog, which has to find a pattern by locale and key before it can format it.
 */
#include "base/message.h"

#include <gtest/gtest.h>

namespace kestrava {
namespace {

TEST(Message, PluralsAndUngroupedNumbers) {
  const std::string pattern = "{count, plural, one {# match} other {# matches}} in {file}";
  struct Case {
    const char* locale;
    int64_t count;
    const char* want;
  };
  const Case cases[] = {
      {"en", 1, "1 match in a.go"},
      {"en", 2, "2 matches in a.go"},
      {"en", 1234, "1234 matches in a.go"},
      {"zh-CN", 1, "1 matches in a.go"},  // Chinese has only the "other" form
      {"zh-CN", 1234567, "1234567 matches in a.go"},
  };
  for (const auto& c : cases) {
    auto got = FormatMessage(c.locale, pattern, {{"count", c.count}, {"file", std::string("a.go")}});
    ASSERT_TRUE(got) << got.error().Text();
    EXPECT_EQ(*got, c.want);
  }
  // By default ICU would print 1234 as "1,234" in "en", so this fails if digit grouping comes back
  // for plain arguments.
  EXPECT_EQ(*FormatMessage("en", "第 {n} 行", {{"n", int64_t(1234)}}), "第 1234 行");
  EXPECT_EQ(*FormatMessage("zh-CN", "{a}/{b}", {{"a", 2.5}, {"b", int64_t(10000)}}), "2.5/10000");
  // With an offset, "#" is the number minus the offset.
  EXPECT_EQ(
      *FormatMessage("en", "{n, plural, offset:1 =0 {none} other {you and # others}}", {{"n", int64_t(3)}}),
      "you and 2 others");
}

TEST(Message, BadPatternIsAnError) {
  // The brace opened before n is never closed and the plural has no "other" form, so an error must
  // come back instead of text.
  EXPECT_FALSE(FormatMessage("en", "{n, plural, one {# x}", {{"n", int64_t(1)}}));
}

TEST(Message, CatalogFallsBackToEnglishThenKey) {
  MessageCatalog cat;
  cat.Add("en", "matchCount", "{n, plural, one {# match} other {# matches}}");
  cat.Add("zh-CN", "matchCount", "{n} 个匹配");
  cat.Add("en", "onlyEnglish", "English");
  // Both locales hold this key, so the zh-CN pattern must win over the "en" one.
  EXPECT_EQ(cat.Format("zh-CN", "matchCount", {{"n", int64_t(3000)}}), "3000 个匹配");
  EXPECT_EQ(cat.Format("en", "matchCount", {{"n", int64_t(1)}}), "1 match");
  EXPECT_EQ(cat.Format("zh-CN", "onlyEnglish"), "English");
  EXPECT_EQ(cat.Format("en", "missingKey"), "missingKey");
}

}  // namespace
}  // namespace kestrava
