#pragma once
// The generic, configurable line lexer that most languages use, its configuration record,
// and the character tests that the other tokenizers share with it.
#include <array>
#include <bitset>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "editor/syntax/tokens.h"

namespace kestrava::syntax {

// One string form. Delimiters are byte strings with explicit lengths, so a closer may be
// any byte, NUL included.
struct lexString {
  std::string open{};        // non-empty
  std::string close{};       // empty: the form's token is its opener alone
  char escape = 0;           // 0 for none
  bool multiline = false;    // may continue on the next line
  std::string interpOpen{};  // empty for none; only the first 31 forms can interpolate
  std::string interpClose{};
  std::string prefix{};  // an identifier that must stand directly before open
  bool dollar = false;   // "$name" is a variable inside the string
  TokenKind kind = TokenString;
};

using wordMap = std::unordered_map<std::string, TokenKind>;

// The configuration of one language. Limits: at most 31 block comment pairs, at most 224
// string forms; every opener non-empty.
struct lexConfig {
  std::vector<std::string> lineComments{};
  std::vector<std::pair<std::string, std::string>> blockComments{};
  bool nestComments = false;
  std::vector<lexString> strings{};
  wordMap words{};
  bool foldCase = false;      // words are looked up in lower case
  std::string identChars{};   // extra ASCII identifier characters
  bool capitalTypes = false;  // Capitalised identifiers are types
  bool calls = false;         // name( and name!( are functions
  bool keys = false;          // name: (not name::) is a property
  bool assignKeys = false;    // name = and a.b = (not ==) are properties
  char decorator = 0;         // starts a decorator; 0 for none
  bool directives = false;    // "#" first on the line starts a directive
  bool regexps = false;       // "/" may start a regular expression
  bool variables = false;     // "$" starts a variable
  std::string operators{};    // characters of operator runs
};

// An argument of words(): a kind that applies to the strings after it, or a string of
// white-space separated words.
struct wordArg {
  wordArg(TokenKind k) : isKind(true), kind(k) {}
  wordArg(const char* s) : text(s) {}
  wordArg(std::string_view s) : text(s) {}
  bool isKind = false;
  TokenKind kind = TokenPlain;
  std::string_view text;
};

wordMap wordsOf(std::initializer_list<wordArg> args);

// words(TokenKeyword, "if else for", TokenType, "int string", ...): each word gets the
// kind given last before it (TokenPlain before any); a later entry of a word wins.
template <class... A>
wordMap words(A&&... args) {
  return wordsOf({wordArg(args)...});
}

// Sees the punctuation of a scan as it is appended (the bytes that each append newly covers);
// returning true ends the scan there. A host that embeds the lexer up to a closing bracket
// uses it to stop where the embedded text ends instead of tokenizing the rest of the line.
class punctuationWatch {
 public:
  virtual bool stopAt(std::string_view punctuation) = 0;

 protected:
  ~punctuationWatch() = default;
};

struct lineLookAheads;

// The generic lexer. State: mode in bits 0-7 (0 code, 1-31 block comment pair mode-1,
// 32-255 string form mode-32), comment depth in bits 8-15, the interpolation stack in
// bits 16-39; always below 2^40.
class lexer final : public Tokenizer {
 public:
  explicit lexer(lexConfig config);
  uint64_t Tokenize(std::string_view line, uint64_t state, std::vector<Token>& toks) const override;
  // The same for a host that embeds the lexer at several places of one line, left to right:
  // line is a suffix of ahead.line, whose look-aheads carry over from one call to the next.
  // The scan stops early when watch asks: the tokens then agree with those of a whole scan
  // up to and including the piece of punctuation that stopped it (whose token a whole scan
  // may extend), and the state returned is meaningless.
  uint64_t Tokenize(std::string_view line, uint64_t state, std::vector<Token>& toks, punctuationWatch& watch,
                    lineLookAheads& ahead) const;
  const lexConfig& config() const { return c_; }

  // Whether a line or block comment opener starts at pos.
  bool startsComment(std::string_view line, size_t pos) const;
  // Whether any string form has a prefix.
  bool prefixes() const { return hasPrefixes_; }

 private:
  struct scan;

  // One open-addressed table for the word lookup (one probe per identifier).
  struct wordSlot {
    std::string word;
    TokenKind kind = TokenPlain;
    bool used = false;
  };
  bool lookupWord(std::string_view w, TokenKind& kind) const;
  uint64_t run(std::string_view line, uint64_t state, std::vector<Token>& toks, punctuationWatch* watch,
               lineLookAheads* ahead) const;

  lexConfig c_;
  std::bitset<256> operatorByte_;
  std::bitset<256> identExtra_;      // identChars
  std::bitset<256> commentFirst_;    // first bytes of comment openers
  std::bitset<256> stringFirst_;     // first bytes of unprefixed string openers
  std::vector<wordSlot> wordTable_;  // power-of-two size
  size_t maxWord_ = 0;
  bool hasPrefixes_ = false;
};

// Identifier tests on the first character of text (non-empty). ASCII letters and "_" start
// identifiers, other ASCII bytes only when listed in extra ("-" and "." never start one);
// non-ASCII characters start one when they are letters, and continue one when they are
// letters, decimal digits or non-spacing marks.
bool identStart(std::string_view text, std::string_view extra);
bool identPart(std::string_view text, std::string_view extra);

inline bool isIdentByte(unsigned char b) {
  return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '_';
}

// The first code point of text; U+FFFD for empty or invalid text.
char32_t firstRune(std::string_view text);

// The end of the shell-style variable whose "$" is at pos.
size_t dollarEnd(std::string_view line, size_t pos);

// Whether an assignment ("=" but not "==") follows at pos, after dotted path parts and blanks.
bool assignAhead(std::string_view line, size_t pos, std::string_view extra);

// assignAhead for positions of one line asked in increasing order, in linear time over the
// line: a dotted path is walked once, and a later position at one of its dots gets the same
// answer, as a walk from there would step over the same parts to the same end.
struct assignAheads {
  size_t from = std::string_view::npos;  // where the remembered walk started
  size_t end = 0;                        // where its path ended
  size_t stop = 0;                       // the walk's stop at or before the last position asked
  bool result = false;

  // extra: the extra ASCII identifier bytes, as assignAhead's extra lists them.
  bool ask(std::string_view line, size_t pos, const std::bitset<256>& extra);
};

// The end (after its flags) of the regular-expression literal whose "/" is at pos, or npos
// when no "/" closes it on the line, for "/" positions asked in increasing order, in linear
// time over the line. Every scan from a "/" steps over the same bytes once past it (a
// backslash skips the byte after it, and the "/" itself is no backslash), so where the
// next "/", "[" or "]" lies, and where a scan that has met a bracket closes, can be kept.
struct regexCloser {
  size_t markFrom = std::string_view::npos;  // a scan from here met its first mark at mark
  size_t mark = 0;
  size_t classFrom = std::string_view::npos;  // a scan from this bracket closes at classClose
  size_t classClose = 0;

  size_t end(std::string_view line, size_t pos);
};

// The look-aheads of the generic lexer over one whole line, in positions of that line, for
// scans of the line or of its suffixes that move from left to right.
struct lineLookAheads {
  std::string_view line;
  regexCloser regex{};
  assignAheads assigns{};
};

// The first c at or after from, remembered so that a line of many look-aheads searches
// each stretch once: a result found from an earlier offset stands while it is not behind.
struct nextByte {
  char c;
  size_t searchedFrom = std::string_view::npos;
  size_t found = std::string_view::npos;

  size_t from(std::string_view line, size_t pos) {
    if (searchedFrom > pos || (found != std::string_view::npos && found < pos)) {
      searchedFrom = pos;
      found = line.find(c, pos);
    }
    return found;
  }
};

}  // namespace kestrava::syntax
