/*
 * Lays text out with fixed advances, so that tests can work out positions by hand. shape() decodes
 * the text into characters, overrides the advances under object spans, and then makes one line or
 * wraps greedily. Line and glyph indices count decoded characters, not bytes.
 */
#include "kit/testing/fake_shaper.h"

#include "base/utf8.h"

namespace kestrava::kit::testing {

float FakeShaper::Advance(char32_t r) {
  if (IsCombiningMark(r)) return 0;
  bool wide = (r >= 0x1100 && r <= 0x115F) || (r >= 0x2E80 && r <= 0xA4CF) || (r >= 0xAC00 && r <= 0xD7A3) ||
              (r >= 0xF900 && r <= 0xFAFF) || (r >= 0xFE30 && r <= 0xFE4F) || (r >= 0xFF00 && r <= 0xFF60) ||
              (r >= 0xFFE0 && r <= 0xFFE6) || (r >= 0x20000 && r <= 0x3FFFD);
  return wide ? Wide : Narrow;
}

namespace {

struct Char {
  char32_t r;
  float adv;
};

ParagraphLine lineOf(const std::vector<Char>& cs, int from, int to, bool trimSpaces) {
  ParagraphLine l;
  l.start = from;
  l.end = to;
  float w = 0, trimmed = 0;
  for (int i = from; i < to; i++) {
    l.glyphs.push_back({cs[size_t(i)].adv, i});
    w += cs[size_t(i)].adv;
    // Remembers the width up to the last visible character: "ab" and two spaces measure 16 when
    // trimmed, though the line keeps all four glyphs.
    if (cs[size_t(i)].r != U' ' && cs[size_t(i)].r != U'\n') trimmed = w;
  }
  l.width = trimSpaces ? trimmed : w;
  return l;
}

}  // namespace

LayoutPtr FakeShaper::shape(std::string_view text, const TextStyle&, std::span<const StyleSpan> spans,
                            float wrapWidth) {
  shapeCalls_++;
  std::vector<Char> cs;
  for (size_t i = 0; i < text.size();) {
    auto d = utf8::DecodeRune(text, i);
    cs.push_back({d.rune, Advance(d.rune)});
    i += size_t(d.size);
  }
  for (const StyleSpan& s : spans)
    if (s.hasObject)
      for (int i = std::max(0, s.start); i < std::min(int(cs.size()), s.end); i++)
        cs[size_t(i)].adv = i == s.start ? s.object.width : 0;
  std::vector<ParagraphLine> lines;
  int n = int(cs.size());
  if (wrapWidth <= 0) {
    lines.push_back(lineOf(cs, 0, n, false));
  } else {
    // Greedy: break after the last space that keeps the line within the width, else
    // inside an over-long word; a newline always breaks.
    int start = 0;
    while (start < n) {
      float w = 0;
      // lastBreak is the index after the last space, -1 while there is none, and -2 after a
      // newline.
      int lastBreak = -1, i = start;
      for (; i < n; i++) {
        if (cs[size_t(i)].r == U'\n') {
          i++;
          lastBreak = -2;
          break;
        }
        // Spaces may hang over the edge, as trimming drops them from the width. The test i > start
        // gives each line at least one character; without it, one wider than wrapWidth would loop
        // forever.
        if (cs[size_t(i)].r != U' ' && w + cs[size_t(i)].adv > wrapWidth && i > start) break;
        w += cs[size_t(i)].adv;
        if (cs[size_t(i)].r == U' ') lastBreak = i + 1;
      }
      // "hello world" at width 64 overflows at i = 8 and goes back to 6, so the next line starts
      // with "world". A newline, a word without a space before it, or the end of the text cuts at
      // i.
      int end = (i < n && lastBreak > 0) ? lastBreak : i;
      lines.push_back(lineOf(cs, start, end, true));
      start = end;
    }
    // Empty text still gets one line, and a final newline opens an empty one: "a\n" has two.
    if (lines.empty() || (n > 0 && cs.back().r == U'\n')) lines.push_back(lineOf(cs, n, n, true));
  }
  return std::make_shared<const ParagraphLayout>(std::move(lines), Ascent, Descent, n);
}

FontMetrics FakeShaper::metrics(const TextStyle&) {
  metricsCalls_++;
  return {Ascent, Descent};
}

std::vector<FontFamily> FakeShaper::families() { return {{"Fake Sans", false}, {"Fake Mono", true}}; }

}  // namespace kestrava::kit::testing
