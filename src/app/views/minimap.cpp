// The minimap: an outline of the document's lines as bars in clickable cells, and a band
// over them where the editor's view stands. Also the separator at the gutter's end.
#include "app/views/minimap.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "app/app.h"
#include "base/unicode.h"
#include "base/utf8.h"

namespace kestrava::app {
namespace {

// Returns a view into s, so the caller's string must outlive it. Each step removes one whole
// decoded character, by its size in bytes. A blank line comes back empty, which drawMinimapCell
// uses to skip it.
std::string_view trimSpace(std::string_view s) {
  while (!s.empty()) {
    const utf8::Decoded r = utf8::DecodeRune(s);
    if (!unicode::IsSpace(r.rune)) break;
    s.remove_prefix(size_t(r.size));
  }
  while (!s.empty()) {
    const utf8::Decoded r = utf8::DecodeLastRune(s);
    if (!unicode::IsSpace(r.rune)) break;
    s.remove_suffix(size_t(r.size));
  }
  return s;
}

// Tabs count 4 and spaces 1, up to the first other character.
int indentOf(std::string_view s) {
  // Needs the untrimmed line. A tab and two spaces give 6, which becomes the bar's offset in
  // pixels.
  int n = 0;
  for (char c : s) {
    if (c == '\t')
      n += 4;
    else if (c == ' ')
      n += 1;
    else
      break;
  }
  return n;
}

// Wide characters (anything above ASCII) take two pixels.
float barLength(std::string_view s) {
  // Pixels, one per ASCII character: "// note" is 7 long, and two Chinese characters are 4.
  float n = 0;
  for (size_t i = 0; i < s.size();) {
    const utf8::Decoded r = utf8::DecodeRune(s, i);
    n += r.rune > 0x7F ? 2 : 1;
    i += size_t(r.size);
  }
  return n;
}

}  // namespace

std::optional<minimapPlan> planMinimap(int64_t n, double total, float h, double scrollY) {
  // n is a divisor below and an upper bound for the number of cells, so it must be at least 1. The
  // negated test also turns away a NaN height.
  if (n < 1 || !(h > 0)) return std::nullopt;
  const double avg = total / double(n);
  // Asked only when the height is known. With total at 0 the plan goes on and keeps v = 1 and s =
  // 0, so the cells show without a band.
  if (total > 0 && avg > 0 && double(h) >= avg * double(n)) return std::nullopt;  // it all fits
  minimapPlan p;
  p.n = n;
  p.d = std::min(float(3 * n), h);  // three pixels a line at most
  // Three lines make 9 pixels and get no minimap; four make 12 and do.
  if (p.d < 10) return std::nullopt;
  if (total > 0) {
    // h / avg is how many average lines the editor shows. For 10,000 lines in 200,000 pixels and
    // an editor 800 high, avg is 20, 40 lines show, and v is 0.004.
    p.v = avg > 0 && double(n) > h / avg ? h / avg / double(n) : 1;
    p.s = std::max(scrollY / total, 0.0);
    // Keeps the band's end within the column: scrolled to 300,000 of 200,000 pixels, s would be
    // 1.5 and becomes 0.996.
    if (p.s + p.v > 1) p.s = 1 - p.v;
  }
  // One cell per 16 pixels.
  p.k = int(std::clamp<int64_t>(std::max<int64_t>(int64_t(p.d * 0.0625f), 1), 1, std::min<int64_t>(72, n)));
  return p;
}

// One cell's end is computed exactly as the next one's start, so no line is lost or drawn twice
// when n does not divide evenly: 10 lines in 3 cells give [0, 3), [3, 6) and [6, 10). k must not
// be 0; planMinimap keeps it between 1 and n.
std::pair<int64_t, int64_t> minimapCellLines(int64_t n, int k, int i) { return {n * i / k, n * (i + 1) / k}; }

// Goes by the first characters alone, whatever the language, so "#include" counts as a comment as
// well.
bool isCommentLine(std::string_view t) {
  return t.starts_with("//") || t.starts_with("/*") || t.starts_with("*") || t.starts_with("#") ||
         t.starts_with("--");
}

void drawMinimapCell(kit::Painter& p, const editor::Buffer& b, int64_t first, int64_t end, float x, float y,
                     float w, float h, kit::Color code, kit::Color comment) {
  if (end - first < 1 || !(h > 0)) return;
  const float row = h / float(end - first);
  // About one line per 1.5 pixels, however long the document.
  const int64_t step = row < 1.5f ? int64_t(1.5f / row) + 1 : 1;
  // A bar fills 62% of the height its step covers, which leaves a gap before the next. 200 lines
  // in 16 pixels give row 0.08 and step 19, so 0.94, raised to 1.
  const float barH = std::max(float(step) * row * 0.62f, 1.f);
  const editor::Snapshot s = b.Snapshot();  // one lock for the cell, not one per line
  for (int64_t line = first; line < end; line += step) {
    const std::string text = s.Line(line);
    // t points into text, which therefore has to live as long as t is used.
    const std::string_view t = trimSpace(text);
    if (t.empty()) continue;
    // The indent stops 4 pixels before the right edge, so even a deeply nested line keeps a
    // visible bar.
    const float left = std::min(x + 3 + float(indentOf(text)), x + w - 4);
    const float len = std::max(std::min(barLength(t), x + w - 3 - left), 1.5f);
    p.fillRect({left, y + row * float(line - first), len, barH}, isCommentLine(t) ? comment : code);
  }
}

void drawMinimapBand(kit::Painter& p, const kit::Theme& th, const minimapPlan& plan, kit::Rect r) {
  // Also the way out for a plan without a known height, whose v is 1.
  if (plan.v >= 0.999) return;
  const float band = std::max(3.f, float(r.h * plan.v));
  const float y = r.y + float(plan.s * r.h);
  p.fillRect({r.x, y, r.w, band}, th.accent.withAlpha(0.1));
  const kit::Color edge = th.accent.withAlpha(0.42);
  p.line({r.x, y}, {r.x + r.w, y}, edge, 1);
  p.line({r.x, y + band}, {r.x + r.w, y + band}, edge, 1);
}

float gutterWidth(int64_t lines, bool numbers, bool folding, float charWidth, float lineHeight) {
  int digits = 1;
  for (int64_t n = std::max<int64_t>(lines, 1); n >= 10; n /= 10) digits++;
  double w = 0;
  if (numbers) w = std::max(3, digits) * double(charWidth) + 1.5 * charWidth;
  if (folding) w += 0.8 * lineHeight;
  // The margin is added only to a gutter that shows something; with both parts off the width stays
  // exactly 0.
  if (w > 0) w += 4;
  return float(std::ceil(w));
}

void gutterSeparator(kit::Painter& p, kit::Color border, double gutterW, kit::Rect r) {
  if (!(gutterW > 0) || r.w <= 0 || r.h <= 0) return;
  const float x = r.x + float(gutterW);
  // Fills the gutter's last pixel, from x - 1 to x. Both comparisons are strict, so a gutter one
  // pixel wide or one reaching the right edge gets no line.
  if (r.x + 1 < x && x < r.x + r.w) p.fillRect({x - 1, r.y, 1, r.h}, border);
}

void App::minimap(kit::Frame& f, const std::shared_ptr<Doc>& d, float h) {
  if (!minimapOn || !d->buf) return;
  const int64_t n = d->buf->LineCount();
  if (n < 1) return;
  // Lines count from 0, so the top of line n, one past the last, is the height of the whole
  // document.
  const std::optional<minimapPlan> plan = planMinimap(n, d->st.LineTop(int(n)), h, d->st.ScrollY());
  if (!plan) return;
  const kit::Color code = th.textMuted, comment = th.textMuted.withAlpha(0.55);
  f.key("minimap")
      .row([&] {
        // The border takes one of the column's 88 pixels and leaves 87 for the cells.
        f.box().width(1).fillHeight().background(th.border.withAlpha(0.55));
        f.key("cells")
            .column([&] {
              for (int i = 0; i < plan->k; i++) {
                const auto [a, b] = minimapCellLines(n, plan->k, i);
                if (a >= b) continue;
                auto cell = f.key(int64_t(i))
                                .button([] {})
                                .fillWidth()
                                .grow()
                                .minHeight(0)
                                .padding(0)
                                .radius(0)
                                .cursor(kit::CursorShape::PointingHand)
                                .draw([buf = d->buf, a, b, code, comment](kit::Painter& p, kit::Rect r) {
                                  // Uses copies of the buffer handle, the range and the colours,
                                  // since a and b are gone once this turn of the loop ends.
                                  drawMinimapCell(p, *buf, a, b, r.x, r.y, r.w, r.h, code, comment);
                                });
                if (cell.clicked()) d->st.ScrollTo(int(a));
              }
              // Over the cells: the band where the editor's view stands.
              f.box()
                  .absolute({.left = 0, .top = 0, .right = 0, .bottom = 0})
                  .passThrough()
                  .draw([th = th, p = *plan](kit::Painter& painter, kit::Rect r) { drawMinimapBand(painter, th, p, r); });
            })
            .grow()
            .height(plan->d)
            .clip();
      })
      .width(kMinimapWidth)
      .minWidth(kMinimapWidth)
      .maxWidth(kMinimapWidth)
      .fillHeight()
      .alignItems(kit::Align::Start);
}

}  // namespace kestrava::app
