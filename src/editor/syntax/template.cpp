/*
 * Splits a line into host text, tag delimiters and tag contents, passes the host and code slices
 * to their own tokenizers through segmentRunner, and gathers the tokens in one list. Tokenize
 * alternates between two halves: inside a tag it searches for the closer, outside one it asks
 * opener for the next tag. The host state is carried across tags, while the code state restarts
 * from 0 at each opener.
 */
#include "editor/syntax/template.h"

namespace kestrava::syntax {

namespace {

constexpr uint64_t low62 = (uint64_t(1) << 62) - 1;
constexpr uint64_t low40 = (uint64_t(1) << 40) - 1;

bool at(std::string_view line, size_t pos, std::string_view s) { return line.substr(pos, s.size()) == s; }

struct segmentRunner {
  std::string_view line;
  std::vector<Token>& toks;
  size_t base;

  // Tokenizes line[from:to] with tok (plain when null) and merges its tokens in.
  uint64_t run(const Tokenizer* tok, size_t from, size_t to, uint64_t state) {
    if (from >= to) return state;
    if (tok != nullptr) {
      size_t first = toks.size();
      state = tok->Tokenize(line.substr(from, to - from), state, toks);
      // tok counts ends from the start of its slice, so they are moved by from to become offsets
      // in the line.
      mergeShifted(toks, base, first, int64_t(from));
    }
    appendTok(toks, int64_t(to), TokenPlain, base);
    return state;
  }
};

}  // namespace

std::pair<size_t, size_t> templateLexer::opener(std::string_view line, size_t pos) const {
  char c = c_.tags[0].open[0];
  while (pos < line.size()) {
    size_t i = line.find(c, pos);
    if (i == std::string_view::npos) break;
    // Tested before the tags because an escape such as <%% also begins with the opener <%.
    if (!c_.escape.empty() && at(line, i, c_.escape)) {
      pos = i + c_.escape.size();
      continue;
    }
    for (size_t k = 0; k < c_.tags.size(); k++)
      if (at(line, i, c_.tags[k].open)) return {i, k};
    pos = i + 1;
  }
  return {line.size(), 0};
}

uint64_t templateLexer::Tokenize(std::string_view line, uint64_t state, std::vector<Token>& toks) const {
  size_t base = toks.size();
  segmentRunner seg{line, toks, base};
  size_t n = line.size();
  size_t tag = size_t(state >> 62);
  uint64_t host = state;
  uint64_t code = 0;
  if (tag > c_.tags.size()) {
    tag = 0;  // not one of ours
    host = 0;
  } else if (tag != 0) {
    host = (state >> 40) & 0xFFFF;
    code = state & low40;
  }
  size_t pos = 0;
  while (pos < n) {
    if (tag != 0) {
      const templateTag& t = c_.tags[tag - 1];
      size_t f = line.find(t.close, pos);
      bool found = f != std::string_view::npos;
      if (!found) f = n;
      size_t closeEnd = found ? f + t.close.size() : n;
      if (t.comment) {
        appendTok(toks, int64_t(closeEnd), TokenComment, base);
      } else {
        // A trim byte joins the closer only if it lies at or after pos. In <%-%> the dash was
        // already taken as a mark, so pos and f are both 3 and the dash is not claimed twice.
        size_t g = found && f > pos && c_.trims.find(line[f - 1]) != std::string::npos ? f - 1 : f;
        code = seg.run(c_.code.get(), pos, g, code);
        if (found) appendTok(toks, int64_t(closeEnd), TokenMeta, base);
      }
      if (!found) break;
      tag = 0;
      pos = closeEnd;
      continue;
    }
    auto [next, i] = opener(line, pos);
    host = seg.run(c_.host.get(), pos, next, host);
    if (next == n) break;
    const templateTag& t = c_.tags[i];
    pos = next + t.open.size();
    if (t.comment) {
      appendTok(toks, int64_t(pos), TokenComment, base);
    } else {
      if (pos < n && c_.marks.find(line[pos]) != std::string::npos) pos++;
      appendTok(toks, int64_t(pos), TokenMeta, base);
    }
    tag = i + 1;
    code = 0;
  }
  // A host state with bits 62-63 set would read back as an open tag.
  if (tag == 0) return host & low62;
  // Only a line that ends inside a tag cuts the host state to 16 bits; a tag closed on the same
  // line leaves host whole.
  return (uint64_t(tag) << 62) | ((host & 0xFFFF) << 40) | (code & low40);
}

}  // namespace kestrava::syntax
