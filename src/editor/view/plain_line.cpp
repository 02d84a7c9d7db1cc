// Vertical caret motion over lines that are not laid out: a line of printable ASCII and tabs
// that its layout would show as one row shaped whole in a monospaced face has every caret
// position follow from the advance alone, so it is neither tokenized, shaped nor cached.
#include "editor/view/plain_line.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "editor/view/display_text.h"
#include "editor/view/lines.h"
#include "editor/view/replacements.h"

namespace kestrava::editor {

namespace {

static_assert(std::endian::native == std::endian::little, "the byte scans below read words");

// Eight bytes from at, past the end of s read as blanks.
uint64_t load8(std::string_view s, size_t at) {
  constexpr uint64_t blanks = 0x2020202020202020ull;
  uint64_t x;
  if (at + 8 <= s.size()) {
    std::memcpy(&x, s.data() + at, 8);
    return x;
  }
  if (s.size() >= 8) {  // the last eight, those before `at` shifted out
    std::memcpy(&x, s.data() + s.size() - 8, 8);
    const unsigned gone = unsigned(at + 8 - s.size()) * 8;
    return x >> gone | blanks << (64 - gone);
  }
  x = blanks;  // a short line
  std::memcpy(&x, s.data() + at, s.size() - at);
  return x;
}

// The display length of printable ASCII and tabs, which the display shows as printable
// ASCII; -1 for any other text. Eight bytes at a time: a byte below 0x20 (a tab too) or
// above 0x7E sets its high bit, exactly so in the lowest byte that does.
int64_t plainCols(std::string_view s, int tabSize) {
  constexpr uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
  int64_t col = 0;
  size_t run = 0;  // the first byte after the last tab
  for (size_t i = 0; i < s.size();) {
    const uint64_t x = load8(s, i);
    const uint64_t odd = (((x - ones * 0x20) & ~x) | (x + ones) | x) & highs;
    if (odd == 0) {
      i += 8;
      continue;
    }
    const size_t at = i + size_t(std::countr_zero(odd)) / 8;
    if (s[at] != '\t') return -1;
    col += int64_t(at - run);
    col += tabWidth(col, tabSize);
    i = run = at + 1;
  }
  return col + int64_t(s.size() - run);
}

// The caret positions of a shaped line of n equal advances, whose hit test adds them up one
// float at a time. While (2n + 1) times the advance's odd significand fits a float's, every
// running sum and half step is exact: a product then stands for the sum.
struct monoSteps {
  float a;
  int64_t n;
  bool exact;

  monoSteps(float advance, int64_t count) : a(advance), n(count) {
    // a normal float: 23 stored bits and the leading one
    uint64_t m = (std::bit_cast<uint32_t>(a) & 0x7FFFFF) | 0x800000;
    m >>= std::countr_zero(m);
    exact = (2 * uint64_t(n) + 1) * m < (uint64_t(1) << 24);
  }

  // The caret x after k characters.
  float after(int64_t k) const {
    if (exact) return float(double(a) * double(k));
    float x = 0;
    for (int64_t i = 0; i < k; ++i) x += a;
    return x;
  }

  // The first character whose middle lies right of x, else the end.
  int64_t at(float x) const {
    if (!exact || std::isnan(x)) {
      float s = 0;
      for (int64_t k = 0; k < n; ++k) {
        if (x < s + a / 2) return k;
        s += a;
      }
      return n;
    }
    int64_t k = int64_t(std::clamp(std::floor(double(x) / a - 0.5) + 1, 0.0, double(n)));
    while (k > 0 && double(x) < (double(k) - 0.5) * a) --k;
    while (k < n && !(double(x) < (double(k) + 0.5) * a)) ++k;
    return k;
  }
};

}  // namespace

int64_t plainLine::toDisp(int64_t offset) const {
  offset = std::clamp<int64_t>(offset, 0, int64_t(text.size()));
  int64_t col = 0;
  for (int64_t i = 0; i < offset; ++i) col += text[size_t(i)] == '\t' ? tabWidth(col, tabSize) : 1;
  return col;
}

int64_t plainLine::fromDisp(int64_t d) const {
  int64_t col = 0;
  for (int64_t i = 0; i < int64_t(text.size()); ++i) {
    const int w = text[size_t(i)] == '\t' ? tabWidth(col, tabSize) : 1;
    // the second half of an expanded tab belongs after it
    if (d < col + w) return d - col > w / 2 ? i + 1 : i;
    col += w;
  }
  return int64_t(text.size());
}

bool view::facesKeepAdvance() {
  if (plainFaces_ < 0) {
    plainFaces_ = 1;
    for (uint8_t f : faces) {
      if (f && widthsOf(f).mono != widths.mono) plainFaces_ = 0;
    }
  }
  return plainFaces_ > 0;
}

std::optional<plainLine> view::plainOf(int n, int64_t start, std::string_view line) {
  const bool wraps = wrap && wrapWidth > 0;
  // Under soft wrap a styled line's rows come from its faces, which need its tokens.
  if (widths.mono <= 0 || (styled && (wraps || !facesKeepAdvance()))) return std::nullopt;
  const int64_t end = start + int64_t(line.size());
  if (int64_t(line.size()) > pieceBytes) return std::nullopt;
  // most views have no line styles, inlays or replacements to look up
  if ((!lineStyles.empty() && lineStyle(n)) || (!inlays.empty() && !inlaysIn(start, end).empty()) ||
      (!repls.empty() && !replsIn(*this, start, end).empty()))
    return std::nullopt;
  const plainLine l{n, start, line, tabSize, plainCols(line, tabSize)};
  if (l.cols < 0 || l.cols > pieceBytes || (wraps && !(wrapWidth >= widths.mono * float(l.cols))))
    return std::nullopt;
  maxLine = std::max(maxLine, double(monoSteps(widths.mono, l.cols).after(l.cols)));
  if (wrap) heights.wraps.set(n, 1);
  return l;
}

double view::plainX(const plainLine& l, int64_t d) const {
  return double(monoSteps(widths.mono, l.cols).after(std::clamp<int64_t>(d, 0, l.cols)));
}

int64_t view::plainDispAt(const plainLine& l, double x) const {
  return monoSteps(widths.mono, l.cols).at(float(x));
}

}  // namespace kestrava::editor
