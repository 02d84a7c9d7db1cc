/*
 * Runs the generic lexer over a line, then rewrites the tokens it appended in place, turning each
 * run of string and escape tokens before a colon into one property token.
 */
#include "editor/syntax/json.h"

namespace kestrava::syntax {

namespace {

// The merging append into slot w of the list being rewritten in place (w never passes the
// slot being read).
void put(std::vector<Token>& toks, size_t base, size_t& w, Token t) {
  // Tokens before base belong to the caller and must be neither merged nor compared with.
  if (w > base) {
    Token& last = toks[w - 1];
    if (last.End >= t.End) return;
    if (last.Kind == t.Kind) {
      last.End = t.End;
      return;
    }
  }
  toks[w++] = t;
}

}  // namespace

uint64_t jsonLexer::Tokenize(std::string_view line, uint64_t state, std::vector<Token>& toks) const {
  size_t base = toks.size();
  uint64_t next = lex_.Tokenize(line, state, toks);
  size_t n = toks.size();
  size_t w = base;
  for (size_t r = base; r < n;) {
    if (toks[r].Kind != TokenString) {
      put(toks, base, w, toks[r++]);
      continue;
    }
    size_t j = r + 1;
    while (j < n && (toks[j].Kind == TokenString || toks[j].Kind == TokenEscape)) j++;
    size_t p = size_t(toks[j - 1].End);
    while (p < line.size() && (line[p] == ' ' || line[p] == '\t')) p++;
    // Only this line is looked at, so a key whose colon follows on the next line stays a string.
    if (p < line.size() && line[p] == ':') {
      put(toks, base, w, Token{toks[j - 1].End, TokenProperty});
    } else {
      for (size_t k = r; k < j; k++) put(toks, base, w, toks[k]);
    }
    r = j;
  }
  toks.resize(w);
  return next;
}

}  // namespace kestrava::syntax
