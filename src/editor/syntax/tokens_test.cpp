/*
 * Pins the token list helpers: the merging append, the lookup by offset, the relabelling of a
 * range and the joining of an embedded tokenizer's output to its host's. Expected lists are
 * written as {end, kind} pairs, so a token begins at the end of the pair before it. Fixed cases
 * cover seams and empty ranges. The randomized test at the end compares relabel with kindAt byte
 * by byte, so it relies on kindAt, which has its own cases.
 */
#include "editor/syntax/tokens.h"

#include <gtest/gtest.h>

#include <random>

#include "editor/syntax/token_test_util.h"

namespace kestrava::syntax {
namespace {

using V = std::vector<Token>;

TEST(Tokens, KindsAreTwentyFive) {
  EXPECT_EQ(TokenKindCount, 25);
  EXPECT_EQ(TokenInvalid, 24);
}

TEST(Tokens, AddMergesAndSkipsCoveredRanges) {
  V toks;
  lexOut out{toks};
  out.add(3, TokenKeyword);
  out.add(5, TokenKeyword);  // same kind: extends
  out.add(4, TokenString);   // already covered
  // An end equal to the last End counts as covered too, so the string token only comes into being
  // with the next add and spans bytes 5 to 7.
  out.add(5, TokenString);
  out.add(8, TokenString);
  out.add(9, TokenPlain);
  EXPECT_EQ(toks, (V{{5, TokenKeyword}, {8, TokenString}, {9, TokenPlain}}));
}

TEST(Tokens, AddNeverMergesWithTokensBeforeItsBase) {
  V toks{{10, TokenPlain}};
  // The base is taken from the list's size at this point, here 1, which puts the token ending at
  // 10 out of reach of the adds below.
  lexOut out{toks};
  out.add(2, TokenPlain);  // a new line's token, not a covered range of the earlier one
  out.add(4, TokenPlain);
  EXPECT_EQ(toks, (V{{10, TokenPlain}, {4, TokenPlain}}));
}

TEST(Tokens, KindAt) {
  V toks{{3, TokenKeyword}, {4, TokenPlain}, {7, TokenString}};
  EXPECT_EQ(kindAt(toks, 0), TokenKeyword);
  EXPECT_EQ(kindAt(toks, 2), TokenKeyword);  // last byte of the token
  EXPECT_EQ(kindAt(toks, 3), TokenPlain);    // at its End: the next token
  EXPECT_EQ(kindAt(toks, 6), TokenString);
  EXPECT_EQ(kindAt(toks, 7), TokenPlain);  // at the line's end
  EXPECT_EQ(kindAt(toks, 100), TokenPlain);
  EXPECT_EQ(kindAt({}, 0), TokenPlain);
}

struct RelabelCase {
  const char* name;
  V in;
  int64_t start, end;
  TokenKind kind;
  V want;
};

class Relabel : public ::testing::TestWithParam<RelabelCase> {};

TEST_P(Relabel, Cases) {
  const auto& c = GetParam();
  V in = c.in;
  EXPECT_EQ(relabel(in, c.start, c.end, c.kind), c.want);
  EXPECT_EQ(in, c.in);  // the input is untouched
}

// Keyword on bytes 0 to 2, plain on 3 to 5, string on 6 to 9.
const V three{{3, TokenKeyword}, {6, TokenPlain}, {10, TokenString}};

// The last argument makes each case's name part of its test's name, so GoogleTest needs the names
// to be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Tokens, Relabel,
    ::testing::Values(
        RelabelCase{"AcrossTwoTokens",
                    three,
                    1,
                    8,
                    TokenType,
                    {{1, TokenKeyword}, {8, TokenType}, {10, TokenString}}},
        RelabelCase{
            "WholeToken", three, 3, 6, TokenType, {{3, TokenKeyword}, {6, TokenType}, {10, TokenString}}},
        RelabelCase{
            "JoinsNeighbourOfSameKind", three, 3, 6, TokenKeyword, {{6, TokenKeyword}, {10, TokenString}}},
        RelabelCase{"EmptyRange", three, 4, 4, TokenType, three},
        RelabelCase{"PastTheEnd", three, 12, 20, TokenType, three},
        RelabelCase{"Everything", three, 0, 10, TokenProperty, {{10, TokenProperty}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Tokens, MergeShiftedJoinsAtTheSeam) {
  V toks{{2, TokenMeta}, {5, TokenPlain}};
  size_t first = toks.size();
  toks.insert(toks.end(), {{1, TokenPlain}, {3, TokenString}, {4, TokenString}});
  // Shifted by 5, the embedded ends 1, 3 and 4 become 6, 8 and 9. The plain one then extends the
  // host's plain token from 5 to 6, and the two strings become one token ending at 9.
  mergeShifted(toks, 0, first, 5);
  EXPECT_EQ(toks, (V{{2, TokenMeta}, {6, TokenPlain}, {9, TokenString}}));
}

TEST(Tokens, TokenizerFuncCallsTheFunction) {
  // The lambda must not capture anything, or it would not convert to the function pointer that
  // TokenizerFunc stores.
  TokenizerFunc f([](std::string_view line, uint64_t state, std::vector<Token>& toks) -> uint64_t {
    toks.push_back({int64_t(line.size()), TokenComment});
    return state + 1;
  });
  auto r = testing::run(f, "abc", 41);
  EXPECT_EQ(r.state, 42u);
  EXPECT_EQ(r.toks, (V{{3, TokenComment}}));
}

// relabel against a per-byte model: the result colours each byte as the model does.
TEST(Tokens, RelabelMatchesPerByteModel) {
  // The fixed seed repeats the same cases on every run, so a reported iteration can be reproduced.
  std::mt19937 rng(7);
  for (int iter = 0; iter < 500; iter++) {
    V toks;
    int64_t end = 0;
    int count = int(rng() % 6);
    for (int i = 0; i < count; i++) {
      // Ends grow by 1 to 4, so no token is empty; with only three kinds, neighbours often agree
      // and are merged by appendTok.
      end += 1 + rng() % 4;
      appendTok(toks, end, TokenKind(rng() % 3));
    }
    // Either bound may lie up to 2 bytes past the last token. With no tokens end is 0 and the
    // modulus is 3, so it is never zero.
    int64_t a = rng() % (end + 3), b = rng() % (end + 3);
    if (a > b) std::swap(a, b);
    TokenKind k = TokenKind(rng() % 3);
    V got = relabel(toks, a, b, k);
    for (int64_t off = 0; off < end; off++) {
      TokenKind want = off >= a && off < b ? k : kindAt(toks, off);
      ASSERT_EQ(kindAt(got, off), want) << "iteration " << iter << " offset " << off;
    }
    // Colours per byte do not show how bytes are grouped, so the merging of equal neighbours is
    // checked on its own.
    for (size_t i = 1; i < got.size(); i++) ASSERT_NE(got[i].Kind, got[i - 1].Kind);
  }
}

}  // namespace
}  // namespace kestrava::syntax
