#pragma once
// Checks shared by the line layout tests on the test shaper and on real fonts: within each
// row, a caret's x maps back to its offset at every cluster boundary, and equals its x in
// the whole line shaped at once (so cutting rows into pieces moves nothing); and a line
// measured by its widths alone answers as its layout does.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/utf8.h"
#include "editor/document/graphemes.h"
#include "editor/view/plain_line.h"
#include "editor/view/view.h"

namespace kestrava::editor::testing {

// Whether a cluster may begin at display offset d.
inline bool clusterStart(std::string_view s, int64_t d) {
  if (d <= 0 || d >= int64_t(s.size())) return true;
  const char32_t next = utf8::DecodeRune(s, size_t(d)).rune, prev = utf8::DecodeLastRune(s, size_t(d)).rune;
  return !extends(next) && next != 0x200D && prev != 0x200D;
}

// At most `limit` boundaries per row are checked, spread over it.
inline void checkRows(view& v, const lineLayout& l, double tolerance, int limit = 1 << 30) {
  kit::LayoutPtr whole = v.sys->shape(l.disp, v.style);
  auto runes = [&](int64_t d) { return int(utf8::RuneCount(std::string_view(l.disp).substr(0, size_t(d)))); };
  for (int row = 0; row < int(l.rows.size()); ++row) {
    const rowLayout& r = l.rows[size_t(row)];
    const double x0 = whole->caretX(runes(r.from));
    const int64_t step = std::max<int64_t>(1, (r.to - r.from) / limit);
    for (int64_t d = r.from; d <= r.to; d += utf8::DecodeRune(l.disp, size_t(d)).size) {
      if ((d - r.from) % step != 0 && d != r.to) continue;
      if (!clusterStart(l.disp, d)) continue;
      const double x = v.xOf(l, row, d);
      EXPECT_NEAR(x, r.indent + whole->caretX(runes(d)) - x0, tolerance)
          << l.disp << " row " << row << " at " << d;
      const bool stepsBack = d == r.to && row + 1 < int(l.rows.size()) && r.to > r.from;
      if (!stepsBack) EXPECT_EQ(v.dispAt(l, row, x), d) << l.disp << " row " << row << " at " << d;
      if (d >= int64_t(l.disp.size())) break;
    }
  }
}

// Whether line n measures as plain, and then every offset mapping, caret x and hit test of
// the plain measure against the line's layout; x is tried every quarter advance and at every
// half step from before the line to past its end.
inline bool checkPlain(view& v, int n) {
  const int64_t start = v.text.LineStart(n);
  const std::string text = v.text.Line(n);
  const std::optional<plainLine> p = v.plainOf(n, start, text);
  if (!p) return false;
  const lineLayout& l = v.line(n);
  EXPECT_EQ(l.rows.size(), 1u) << text;
  EXPECT_EQ(p->cols, int64_t(l.disp.size())) << text;
  for (int64_t o = -1; o <= int64_t(text.size()) + 1; ++o)
    EXPECT_EQ(p->toDisp(o), l.toDisp(o, true)) << text << " at byte " << o;
  for (int64_t d = -1; d <= p->cols + 2; ++d) {
    EXPECT_EQ(p->fromDisp(d), l.fromDisp(d)) << text << " at column " << d;
    EXPECT_EQ(v.plainX(*p, d), v.xOf(l, 0, d)) << text << " at column " << d;
  }
  const double a = v.widths.mono;
  for (double x = -2 * a; x <= double(p->cols + 2) * a; x += a / 4) {
    for (double at : {x, x + a / 8})
      EXPECT_EQ(v.plainDispAt(*p, at), v.dispAt(l, 0, at)) << text << " at x " << at;
  }
  return true;
}

}  // namespace kestrava::editor::testing
