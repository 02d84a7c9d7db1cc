/*
 * Runs the generic lexer over a line, then corrects its tokens and looks for a here-document
 * opener at the end. Only a hash of the delimiter fits in the state, so later lines are strings
 * until one has the same hash.
 */
#include "editor/syntax/hcl.h"

namespace kestrava::syntax {

uint32_t hclHash(std::string_view text) {
  uint32_t h = 2166136261u;
  // The unsigned loop variable keeps bytes from 0x80 up from being sign-extended into the xor.
  for (unsigned char b : text) h = (h ^ b) * 16777619u;
  return h;
}

namespace {

std::string_view trimmed(std::string_view s, std::string_view blanks) {
  size_t a = s.find_first_not_of(blanks);
  if (a == std::string_view::npos) return {};
  return s.substr(a, s.find_last_not_of(blanks) + 1 - a);
}

// The here-document delimiter that "<<WORD" or "<<-WORD" at the line's end opens, with the
// offset of the "<<"; npos when there is none. The caller checks that "<<" is an operator.
std::pair<size_t, std::string_view> heredocStart(std::string_view line) {
  constexpr auto none = std::pair<size_t, std::string_view>{std::string_view::npos, {}};
  size_t n = line.find_last_not_of(" \t\r");
  if (n == std::string_view::npos) return none;
  n++;
  size_t i = n;
  while (i > 0 && isIdentByte(line[i - 1])) i--;
  if (i == n || !identStart(line.substr(i, 1), {})) return none;
  // b is the offset just after "<<": in "x = <<-EOF" i is 7, b is 6 and the result is 4.
  size_t b = i > 0 && line[i - 1] == '-' ? i - 1 : i;
  if (b <= 1 || line[b - 2] != '<' || line[b - 1] != '<') return none;
  return {b - 2, line.substr(i, n - i)};
}

}  // namespace

uint64_t hclLexer::Tokenize(std::string_view line, uint64_t state, std::vector<Token>& toks) const {
  // toks may already hold tokens; only those from base on are this line's.
  size_t base = toks.size();
  if ((state & 0xFF) == hclHeredocMode) {
    if (!line.empty()) appendTok(toks, int64_t(line.size()), TokenString, base);
    return hclHash(trimmed(line, " \t\r\n\f\v")) == uint32_t(state >> 8) ? 0 : state;
  }
  uint64_t next = lex_.Tokenize(line, state, toks);
  for (size_t k = base; k < toks.size(); k++) {
    size_t end = size_t(toks[k].End);
    if (toks[k].Kind == TokenKeyword && end < line.size() && line[end] == '.') toks[k].Kind = TokenVariable;
  }
  // The generic lexer is still inside something, such as a block comment, so a trailing "<<WORD"
  // opens nothing.
  if (next != 0) return next;
  auto [start, word] = heredocStart(line);
  if (start == std::string_view::npos) return 0;
  // Offsets count from the line's start, so its tokens are looked up in a list of their own.
  std::vector<Token> tail(toks.begin() + int64_t(base), toks.end());
  if (kindAt(tail, int64_t(start)) != TokenOperator) return 0;
  size_t n = line.find_last_not_of(" \t\r") + 1;
  std::vector<Token> out = relabel(tail, int64_t(start), int64_t(n), TokenString);
  toks.resize(base);
  toks.insert(toks.end(), out.begin(), out.end());
  return (uint64_t(hclHash(word)) << 8) | hclHeredocMode;
}

}  // namespace kestrava::syntax
