#include "editor/core/brackets.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "editor/core/testing/corpus_test_util.h"
#include "editor/document/testing/test_util.h"

namespace kestrava::editor {
namespace {

using testing::LangFixture;

// A text with the caret marked by "|" (brackets stay free for the text itself).
std::pair<std::string, int64_t> caretIn(std::string_view marked) {
  const size_t at = marked.find('|');
  std::string text(marked);
  text.erase(at, 1);
  return {text, int64_t(at)};
}

TEST(EnclosingBrackets, PairAroundTheCaret) {
  struct Case {
    std::string_view file, marked;
    int64_t open, close;  // -1: no pair
  };
  const Case cases[] = {
      {"", "f(x)|", 1, 3},            // just after a closer
      {"", "f|(x)", 1, 3},            // just before an opener
      {"", "(ab)|(c)", 4, 6},         // the shorter pair wins
      {"", "(a)|(bc)", 0, 2},         // ...either side
      {"", "(a)|(b)", 0, 2},          // a tie: the pair that ends before the caret
      {"", "a[i|]", 1, 3},            // the outward search finds a closer at the caret
      {"", "{a(b|c)d}", 2, 5},        // the innermost pair
      {"", "{ab|c}", 0, 4},           // anywhere inside
      {"", "(|)", 0, 1},              // between the two brackets
      {"", "|(a)", 0, 2},             // offset 0 looks only at the byte at the caret
      {"", "|a(b)", -1, -1},          // ...and searches no further
      {"", "(a)|", 0, 2},             // the end of the text
      {"", "abc|", -1, -1},           // no brackets at all
      {"", "a<b>|", -1, -1},          // "<" is never a bracket
      {"", "[{(|)}]", 2, 3},          // the three pairs of a text without a language
      {"x.go", "f(')')|", 1, 5},      // a ')' in a rune is no bracket
      {"x.go", "f(\")\"|)", 1, 5},    // nor one in a string
      {"x.go", "(a // )\n)|", 0, 8},  // nor one in a comment
      {"x.html", "<a>(b)|", 3, 5},    // "<" stays out even where the language lists it
      {"x.html", "<a|>", -1, -1},
      {"x.xml", "(a)|", -1, -1},     // a language whose only pair is "<" ">" matches nothing
      {"x.md", "(a `)` b)|", 0, 8},  // a ')' in a code span is no bracket
  };
  for (const Case& c : cases) {
    auto [text, at] = caretIn(c.marked);
    LangFixture f(text, c.file);
    std::optional<bracketRanges> r = enclosingBrackets(f.e, at);
    if (c.open < 0) {
      EXPECT_FALSE(r) << c.marked;
      continue;
    }
    ASSERT_TRUE(r) << c.marked;
    EXPECT_EQ(r->first, (syntax::Range{c.open, c.open + 1})) << c.marked;
    EXPECT_EQ(r->second, (syntax::Range{c.close, c.close + 1})) << c.marked;
  }
}

TEST(EnclosingBrackets, MoveToBracketTargets) {
  struct Case {
    std::string_view marked;
    int64_t want;
  };
  const Case cases[] = {
      {"|(abc)", 5},    // before the opener: after the closer
      {"(abc)|", 0},    // and back
      {"(|abc)", 4},    // just inside: just inside the other
      {"(abc|)", 1},    // and back
      {"(a|bc)", 4},    // elsewhere inside: before the closer
      {"f(a, |b)", 6},  //
      {"(|)", 1},       // an empty pair: the caret stays
      {"ab|c", 2},      // no pair: the caret stays
  };
  for (const Case& c : cases) {
    auto [text, at] = caretIn(c.marked);
    LangFixture f(text);
    EXPECT_EQ(bracketTarget(f.e, at), c.want) << c.marked;
  }
}

TEST(MatchBracket, ScanWindows) {
  struct Case {
    std::string name, text;
    int64_t at;  // the bracket asked about
    bool found;
  };
  auto lines = [](int n) { return std::string(size_t(n), '\n'); };
  auto pad = [](int n) { return "(\n" + std::string(size_t(n), 'a') + "\n)"; };
  std::vector<Case> cases = {
      {"closer 999 lines below", "(" + lines(999) + ")", 0, true},
      {"closer 1000 lines below", "(" + lines(1000) + ")", 0, false},
      {"opener 1000 lines above", "(" + lines(1000) + "x)", 1002, true},
      {"opener 1001 lines above", "(" + lines(1001) + "x)", 1003, false},
      {"closer line starts 65537 bytes on", pad(65534), 0, true},
      {"closer line starts 65538 bytes on", pad(65535), 0, false},
      {"opener line reaches 65536 bytes back", pad(65535), 65538, true},
      {"opener line 65537 bytes back", pad(65536), 65539, false},
  };
  for (const Case& c : cases) {
    LangFixture f(c.text);
    ASSERT_NE(std::string("()").find(char(f.e.view.text.ByteAt(c.at))), std::string::npos) << c.name;
    EXPECT_EQ(matchBracket(f.e, c.at).has_value(), c.found) << c.name;
  }
}

TEST(MatchBracket, LongLinesGetNoTokens) {
  // Beyond 10,000 bytes a line is not tokenized, so the ')' in the string counts.
  LangFixture shortLine("f(\")\") + x", "x.go");
  EXPECT_EQ(matchBracket(shortLine.e, 1), (bracketOffsets{1, 5}));
  LangFixture longLine("f(\")\") + " + std::string(10001, 'x'), "x.go");
  EXPECT_EQ(matchBracket(longLine.e, 1), (bracketOffsets{1, 3}));
}

TEST(MatchBracket, ALaidOutLineCountsByTheTokensItIsPaintedWith) {
  LangFixture f("f(\")\") + x", "x.go");
  f.e.view.line(0);
  ASSERT_EQ(f.e.view.lines.m.count(0), 1u);
  // As painted before the string was known: the ')' inside the quotes counts.
  f.e.view.lines.m.at(0).toks = {{10, syntax::TokenPlain}};
  EXPECT_EQ(matchBracket(f.e, 1), (bracketOffsets{1, 3}));
}

TEST(EnclosingBrackets, CachedUntilTheTextChanges) {
  LangFixture f("(a)");
  ASSERT_TRUE(enclosingBrackets(f.e, 3));
  EXPECT_TRUE(f.e.brackets.valid);
  // A stored answer is served as it is while version, highlighter and offset stay.
  f.e.brackets.open = {7, 8};
  EXPECT_EQ(enclosingBrackets(f.e, 3)->first, (syntax::Range{7, 8}));
  EXPECT_EQ(enclosingBrackets(f.e, 2)->first, (syntax::Range{0, 1}));  // another offset
  // An edit that keeps the caret offset still gets a fresh answer.
  f.b->Edit({{0, 3, "[ab"}});
  f.e.sync();
  EXPECT_FALSE(enclosingBrackets(f.e, 3));
  f.e.init(NewBuffer("x"), nullptr, {});
  EXPECT_FALSE(f.e.brackets.valid);
}

// Real Go files against a stack matcher: every bracket outside strings, comments and runes
// pairs with its partner when the scans reach it; carets get the touching or innermost pair.
TEST(BracketsOnGoSources, AgreeWithAStackMatcher) {
  const auto files = testing::goFiles(120, 45);
  if (files.empty()) GTEST_SKIP() << "no Go tree installed";
  std::mt19937 rng(7);
  size_t checked = 0, carets = 0;
  for (const auto& path : files) {
    const std::string src = testing::readFile(path);
    LangFixture f(src, "x.go");
    const testing::stackMatch m = testing::stackMatcher(f.e);
    if (!m.nested) continue;
    const rope::Text& t = f.e.view.text;
    for (int64_t at : m.bare) {
      std::optional<bracketOffsets> got = matchBracket(f.e, at);
      auto it = m.partner.find(at);
      bool reach = false;
      if (it != m.partner.end()) {
        const int64_t from = it->second > at ? at + 1 : at - 1;
        reach = from >= 0 && from < t.Len() && testing::inWindow(t, from, it->second);
      }
      ASSERT_EQ(got.has_value(), reach) << path << " at " << at;
      if (reach) {
        ASSERT_EQ(it->second > at ? got->close : got->open, it->second) << path << " at " << at;
      }
      ++checked;
    }
    std::set<int64_t> bare(m.bare.begin(), m.bare.end());
    const bracketSet pairs = bracketPairs(f.e);
    auto isBare = [&](int64_t at, const std::string& set) {
      return at >= 0 && at < t.Len() && bare.count(at) && set.find(char(t.ByteAt(at))) != std::string::npos;
    };
    auto reaches = [&](int64_t bracket) {
      auto p = m.partner.find(bracket);
      if (p == m.partner.end()) return false;
      const int64_t from = p->second > bracket ? bracket + 1 : bracket - 1;
      return from >= 0 && from < t.Len() && testing::inWindow(t, from, p->second);
    };
    for (int n = 0; n < 40; ++n) {
      const int64_t c = std::uniform_int_distribution<int64_t>(0, t.Len())(rng);
      std::optional<bracketOffsets> want;
      if (isBare(c - 1, pairs.closes) && reaches(c - 1)) want = bracketOffsets{m.partner.at(c - 1), c - 1};
      if (isBare(c, pairs.opens) && reaches(c)) {
        bracketOffsets here{c, m.partner.at(c)};
        if (!want || here.close - here.open < want->close - want->open) want = here;
      }
      if (!want) {
        std::optional<bracketOffsets> inner;
        for (const auto& [o, k] : m.partner) {
          if (o < k && o < c && k >= c && (!inner || o > inner->open)) inner = bracketOffsets{o, k};
        }
        if (inner && testing::inWindow(t, c - 1, inner->open) && reaches(inner->open)) want = inner;
      }
      std::optional<bracketRanges> got = enclosingBrackets(f.e, c);
      ASSERT_EQ(got.has_value(), want.has_value()) << path << " caret " << c;
      if (want) {
        ASSERT_EQ(got->first.Start, want->open) << path << " caret " << c;
        ASSERT_EQ(got->second.Start, want->close) << path << " caret " << c;
      }
      ++carets;
    }
  }
  EXPECT_GT(checked, 10000u);
  EXPECT_GT(carets, 1000u);
}

}  // namespace
}  // namespace kestrava::editor
