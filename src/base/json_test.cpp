/*
 * Exercises the parser, the field readers and the quoting, with exact error texts so that a change
 * in wording or position shows up. The program's global operator new is replaced by one that adds
 * up the requested sizes, which lets one test bound what a parse allocates. The reader test parses
 * one array up front and picks its values by index.
 */
#include "base/json.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

// Bytes the program asks for, so a test can see what a parse allocates.
namespace {
// Only ever grows, so a test takes the difference of two readings. Atomic because operator new can
// run on any thread.
std::atomic<size_t> allocated{0};
}  // namespace

void* operator new(size_t n) {
  allocated += n;
  // A request for zero bytes asks malloc for one, since malloc(0) may return null and would pass
  // for a lack of memory.
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
// Both sides replaced, so new and delete stay a malloc and free pair (also for ASan).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace kestrava::json {
namespace {

TEST(JsonParse, KeepsRepeatedNamesInFileOrder) {
  auto v = Parse(R"({"a": 1, "A": 2, "a": 3})");
  ASSERT_TRUE(v.has_value()) << v.error().Text();
  std::vector<std::pair<std::string, int>> got;
  for (auto& [k, x] : v->items()) got.emplace_back(k, x.get<int>());
  EXPECT_EQ(got, (std::vector<std::pair<std::string, int>>{{"a", 1}, {"A", 2}, {"a", 3}}));
}

TEST(JsonParse, SyntaxErrorNamesOnlyThePosition) {
  struct Case {
    std::string text, want;
  };
  // The column counts the bytes read, the offending one included, and the end of input counts as
  // one more: "{" alone fails at column 2, and the 16 bytes of the unclosed string case at column
  // 17. For 1e400 it is the last digit, column 6.
  const Case cases[] = {
      {"", "syntax error at line 1, column 1"},
      {"{", "syntax error at line 1, column 2"},
      {"{\n  \"aiApiKey\": \"sk-secret\",\n  x", "syntax error at line 3, column 3"},
      {"{\"k\": \"sk-secret", "syntax error at line 1, column 17"},
      {"[1e400]", "number out of range at line 1, column 6"},
      {"{} {}", "syntax error at line 1, column 4"},
      {"[1,]", "syntax error at line 1, column 4"},
  };
  for (const auto& c : cases) {
    auto v = Parse(c.text);
    ASSERT_FALSE(v.has_value()) << c.text;
    EXPECT_EQ(v.error().Text(), c.want) << c.text;
    EXPECT_EQ(v.error().Text().find("secret"), std::string::npos);
  }
}

TEST(JsonParse, NestingPastTheLimitFailsWithItsPosition) {
  auto nested = [](size_t depth, std::string_view open, std::string_view close) {
    std::string s;
    for (size_t i = 0; i < depth; i++) s += open;
    s += "1";
    for (size_t i = 0; i < depth; i++) s += close;
    return s;
  };
  auto ok = Parse(nested(512, "[", "]"));
  ASSERT_TRUE(ok.has_value()) << ok.error().Text();
  const Value* v = &*ok;
  for (int i = 0; i < 512; i++) v = &(*v)[0];
  EXPECT_EQ(*v, 1);

  struct Case {
    std::string text, want;
  };
  // The column is that of the 513th opener, however many follow. After the nine bytes of the junk
  // prefix, whose brace is level one, the 512th bracket is byte 521. In the last case 11 bytes
  // precede the objects, the outer array is level one, and 511 objects of five bytes come before
  // the failing brace: 12 + 2555 = 2567.
  const Case cases[] = {
      {nested(513, "[", "]"), "nesting too deep at line 1, column 513"},
      {nested(60000, "[", "]"), "nesting too deep at line 1, column 513"},
      {"{\"junk\": " + nested(60000, "[", "]") + ", \"fontSize\": 14}",
       "nesting too deep at line 1, column 521"},
      // Brackets inside strings do not count; objects do.
      {"[\"[[[\\\"[\", " + nested(512, "{\"a\":", "}") + "]", "nesting too deep at line 1, column " +
                                                                   std::to_string(12 + 511 * 5)},
  };
  for (const auto& c : cases) {
    auto r = Parse(c.text);
    ASSERT_FALSE(r.has_value()) << c.text.substr(0, 40);
    EXPECT_EQ(r.error().Text(), c.want);
  }
}

TEST(JsonParse, MembersAreAppendedWithoutCopyingTheEarlierOnes) {
  // A 10 MB string, then enough members for the object's list to grow many times.
  std::string text = "{\"big\": \"" + std::string(10 << 20, 'x') + "\"";
  for (int i = 0; i < 5000; i++) text += ",\"m" + std::to_string(i) + "\": [" + std::to_string(i) + "]";
  text += "}";
  // Read after the text is built and again before the checks, so that only the parse is counted.
  size_t before = allocated;
  auto v = Parse(text);
  size_t used = allocated - before;
  ASSERT_TRUE(v.has_value()) << v.error().Text();
  EXPECT_EQ((*v)["big"].get_ref<const std::string&>().size(), size_t(10 << 20));
  EXPECT_EQ((*v)["m4999"][0], 4999);
  EXPECT_EQ(v->size(), 5001u);
  // The lexer's two growing buffers cost about six times the string; growing to 5,000
  // members by copying would copy it thirteen times more.
  EXPECT_LT(used, 10 * text.size());
}

TEST(JsonRead, StrictTypesAndNullKeeps) {
  // The checks below address these values by position, 0 to 12, so new ones belong at the end.
  auto v = Parse(R"([null, "s", true, 4, 4.0, 1e2, 1.5, 1e39, -1e39, 3.4028235e38,
                     9223372036854775807, 9223372036854775808, -9223372036854775808])");
  ASSERT_TRUE(v.has_value());
  const Value& a = *v;

  std::string s = "keep";
  EXPECT_TRUE(ReadString(a[0], "f", s));
  EXPECT_EQ(s, "keep");
  EXPECT_TRUE(ReadString(a[1], "f", s));
  EXPECT_EQ(s, "s");
  EXPECT_EQ(ReadString(a[3], "fontFamily", s).error().Text(),
            "cannot read fontFamily: a number where a string is expected");

  bool b = false;
  EXPECT_TRUE(ReadBool(a[2], "f", b));
  EXPECT_TRUE(b);
  EXPECT_FALSE(ReadBool(a[1], "f", b));

  float f = 0;
  EXPECT_TRUE(ReadFloat32(a[3], "f", f));
  EXPECT_EQ(f, 4.0f);
  EXPECT_TRUE(ReadFloat32(a[5], "f", f));
  EXPECT_EQ(f, 100.0f);
  EXPECT_TRUE(ReadFloat32(a[9], "f", f));
  EXPECT_EQ(f, 3.4028235e38f);
  for (int i : {7, 8}) {
    EXPECT_EQ(ReadFloat32(a[i], "fontSize", f).error().Text(),
              "cannot read fontSize: number out of range for a 32-bit float");
  }
  EXPECT_FALSE(ReadFloat32(a[1], "f", f));

  int64_t n = 0;
  EXPECT_TRUE(ReadInt64(a[3], "f", n));
  EXPECT_EQ(n, 4);
  EXPECT_TRUE(ReadInt64(a[10], "f", n));
  EXPECT_EQ(n, INT64_MAX);
  EXPECT_TRUE(ReadInt64(a[12], "f", n));
  EXPECT_EQ(n, INT64_MIN);
  // 4.0, 1e2 and 1.5 are not integer literals and 9223372036854775808 is one past the maximum.
  // None of them may touch n, which still holds the minimum from the read before.
  for (int i : {4, 5, 6, 11}) EXPECT_FALSE(ReadInt64(a[i], "tabSize", n)) << i;
  EXPECT_EQ(n, INT64_MIN);
}

TEST(JsonRead, EqualFoldIsAsciiOnly) {
  EXPECT_TRUE(EqualFold("fontSize", "FONTSIZE"));
  EXPECT_FALSE(EqualFold("fontSize", "fontSiz"));
  // Both are two bytes long, so the byte comparison must tell them apart, not the length check.
  EXPECT_FALSE(EqualFold("\xC3\xA9", "\xC3\x89"));  // é and É
}

TEST(JsonQuote, EscapesLikePython) {
  std::string out;
  // Fifteen bytes, 中 being three. 0x7f is left as it is, while the stray 0xff becomes the three
  // bytes of U+FFFD.
  AppendQuoted(out, std::string("a\"\\\b\f\n\r\t\x01\x1f\x7f中\xff", 15));
  EXPECT_EQ(out, "\"a\\\"\\\\\\b\\f\\n\\r\\t\\u0001\\u001f\x7f中\xEF\xBF\xBD\"");
}

}  // namespace
}  // namespace kestrava::json
