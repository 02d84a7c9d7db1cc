// The word highlights of a hunk read from rope texts (kept apart so that users of the
// line diff alone do not pull in the rope).
#include <algorithm>

#include "diff/words.h"
#include "diff/words_internal.h"
#include "rope/rope.h"

namespace kestrava::diff {

namespace {

std::vector<std::string> linesOf(const rope::Text& t, int64_t from, int64_t to) {
  from = std::clamp<int64_t>(from, 0, t.LineCount());
  to = std::clamp<int64_t>(to, from, t.LineCount());
  std::vector<std::string> out;
  out.reserve(size_t(to - from));
  for (int64_t i = from; i < to; i++) out.push_back(t.Line(i));
  return out;
}

}  // namespace

hunkWords wordsOfHunk(const Hunk& h, uint8_t mode, const rope::Text& oldText, const rope::Text& newText) {
  if (h.A1 <= h.A0 || h.B1 <= h.B0 || mode == InlineOff) return {};
  return wordsOfLines(h, mode, linesOf(oldText, h.A0, h.A1), linesOf(newText, h.B0, h.B1));
}

}  // namespace kestrava::diff
