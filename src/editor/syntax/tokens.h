#pragma once
// The vocabulary shared by every line tokenizer, the highlighter and the consumers of
// tokens: a line's tokens are consecutive byte ranges, each with one of 25 kinds, and a
// tokenizer turns (line, state carried from the line above) into tokens and the next state.
#include <cstdint>
#include <string_view>
#include <vector>

namespace kestrava::syntax {

enum TokenKind : uint8_t {
  TokenPlain = 0,
  TokenKeyword = 1,
  TokenType = 2,
  TokenFunction = 3,
  TokenVariable = 4,
  TokenProperty = 5,
  TokenConstant = 6,
  TokenNumber = 7,
  TokenString = 8,
  TokenEscape = 9,
  TokenRegexp = 10,
  TokenComment = 11,
  TokenOperator = 12,
  TokenPunctuation = 13,
  TokenTag = 14,
  TokenAttribute = 15,
  TokenMeta = 16,
  TokenHeading = 17,
  TokenEmphasis = 18,
  TokenStrong = 19,
  TokenLink = 20,
  TokenCode = 21,
  TokenInserted = 22,
  TokenDeleted = 23,
  TokenInvalid = 24,
};

// Every table indexed by kind has this many entries.
inline constexpr int TokenKindCount = 25;

struct Token {
  int64_t End = 0;  // exclusive byte offset in the line; the token starts where the previous ends
  TokenKind Kind = TokenPlain;
  bool operator==(const Token&) const = default;
};

// A line tokenizer. The result depends only on (line, state); it keeps nothing between
// calls, so one object may serve any number of buffers and threads. It appends the line's
// tokens (offsets relative to the line) to `toks` and returns the state for the next line.
// Tokens already in `toks` are left alone and never merged with, so an enclosing tokenizer
// can let an embedded one append straight into its own list. Any bytes, invalid UTF-8
// included, are covered.
class Tokenizer {
 public:
  virtual ~Tokenizer() = default;
  virtual uint64_t Tokenize(std::string_view line, uint64_t state, std::vector<Token>& toks) const = 0;
};

using TokenizeFn = uint64_t (*)(std::string_view line, uint64_t state, std::vector<Token>& toks);

// Adapts a plain function to the Tokenizer interface.
class TokenizerFunc final : public Tokenizer {
 public:
  explicit TokenizerFunc(TokenizeFn fn) : fn_(fn) {}
  uint64_t Tokenize(std::string_view line, uint64_t state, std::vector<Token>& toks) const override {
    return fn_(line, state, toks);
  }

 private:
  TokenizeFn fn_;
};

// The merging append on the tokens of toks from index base on: a range already covered is
// dropped, a range of the last token's kind extends it, anything else is a new token.
inline void appendTok(std::vector<Token>& toks, int64_t end, TokenKind kind, size_t base = 0) {
  if (end <= 0) return;  // an empty range at the line's start is no token
  if (toks.size() > base) {
    Token& last = toks.back();
    if (last.End >= end) return;
    if (last.Kind == kind) {
      last.End = end;
      return;
    }
  }
  toks.push_back(Token{end, kind});
}

// The output accumulator of a tokenizer: the tokens of the current line, which begin at
// index base of the list.
struct lexOut {
  std::vector<Token>& toks;
  size_t base = toks.size();
  void add(int64_t end, TokenKind kind) { appendTok(toks, end, kind, base); }
};

// Moves the tokens from index first on by offset and merges them, in place, with the
// tokens from index base to first (an embedded tokenizer's output joining its host's).
void mergeShifted(std::vector<Token>& toks, size_t base, size_t first, int64_t offset);

// A copy of toks in which [start, end) carries kind and everything else keeps its kind.
std::vector<Token> relabel(const std::vector<Token>& toks, int64_t start, int64_t end, TokenKind kind);

// The kind of the first token whose End is beyond offset; TokenPlain when there is none.
TokenKind kindAt(const std::vector<Token>& toks, int64_t offset);

}  // namespace kestrava::syntax
