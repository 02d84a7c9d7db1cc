/*
 * Rewrites and queries token lists in which a token stores only its end, its start being the
 * previous token's end, so order matters throughout.
 */
#include "editor/syntax/tokens.h"

#include <algorithm>

namespace kestrava::syntax {

std::vector<Token> relabel(const std::vector<Token>& toks, int64_t start, int64_t end, TokenKind kind) {
  std::vector<Token> out;
  out.reserve(toks.size() + 2);
  int64_t prev = 0;
  for (const Token& t : toks) {
    if (start < t.End && end > prev) {
      // Relabeling 3 to 6 inside a single token ending at 10 gives ends 3, 6 and 10.
      if (prev < start) appendTok(out, start, t.Kind);
      appendTok(out, std::min(end, t.End), kind);
      if (end < t.End) appendTok(out, t.End, t.Kind);
    } else {
      appendTok(out, t.End, t.Kind);
    }
    prev = t.End;
  }
  return out;
}

void mergeShifted(std::vector<Token>& toks, size_t base, size_t first, int64_t offset) {
  size_t w = first;
  for (size_t r = first; r < toks.size(); r++) {
    Token t{toks[r].End + offset, toks[r].Kind};
    if (t.End <= 0) continue;
    // Tokens before base belong to the caller and are never merged into.
    if (w > base) {
      Token& last = toks[w - 1];
      if (last.End >= t.End) continue;
      if (last.Kind == t.Kind) {
        last.End = t.End;
        continue;
      }
    }
    toks[w++] = t;
  }
  toks.resize(w);
}

TokenKind kindAt(const std::vector<Token>& toks, int64_t offset) {
  // Finds the first end above offset, so an offset equal to an end belongs to the next token.
  auto it = std::upper_bound(toks.begin(), toks.end(), offset,
                             [](int64_t off, const Token& t) { return off < t.End; });
  return it == toks.end() ? TokenPlain : it->Kind;
}

}  // namespace kestrava::syntax
