#include "editor/view/wrap.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "base/utf8.h"
#include "editor/document/graphemes.h"
#include "editor/document/words.h"
#include "editor/view/display_text.h"
#include "editor/view/replacements.h"
#include "editor/view/view.h"

namespace kestrava::editor {

namespace {

constexpr int64_t shapedRowLimit = 2048;  // longer rows are never shaped to fit
constexpr int nearLines = 200;            // the measurer's neighbourhood of the anchor, each way
constexpr int64_t nearBytes = 65536;
constexpr int64_t checkLines = 256;  // the budget is looked at this often
constexpr int64_t checkBytes = 65536;

constexpr std::u32string_view closers =
    U"\u2019\u201D\u2025\u2026\u3001\u3002\u3009\u300B\u300D\u300F\u3011\u3015\u3017\u3019\u301B\u301E\u301F"
    U"\u30FB\uFF01\uFF09\uFF0C\uFF0E\uFF1A\uFF1B\uFF1F\uFF3D\uFF5D\uFF60\uFF61\uFF63\uFF64\uFF65";
constexpr std::u32string_view openers =
    U"\u2018\u201C\u3008\u300A\u300C\u300E\u3010\u3014\u3016\u3018\u301A\u301D\uFF08\uFF3B\uFF5B\uFF5F\uFF62";

bool blank(char32_t r) { return r == ' ' || r == '\t'; }

bool cjk(char32_t r) {
  return (r >= 0x2E80 && r <= 0x9FFF) || (r >= 0xAC00 && r <= 0xD7AF) || (r >= 0xF900 && r <= 0xFAFF) ||
         (r >= 0xFF00 && r <= 0xFFEF);
}

static_assert(std::is_sorted(closers.begin(), closers.end()) &&
              std::is_sorted(openers.begin(), openers.end()));

// The sets are sorted; most text lies below both.
bool in(std::u32string_view set, char32_t r) {
  return r >= set.front() && std::binary_search(set.begin(), set.end(), r);
}

bool asciiWord(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// canBreak for two ASCII characters: only the blank and word-change rules apply.
bool canBreakAscii(unsigned char p, unsigned char n) {
  if (blank(p)) return !blank(n);
  if (asciiWord(p) == asciiWord(n) || blank(n)) return false;
  return std::string_view(".,;:)]}>'\"").find(char(n)) == std::string_view::npos;
}

std::string_view cut(std::string_view s, int64_t from, int64_t to) {
  return s.substr(size_t(from), size_t(to - from));
}

// The row from `from` by widths when the regular face is monospaced and there are no runs:
// the characters that fit are counted instead of summed (every ASCII byte is one column, as
// the row's width counts it, and one cluster). -1 when the row is not all ASCII.
int64_t monoRowEnd(std::string_view s, int64_t from, double x, double mono, double width) {
  const int64_t n = int64_t(s.size()), room = n - from;
  // counted no further than the text goes, so a huge width cannot overflow the count
  int64_t fit = x > width ? 0 : int64_t(std::min((width - x) / mono, double(room)));
  while (fit < room && x + double(fit + 1) * mono <= width) ++fit;
  while (fit > 0 && x + double(fit) * mono > width) --fit;
  const int64_t over = from + std::max<int64_t>(fit, 1);  // the first character stays whatever its width
  if (over >= n) return utf8::IsASCII(cut(s, from, n)) ? n : -1;
  if (!utf8::IsASCII(cut(s, from, over + 1))) return -1;
  for (int64_t i = over; i > from; --i) {
    if (canBreakAscii(uint8_t(s[size_t(i - 1)]), uint8_t(s[size_t(i)]))) return i;
  }
  return over;
}

// The last break opportunity strictly inside (from, to) (-1 when there is none) and where
// the last cluster of the range begins. Rows end only between grapheme clusters, and each
// cluster stands for its first character in the break rules.
struct rangeBreaks {
  int64_t brk = -1, cluster = 0;
};
rangeBreaks breaksIn(std::string_view s, int64_t from, int64_t to) {
  rangeBreaks out{-1, from};
  clusterScan clusters;
  char32_t base = 0;
  for (int64_t i = from; i < to;) {
    const utf8::Decoded d = utf8::DecodeRune(s, size_t(i));
    if (clusters.next(d.rune)) {
      if (i > from && canBreak(base, d.rune)) out.brk = i;
      out.cluster = i;
      base = d.rune;
    }
    i += d.size;
  }
  return out;
}

// Calls `each` with every break of the display text, in order.
template <typename F>
void eachBreak(view& v, std::string_view s, std::span<const faceRun> runs, bool exact, F each) {
  if (!v.wrap || v.wrapWidth <= 0) return;
  const int64_t n = int64_t(s.size());
  if (runs.empty() && v.widths.mono > 0 && v.wrapWidth >= v.widths.mono * float(n)) {
    if (!exact || utf8::IsASCII(s)) return;
  }
  float x = 0, indent = -1;
  for (int64_t start = 0;;) {
    int64_t end = v.rowEnd(s, runs, start, x);
    if (exact) end = v.fitRow(s, runs, start, end, x);
    if (end >= n) return;
    if (indent < 0) indent = v.wrapIndent(s);
    x = indent;
    each(end);
    start = end;
  }
}

}  // namespace

// Eight bytes at a time: a byte below 0x20 or above 0x7E sets its high bit.
bool printableASCII(std::string_view s) {
  constexpr uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
  size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    uint64_t x;
    std::memcpy(&x, s.data() + i, 8);
    const uint64_t below = (x - ones * 0x20) & ~x & highs;
    const uint64_t above = ((x + ones * (127 - 0x7E)) | x) & highs;
    if (below | above) return false;
  }
  bool ok = true;
  for (; i < s.size(); ++i) ok &= unsigned(uint8_t(s[i]) - 0x20) <= unsigned(0x7E - 0x20);
  return ok;
}

bool canBreak(char32_t p, char32_t n) {
  if (in(closers, n)) return false;
  if (in(openers, p)) return false;
  if (blank(p)) return !blank(n);
  if (cjk(p) || cjk(n)) {
    if (n < 0x80 && std::string_view(".,;:!?)]}").find(char(n)) != std::string_view::npos) return false;
    if (p < 0x80 && std::string_view("([{").find(char(p)) != std::string_view::npos) return false;
    return true;
  }
  if (isWordRune(p) == isWordRune(n) || blank(n)) return false;
  return n >= 0x80 || std::string_view(".,;:)]}>'\"").find(char(n)) == std::string_view::npos;
}

std::pair<int64_t, int64_t> lastBreak(std::string_view s, int64_t from, int64_t to) {
  return {breaksIn(s, from, to).brk, to - from};
}

int64_t view::rowEnd(std::string_view s, std::span<const faceRun> runs, int64_t from, float startX) {
  const int64_t n = int64_t(s.size());
  if (from >= n) return n;
  if (runs.empty() && widths.mono > 0) {
    const int64_t end = monoRowEnd(s, from, startX, widths.mono, wrapWidth);
    if (end >= 0) return end;
  }
  double x = startX;
  int64_t last = -1, cluster = from;  // the last break opportunity; where this cluster began
  char32_t base = 0;                  // the first character of that cluster
  clusterScan clusters;
  size_t k = 0;
  charWidths* table = &widths;
  size_t tableRun = size_t(-1);
  for (int64_t i = from;;) {
    const utf8::Decoded d = i < n ? utf8::DecodeRune(s, size_t(i)) : utf8::Decoded{};
    if (i >= n || clusters.next(d.rune)) {
      // A cluster ended at i: an overflowing one moves to the next row, unless it is the
      // row's first, which keeps the row to itself.
      if (x > wrapWidth && cluster > from) return last > from ? last : cluster;
      if (x > wrapWidth && i > from) return i;
      if (i >= n) return n;
      if (i > from && canBreak(base, d.rune)) last = i;
      cluster = i;
      base = d.rune;
    }
    while (k < runs.size() && runs[k].end <= i) ++k;
    float adv;
    if (k < runs.size() && runs[k].obj > 0) {
      adv = runs[k].obj;
    } else {
      if (k != tableRun) {
        table = k < runs.size() ? &widthsOf(runs[k].face) : &widths;
        tableRun = k;
      }
      // In a monospaced face the row's width counts every ASCII character, a control
      // character too, as one column.
      adv = d.rune < 0x80 && table->mono > 0 ? table->mono : table->of(d.rune);
    }
    x += adv;
    i += d.size;
  }
}

int64_t view::fitRow(std::string_view s, std::span<const faceRun> runs, int64_t from, int64_t to,
                     float startX) {
  for (;;) {
    if (to - from > shapedRowLimit || summed(s, runs, from, to)) return to;
    const std::string spans = spansIn(s, runs, from, to);
    kit::LayoutPtr l = shaped.getSpans(cut(s, from, to), spans, spanScratch, style);
    if (!l || startX + l->width() <= wrapWidth) return to;
    const rangeBreaks b = breaksIn(s, from, to);
    const int64_t back = b.brk > from ? b.brk : b.cluster;
    if (back <= from) return to;  // one cluster wider than the row
    to = back;
  }
}

bool view::summed(std::string_view s, std::span<const faceRun> runs, int64_t from, int64_t to) {
  if (widths.mono <= 0 || !utf8::IsASCII(cut(s, from, to))) return false;
  int64_t start = 0;
  for (const faceRun& r : runs) {
    const int64_t a = std::max(start, from), b = std::min(r.end, to);
    start = r.end;
    if (a >= b) continue;
    if (r.obj > 0 || widthsOf(r.face).mono <= 0) return false;
  }
  return true;
}

float view::wrapIndent(std::string_view s) {
  const size_t lead = std::min(s.find_first_not_of(' '), s.size());
  return std::min(widths.width(s.substr(0, lead)), wrapWidth / 2);
}

std::vector<int64_t> view::wrapBreaks(std::string_view s, std::span<const faceRun> runs, bool exact) {
  std::vector<int64_t> out;
  eachBreak(*this, s, runs, exact, [&](int64_t b) { out.push_back(b); });
  return out;
}

// One line by estimate, unless it is styled (then laid out, which records its rows).
void view::measureLine(int n, std::string_view t, int64_t start) {
  wrapRows& w = heights.wraps;
  if (size_t(n) >= w.extra.size() || w.extra[size_t(n)] != wrapRows::unmeasured) return;
  if (!lineStyles.empty()) {
    auto it = std::lower_bound(lineStyles.begin(), lineStyles.end(), n,
                               [](const appLineStyle& s, int l) { return s.Line < l; });
    if (it != lineStyles.end() && it->Line == n) {
      line(n);
      return;
    }
  }
  const int64_t end = start + int64_t(t.size());
  std::span<const Replacement> rs;
  if (!repls.empty()) rs = replsIn(*this, start, end);
  int breaks = 0;
  auto count = [&](int64_t) { ++breaks; };
  if (rs.empty() && (inlays.empty() || inlaysIn(start, end).empty())) {
    const size_t tab = t.find('\t');
    if (tab == std::string_view::npos && t.find('\xE2') == std::string_view::npos) {
      eachBreak(*this, t, {}, false, count);
      w.set(n, breaks + 1);
      return;
    }
    if (widths.mono > 0 && tab != std::string_view::npos && utf8::IsASCII(t)) {
      // ASCII with tabs: the display length alone tells whether the line fits; the tabs
      // are found by memchr, as most lines have only a few
      int64_t col = 0;
      size_t prev = 0;
      for (size_t i = tab; i != std::string_view::npos; i = t.find('\t', prev)) {
        col += int64_t(i - prev);
        col += col < 256 ? tabSize - col % tabSize : 1;
        prev = i + 1;
      }
      col += int64_t(t.size() - prev);
      if (wrapWidth >= widths.mono * float(col)) {
        w.set(n, 1);
        return;
      }
    }
  }
  lineLayout& l = measured_;
  l.line = n;
  l.start = start;
  l.text.assign(t);
  l.toks.clear();
  display(l);
  std::span<const faceRun> runs;
  if (!rs.empty()) runs = facesOf(l, measuredFaces_);
  eachBreak(*this, l.disp, runs, false, count);
  w.set(n, breaks + 1);
}

bool view::measureWraps(int anchor, Duration budget) {
  if (!wrap) return true;
  if (heights.hidden != wrapHidden) {
    // unfolded lines must be measured: scan again, the measured lines cost nothing
    wrapHidden = heights.hidden;
    wrapAt = 0;
  }
  const int n = int(std::min<int64_t>(text.LineCount(), heights.wraps.count()));
  if (heights.wraps.known >= n || wrapAt >= n) return true;
  const Clock& clk = clock ? *clock : SystemClock();
  const TimePoint t0 = clk.Now();

  // Near pass: around the anchor, with no time check.
  anchor = std::clamp(anchor, 0, n - 1);
  const int64_t s = text.LineStart(anchor);
  const int lo = std::max(anchor - nearLines, int(text.LineOf(std::max<int64_t>(s - nearBytes, 0))));
  const int hi = std::min({anchor + nearLines, int(text.LineOf(std::min(s + nearBytes, text.Len()))) + 1, n});
  text.EachLine(lo, hi, [&](int64_t line, int64_t start, std::string_view t) {
    if (!heights.isHidden(int(line))) measureLine(int(line), t, start);
    return true;
  });

  // Scan pass: on from wrapAt, over the hidden spans, while the budget lasts.
  int64_t lines = 0, bytes = 0;
  bool stop = false;
  while (!stop && wrapAt < n) {
    if (heights.isHidden(wrapAt)) {
      wrapAt = heights.hiddenSpan(wrapAt).to + 1;
      continue;
    }
    auto next = std::upper_bound(heights.hidden.begin(), heights.hidden.end(), wrapAt,
                                 [](int l, const lineSpan& h) { return l < h.from; });
    const int until = next == heights.hidden.end() ? n : std::min(next->from, n);
    text.EachLine(wrapAt, until, [&](int64_t line, int64_t start, std::string_view t) {
      if (lines % checkLines == 0 || bytes >= checkBytes) {
        bytes = 0;
        if (clk.Now() - t0 > budget) {
          stop = true;
          return false;
        }
      }
      measureLine(int(line), t, start);
      ++lines;
      bytes += int64_t(t.size()) + 1;
      wrapAt = int(line) + 1;
      return true;
    });
    if (!stop) wrapAt = std::max(wrapAt, until);
  }
  return wrapAt >= n;
}

}  // namespace kestrava::editor
