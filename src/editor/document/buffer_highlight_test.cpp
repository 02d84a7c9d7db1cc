#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "editor/document/buffer.h"
#include "editor/syntax/highlighter.h"
#include "editor/syntax/language.h"

// The highlighter a buffer keeps for its language, followed through the buffer's edits.
namespace kestrava::editor {
namespace {

using std::chrono::hours;
using syntax::Highlighter;
using syntax::LanguageNamed;
using syntax::Token;

const syntax::Language& goLang() { return *LanguageNamed("go"); }

std::string goLines(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "x" + std::to_string(i) + " := f(\"s\") // c\n";
  return s;
}

// Tokens of every line from a fresh highlighter over the snapshot.
std::vector<std::vector<Token>> freshTokens(const Snapshot& s) {
  auto h = syntax::newTokenHighlighter(goLang().Tokenizer, s);
  EXPECT_TRUE(h->Highlight(s.LineCount(), hours(1)));
  std::vector<std::vector<Token>> out;
  for (int64_t i = 0; i < s.LineCount(); ++i) {
    std::vector<Token> toks;
    EXPECT_TRUE(h->Tokens(i, s.Line(i), toks));
    out.push_back(std::move(toks));
  }
  return out;
}

std::vector<std::vector<Token>> tokensOf(Highlighter& h, const Snapshot& s) {
  std::vector<std::vector<Token>> out;
  for (int64_t i = 0; i < s.LineCount(); ++i) {
    std::vector<Token> toks;
    EXPECT_TRUE(h.Tokens(i, s.Line(i), toks)) << "line " << i;
    out.push_back(std::move(toks));
  }
  return out;
}

// Random edits through the buffer; after each round the buffer's highlighter agrees with a
// fresh one on every line, whatever the previous rounds left half done.
void randomEdits(uint32_t seed, bool withRestarts) {
  static const char* const pieces[] = {"x",    "\n",           "/*",   "*/", "\"",     "`",  "'", "\\",
                                       "// c", "func f() {\n", "\n\n", "} ", "ab\ncd", "${", "\t"};
  std::mt19937 rng(seed);
  auto buf = NewBuffer(goLines(60) + "/* tail\n`raw\n");
  buf->SetLanguage(&goLang());
  if (withRestarts) buf->setRestarts({10, 20, 30, 40});
  for (int round = 0; round < 40; ++round) {
    int n = 1 + static_cast<int>(rng() % 4);
    for (int k = 0; k < n; ++k) {
      int64_t len = buf->Len();
      int64_t start = len ? static_cast<int64_t>(rng() % static_cast<uint32_t>(len + 1)) : 0;
      int64_t end = std::min<int64_t>(len, start + static_cast<int64_t>(rng() % 12));
      std::string text = rng() % 3 ? pieces[rng() % std::size(pieces)] : "";
      buf->Edit({{start, end, text}});
    }
    auto h = buf->highlighter();
    ASSERT_NE(h, nullptr);
    Snapshot s = buf->Snapshot();
    if (round % 3 == 2) {
      // Leave this round half done: the next round's edits meet a partial frontier.
      h->Highlight(static_cast<int64_t>(rng() % static_cast<uint32_t>(s.LineCount())), hours(1));
      continue;
    }
    ASSERT_TRUE(h->Highlight(s.LineCount(), hours(1)));
    ASSERT_EQ(tokensOf(*h, s), freshTokens(s)) << "seed " << seed << " round " << round;
  }
}

TEST(BufferHighlighter, FollowsRandomEdits) {
  for (uint32_t seed = 1; seed <= 6; ++seed) randomEdits(seed, false);
}

TEST(BufferHighlighter, FollowsRandomEditsWithRestartLines) {
  for (uint32_t seed = 11; seed <= 16; ++seed) randomEdits(seed, true);
}

// Several changes in one edit: the later changes' old lines lie below lines that the
// earlier ones already moved, so each must be placed in the moved coordinates.
TEST(BufferHighlighter, FollowsEditsOfSeveralChanges) {
  static const char* const pieces[] = {"x", "\n", "/*", "*/", "`", "\n\n\n", "a\nb", ""};
  for (uint32_t seed = 21; seed <= 26; ++seed) {
    std::mt19937 rng(seed);
    auto buf = NewBuffer(goLines(80) + "/* tail\n`raw\n");
    buf->SetLanguage(&goLang());
    for (int round = 0; round < 30; ++round) {
      // Sorted, non-overlapping edits of the current text, applied at once.
      std::vector<Edit> edits;
      int64_t len = buf->Len(), at = 0;
      for (int k = 0; k < 4 && at <= len; ++k) {
        int64_t start = std::min<int64_t>(len, at + static_cast<int64_t>(rng() % 200));
        int64_t end = std::min<int64_t>(len, start + static_cast<int64_t>(rng() % 30));
        edits.push_back({start, end, pieces[rng() % std::size(pieces)]});
        at = end + 1;
      }
      buf->Edit(edits);
      auto h = buf->highlighter();
      ASSERT_NE(h, nullptr);
      Snapshot s = buf->Snapshot();
      if (round % 2) {
        h->Highlight(static_cast<int64_t>(rng() % static_cast<uint32_t>(s.LineCount())), hours(1));
        continue;
      }
      ASSERT_TRUE(h->Highlight(s.LineCount(), hours(1)));
      ASSERT_EQ(tokensOf(*h, s), freshTokens(s)) << "seed " << seed << " round " << round;
    }
  }
}

// Typing and deleting at many carets at once, with and without line breaks: the edits
// that move no line take their own way through the highlighter.
TEST(BufferHighlighter, FollowsTypingAndDeletingAtManyCarets) {
  static const char* const typed[] = {"x", "/*", "*/", "`", "\"", "\n", "x\ny"};
  for (uint32_t seed = 31; seed <= 36; ++seed) {
    std::mt19937 rng(seed);
    auto buf = NewBuffer(goLines(80) + "/* tail\n`raw\n");
    buf->SetLanguage(&goLang());
    for (int round = 0; round < 30; ++round) {
      const int64_t len = buf->Len();
      std::vector<int64_t> at;
      for (int k = 0; k < 12; ++k) at.push_back(static_cast<int64_t>(rng() % static_cast<uint32_t>(len)));
      std::sort(at.begin(), at.end());
      at.erase(std::unique(at.begin(), at.end()), at.end());
      std::vector<Edit> edits;
      // Mostly one text at every caret, as typing does, or one byte deleted after each.
      const bool typing = rng() % 2;
      const char* text = typed[rng() % std::size(typed)];
      for (int64_t a : at) edits.push_back(typing ? Edit{a, a, text} : Edit{a, a + 1, ""});
      buf->Edit(edits);
      auto h = buf->highlighter();
      ASSERT_NE(h, nullptr);
      Snapshot s = buf->Snapshot();
      if (round % 3 == 1) {
        h->Highlight(static_cast<int64_t>(rng() % static_cast<uint32_t>(s.LineCount())), hours(1));
        continue;
      }
      ASSERT_TRUE(h->Highlight(s.LineCount(), hours(1)));
      ASSERT_EQ(tokensOf(*h, s), freshTokens(s)) << "seed " << seed << " round " << round;
    }
  }
}

TEST(BufferHighlighter, NoLanguageNoHighlighter) {
  auto buf = NewBuffer("x");
  EXPECT_EQ(buf->highlighter(), nullptr);
}

TEST(BufferHighlighter, SameHighlighterUntilTheLanguageChanges) {
  auto buf = NewBuffer(goLines(5));
  buf->SetLanguage(&goLang());
  auto h = buf->highlighter();
  buf->Edit({{0, 0, "y"}});
  EXPECT_EQ(buf->highlighter(), h);
  buf->SetLanguage(&goLang());
  EXPECT_EQ(buf->highlighter(), h);
  buf->SetLanguage(LanguageNamed("python"));
  EXPECT_NE(buf->highlighter(), h);
}

TEST(BufferHighlighter, FallingBehindTheLogStartsAfresh) {
  auto buf = NewBuffer(goLines(50));
  buf->SetLanguage(&goLang());
  auto h = buf->highlighter();
  ASSERT_TRUE(h->Highlight(50, hours(1)));
  for (int i = 0; i < 300; ++i) buf->Edit({{0, 0, "y"}});
  auto fresh = buf->highlighter();
  ASSERT_NE(fresh, nullptr);
  EXPECT_NE(fresh, h);
  std::vector<Token> toks;
  EXPECT_FALSE(fresh->Tokens(1, "x", toks));
  Snapshot s = buf->Snapshot();
  ASSERT_TRUE(fresh->Highlight(s.LineCount(), hours(1)));
  EXPECT_EQ(tokensOf(*fresh, s), freshTokens(s));
}

TEST(BufferHighlighter, RestartLinesAreSortedAndMoved) {
  auto buf = NewBuffer(goLines(20));
  buf->setRestarts({9, 5, 5});
  EXPECT_EQ(buf->Snapshot().Restarts(), (std::vector<int64_t>{5, 9}));
  buf->Edit({{0, 0, "a\nb\n"}});
  EXPECT_EQ(buf->Snapshot().Restarts(), (std::vector<int64_t>{7, 11}));
}

}  // namespace
}  // namespace kestrava::editor
