/*
 * Checks compiling, searching, template expansion and replacement against fixed tables and a JSON
 * file of expected results. Each test compiles its pattern first and asserts on the result where a
 * failure would otherwise be dereferenced. Several tests compare FindAll, FindAllWhole and
 * CountAll on the same text, since the three share one walk but ask for different numbers of
 * groups and must still agree.
 */
#include "base/regex.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "base/test_paths.h"

namespace kestrava {
namespace {

// Expected texts follow Go's Regexp.Expand / ReplaceAllString.
TEST(Regex, ExpandTemplates) {
  struct Case {
    const char *pattern, *text, *tmpl, *want;
  };
  // A reference takes the longest run of letters, digits and underscores, and counts as a number
  // only if all of it is digits without a leading zero. So "$01" is looked up as a name, finds
  // none and gives nothing. In "$$1" the pair gives one dollar sign and the 1 stays plain text.
  const Case cases[] = {
      {R"((\w+)\s(\w+))", "hello world", "$2 $1", "world hello"},
      {R"((\w+)\s(\w+))", "hello world", "${2}x$1", "worldxhello"},
      {R"((\w+)\s(\w+))", "hello world", "$2x", ""},  // $2x names the group "2x"
      {R"((?P<first>\w+) (?P<second>\w+))", "a b", "${second}-$first", "b-a"},
      {R"((\w))", "a", "$$1 costs $", "$1 costs $"},
      {R"((\w))", "a", "[$9][${nope}][$01]", "[][][]"},
      {R"(x(y)?)", "x", "<$1>", "<>"},  // unmatched group
      {R"((a)(b)(c)(d)(e)(f)(g)(h)(i)(j))", "abcdefghij", "${10}$1", "ja"},
      {R"((a))", "a", "${1", "${1"},  // malformed: kept as is
      {R"((?P<n>x)|(?P<n>y))", "y", "[${n}][$n]", "[y][y]"},  // the leftmost of that name that matched
      {R"((?P<n>x)|(?P<n>y))", "x", "[${n}]", "[x]"},
      {R"((?P<n>x)?(?P<n>y)?z)", "z", "[${n}]", "[]"},  // none of that name matched
  };
  for (const auto& c : cases) {
    auto re = Regex::Compile(c.pattern);
    ASSERT_TRUE(re) << c.pattern;
    auto m = re->Find(c.text);
    ASSERT_TRUE(m) << c.pattern;
    EXPECT_EQ(re->Expand(c.tmpl, c.text, *m), c.want) << c.tmpl;
  }
}

TEST(Regex, FindAllSkipsEmptyMatchAfterMatch) {
  struct Case {
    const char *pattern, *text, *tmpl, *want;
  };
  // For "a*" on "baaac" the accepted matches are the empty one at 0, "aaa" from 1 to 4, and the
  // empty one at 5. The empty match at 4 touches the end of "aaa" and is dropped, which gives
  // "-b-c-".
  const Case cases[] = {
      {"a*", "baaac", "-", "-b-c-"},  {"", "abc", "-", "-a-b-c-"},
      {"x*", "中文", "|", "|中|文|"}, {"(?i)ab", "AB ab aB", "[$0]", "[AB] [ab] [aB]"},
      {"^", "line", ">", ">line"},    {"(?P<n>x)|(?P<n>y)", "xy", "[${n}]", "[x][y]"},
  };
  for (const auto& c : cases) {
    auto re = Regex::Compile(c.pattern);
    ASSERT_TRUE(re) << c.pattern;
    EXPECT_EQ(re->ReplaceAll(c.text, c.tmpl), c.want) << c.pattern;
  }
  // The text has four "o"s, so a result of three shows that the limit stopped the walk.
  auto re = Regex::Compile("o");
  EXPECT_EQ(re->FindAll("foo boo", 3).size(), 3u);
}

// Empty matches fall between characters, never between the bytes of one: the table holds
// what Go's regexp finds and replaces (testdata/empty_matches.go writes it).
TEST(Regex, EmptyMatchesOnlyOnCharacterBoundaries) {
  // The folder is read from the environment at run time. Folder has no fallback for this name, so
  // the program aborts when the variable is unset.
  std::ifstream in(std::string(KESTRAVA_TESTDATA) + "/empty_matches.json");
  ASSERT_TRUE(in);
  const auto rows = nlohmann::json::parse(in);
  // A table cut short would let the loop below pass while checking almost nothing.
  ASSERT_GT(rows.size(), 200u);
  for (const auto& row : rows) {
    const std::string pattern = row["pattern"], text = row["text"], tmpl = row["tmpl"];
    SCOPED_TRACE(testing::Message() << pattern << " on " << testing::PrintToString(text));
    auto re = Regex::Compile(pattern);
    ASSERT_TRUE(re);
    EXPECT_EQ(re->ReplaceAll(text, tmpl), row["want"].get<std::string>());
    // Spans are byte offsets, start and end, so a match inside a multi-byte character shows up as
    // a wrong number even where the replaced text might look right.
    std::vector<std::pair<int64_t, int64_t>> want, all, whole;
    for (const auto& s : row["spans"]) want.emplace_back(s[0], s[1]);
    for (const auto& m : re->FindAll(text)) all.emplace_back(m.start(), m.end());
    for (const auto& m : re->FindAllWhole(text)) whole.emplace_back(m.start(), m.end());
    EXPECT_EQ(all, want);
    EXPECT_EQ(whole, want);
    EXPECT_EQ(re->CountAll(text), int64_t(want.size()));
  }
}

TEST(Regex, BadPatternIsAnErrorValue) {
  auto re = Regex::Compile("a(b");
  ASSERT_FALSE(re);
  // RE2's message follows a "regexp: " prefix, so the test looks for a part of the text.
  EXPECT_NE(re.error().Text().find("missing )"), std::string::npos) << re.error().Text();
  EXPECT_FALSE(Regex::Compile("(?<name"));
}

TEST(Regex, LeftmostFirstAndCaseOption) {
  auto re = Regex::Compile("a|ab");
  // Both alternatives match at 0. The one written first wins and ends at 1, where longest matching
  // would end at 2.
  EXPECT_EQ(re->Find("ab")->end(), 1);  // leftmost-first, not longest
  auto ci = Regex::Compile("hello", true);
  EXPECT_TRUE(ci->Matches("Say HELLO"));
}

TEST(Regex, QuoteMetaMatchesLiterally) {
  // Holds each character that QuoteMeta escapes; one added to its list belongs here too.
  std::string lit = R"(a.b*c+(d)[e]{f}^$|\?)";
  auto re = Regex::Compile(QuoteMeta(lit));
  ASSERT_TRUE(re);
  auto m = re->Find("xx" + lit);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->start(), 2);
  EXPECT_EQ(m->end(), int64_t(2 + lit.size()));
}

TEST(Regex, WholeMatchesAndCountsAgreeWithFindAll) {
  // "x*" and "\b" bring in empty matches, and "(a)(b)?" has groups that FindAll fills and
  // FindAllWhole leaves out.
  for (const char* p : {"x*", "a|ab", "(a)(b)?", "\\b"}) {
    auto re = Regex::Compile(p);
    ASSERT_TRUE(re);
    for (std::string_view text : {"", "xax", "abab a", "a b\nab"}) {
      auto all = re->FindAll(text);
      auto whole = re->FindAllWhole(text);
      // The loop indexes both lists by the length of one, so unequal sizes must end the test here.
      ASSERT_EQ(whole.size(), all.size()) << p << " on " << text;
      for (size_t i = 0; i < all.size(); i++) {
        EXPECT_EQ(whole[i].start(), all[i].start());
        EXPECT_EQ(whole[i].end(), all[i].end());
      }
      EXPECT_EQ(re->CountAll(text), int64_t(all.size()));
    }
  }
}

TEST(Regex, NoNewlineNeverMatchesALineFeed) {
  for (const char* p : {"a\\sb", "a[^x]b", "(?s)a.b", "a\\nb", "a\\x{0A}b", "a\\Wb", "a[[:space:]]b"}) {
    auto re = Regex::CompileNoNewline(p);
    ASSERT_TRUE(re) << p;
    EXPECT_FALSE(re->Matches("a\nb")) << p;
    // The ordinary compile does match the same text, which proves that the refusal above comes
    // from the no-newline option and not from the pattern.
    EXPECT_TRUE(Regex::Compile(p)->Matches("a\nb")) << p;
  }
}

}  // namespace
}  // namespace kestrava
