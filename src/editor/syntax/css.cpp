/*
 * Splits one style-sheet line at a time into tokens, passing only the comment mode and brace depth
 * on to the next line. A loop gives each offset to the comment or the code scanner, which labels
 * some bytes and returns the offset after them. A word's kind depends on the brace depth, on
 * whether a value has begun on this line, and on whether "{" or ";" comes next.
 */
#include "editor/syntax/css.h"

#include <algorithm>

#include "editor/syntax/lexer.h"

namespace kestrava::syntax {

namespace {

// Setting bit 0x20 folds ASCII upper case onto lower, so 'Q' (0x51) is tested as 'q' (0x71).
bool isLetter(unsigned char b) { return (b | 0x20) >= 'a' && (b | 0x20) <= 'z'; }
bool isDigit(unsigned char b) { return b >= '0' && b <= '9'; }
bool isName(unsigned char b) { return b == '-' || b == '_' || isDigit(b) || isLetter(b); }
// Bytes from 0x80 up are parts of multi-byte UTF-8 characters. isName rejects them, so word admits
// them in its own predicate.
bool isNameStart(unsigned char b) { return b == '-' || b == '_' || isLetter(b) || b >= 0x80; }

struct cssScan {
  std::string_view line;
  size_t n;
  lexOut out;
  unsigned mode;
  unsigned depth;
  bool value = false;
  nextByte brace{'{'};
  nextByte semi{';'};

  // cssSelectorAhead: whether the text from pos on reads as a selector, a "{" coming before
  // any ";".
  bool selectorAhead(size_t pos) {
    size_t b = brace.from(line, pos);
    if (b == std::string_view::npos) return false;
    size_t sc = semi.from(line, pos);
    return sc == std::string_view::npos || b < sc;
  }

  size_t run(size_t pos, bool (*pred)(unsigned char)) const {
    while (pos < n && pred(line[pos])) pos++;
    return pos;
  }

  size_t put(size_t end, TokenKind kind) {
    out.add(int64_t(end), kind);
    return end;
  }

  size_t comment(size_t pos) {
    size_t e = line.find("*/", pos);
    if (e == std::string_view::npos) return put(n, TokenComment);
    mode = 0;
    return put(e + 2, TokenComment);
  }

  size_t quoted(size_t pos) {
    char q = line[pos];
    for (size_t i = pos + 1; i < n; i++) {
      // The byte after a backslash is skipped, so an escaped quote does not end the string.
      if (line[i] == '\\')
        i++;
      else if (line[i] == q)
        return put(i + 1, TokenString);
    }
    return put(n, TokenString);
  }

  size_t number(size_t pos) {
    // The caller has already accepted the first byte, which may be a sign or a dot: "-1.5em" takes
    // "-", then "1.5", then the unit "em".
    size_t e = run(pos + 1, [](unsigned char b) { return isDigit(b) || b == '.'; });
    e = run(e, [](unsigned char b) { return (b >= 'a' && b <= 'z') || b == '%'; });
    return put(e, TokenNumber);
  }

  size_t word(size_t pos) {
    size_t e = run(pos, [](unsigned char b) { return isName(b) || b >= 0x80; });
    // c looks past blanks to the byte that decides the kind; the token itself still ends at e.
    size_t c = e;
    while (c < n && (line[c] == ' ' || line[c] == '\t')) c++;
    bool custom = line.substr(pos, 2) == "--";
    TokenKind kind;
    if (value)
      kind = c < n && line[c] == '(' ? TokenFunction : custom ? TokenVariable : TokenConstant;
    else if (depth > 0 && c < n && line[c] == ':' && !selectorAhead(c))
      kind = TokenProperty;
    else
      kind = custom ? TokenVariable : TokenTag;
    return put(e, kind);
  }

  size_t symbol(size_t pos) {
    unsigned char b = line[pos];
    bool nameNext = pos + 1 < n && isName(line[pos + 1]);
    // This is the same test that word makes, so a property and its colon agree. Once value is set,
    // later colons fall through to the keyword case below.
    if (b == ':' && !value && depth >= 1 && !selectorAhead(pos)) {
      value = true;
      return put(pos + 1, TokenPunctuation);
    }
    if ((b == '#' || b == '.') && !value && nameNext) return put(run(pos + 1, isName), TokenType);
    if (b == ':')
      return put(run(pos + 1, [](unsigned char c) { return isName(c) || c == ':'; }), TokenKeyword);
    if (line.substr(pos, 10) == "!important") return put(pos + 10, TokenKeyword);
    if (b == '(' || b == ')' || b == ',' || b == '[' || b == ']') return put(pos + 1, TokenPunctuation);
    return put(pos + 1, TokenOperator);
  }

  size_t code(size_t pos) {
    unsigned char b = line[pos];
    unsigned char next = pos + 1 < n ? line[pos + 1] : 0;
    if (b == ' ' || b == '\t' || b == '\r') return put(pos + 1, TokenPlain);
    if (b == '/' && next == '*') {
      mode = 1;
      return put(pos + 2, TokenComment);
    }
    if (b == '/' && next == '/' && (pos == 0 || line[pos - 1] != ':')) return put(n, TokenComment);
    if (b == '"' || b == '\'') return quoted(pos);
    if (b == '$' && pos + 1 < n && isName(next)) return put(run(pos + 1, isName), TokenVariable);
    // Tested before symbol, so "#fff" in a value is a number while "#main" in a selector becomes a
    // type.
    if (b == '#' && value) return put(run(pos + 1, isIdentByte), TokenNumber);
    // A sign or dot starts a number only within a value; elsewhere ".5" goes on to symbol.
    if (isDigit(b) || ((b == '+' || b == '-' || b == '.') && value && isDigit(next))) return number(pos);
    switch (b) {
      case ';': value = false; return put(pos + 1, TokenPunctuation);
      case '@': return put(run(pos + 1, isName), TokenKeyword);
      case '{':
        // Depth has eight bits in the state; 256 would be masked to 0 on the next line.
        depth = std::min(depth + 1, 255u);
        value = false;
        return put(pos + 1, TokenPunctuation);
      case '}':
        // Depth is unsigned, so a stray "}" at 0 must not decrement it.
        if (depth > 0) depth--;
        value = false;
        return put(pos + 1, TokenPunctuation);
      default: break;
    }
    if (isNameStart(b)) return word(pos);
    return symbol(pos);
  }
};

}  // namespace

uint64_t cssLexer::Tokenize(std::string_view line, uint64_t state, std::vector<Token>& toks) const {
  cssScan s{line, line.size(), lexOut{toks}, unsigned(state & 0xF) == 1 ? 1u : 0u,
            unsigned((state >> 8) & 0xFF)};
  // Both scanners return an offset beyond the one they were given, which is what ends the loop.
  size_t pos = 0;
  while (pos < s.n) pos = s.mode == 1 ? s.comment(pos) : s.code(pos);
  return uint64_t(s.mode) | (uint64_t(s.depth) << 8);
}

}  // namespace kestrava::syntax
