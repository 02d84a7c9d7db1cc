/*
 * Lets the generic lexer tokenize the line, then recolours a table header or a key among the
 * tokens just appended, locating both by searching the raw line.
 */
#include "editor/syntax/toml.h"

namespace kestrava::syntax {

namespace {

// Replaces the tokens from base on with a copy in which [start, end) carries kind.
void relabelTail(std::vector<Token>& toks, size_t base, int64_t start, int64_t end, TokenKind kind) {
  std::vector<Token> tail(toks.begin() + int64_t(base), toks.end());
  std::vector<Token> out = relabel(tail, start, end, kind);
  toks.resize(base);
  toks.insert(toks.end(), out.begin(), out.end());
}

}  // namespace

uint64_t tomlLexer::Tokenize(std::string_view line, uint64_t state, std::vector<Token>& toks) const {
  size_t base = toks.size();
  uint64_t next = lex_.Tokenize(line, state, toks);
  // With a non-zero state the line starts inside something opened above, such as a multiline
  // string, where a bracket or "=" is only text.
  if (state != 0) return next;
  size_t at = line.find_first_not_of(" \t");
  if (at == std::string_view::npos) return next;
  if (line[at] == '[') {
    size_t r = line.rfind(']');
    if (r != std::string_view::npos && r > at)
      relabelTail(toks, base, int64_t(at), int64_t(r + 1), TokenType);
    return next;
  }
  size_t e = line.find('=');
  if (e == std::string_view::npos || e <= at) return next;
  std::string_view key = line.substr(at, e - at);
  // A quoted key may itself contain the "=" found above, and a # may have begun a comment before
  // it, so these lines keep the lexer's colours.
  if (key.find_first_of("\"'#") != std::string_view::npos) return next;
  // The key starts with a non-blank character, so the search cannot fail; for "a.b-c = 'x'" it
  // gives 5.
  size_t len = key.find_last_not_of(" \t") + 1;
  relabelTail(toks, base, int64_t(at), int64_t(at + len), TokenProperty);
  return next;
}

}  // namespace kestrava::syntax
