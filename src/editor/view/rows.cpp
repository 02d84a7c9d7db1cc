/*
 * Converts between display offsets and x positions in the rows of a laid-out line, and colours and
 * draws those rows. A row is a list of pieces, each with its own layout from piece(), so an x is
 * the sum of the row's indent, the piece's x and a position inside that layout. colorsOf fills the
 * runs of a line, token colours first and overlays on top, and paintRow reads them back by display
 * offset. Display offsets count bytes while layouts count characters; posIn and offsetIn translate
 * between the two.
 */
#include "editor/view/rows.h"

#include <algorithm>

#include "base/utf8.h"
#include "editor/document/graphemes.h"

namespace kestrava::editor {

namespace {

constexpr float paintMargin = 64;  // pieces this far outside the visible area are still drawn

// Needs at least one row: with none, the clamp's upper bound would be -1, below its lower one. The
// callers return early for a line without rows.
const rowLayout& rowAt(const lineLayout& l, int row) {
  return l.rows[size_t(std::clamp(row, 0, int(l.rows.size()) - 1))];
}

// The character position of display offset d within a piece.
int posIn(const lineLayout& l, const rowPiece& p, int64_t d) {
  // In an ASCII piece bytes and characters coincide. Otherwise runes are counted: in "éa" the byte
  // offset 2 is character position 1.
  if (p.ascii) return int(d - p.from);
  return int(utf8::RuneCount(std::string_view(l.disp).substr(size_t(p.from), size_t(d - p.from))));
}

// The display offset of character position pos within a piece; its end beyond the last.
int64_t offsetIn(const lineLayout& l, const rowPiece& p, int pos) {
  if (p.ascii) return std::min(p.from + std::max(pos, 0), p.to);
  const std::string_view s = l.disp;
  int64_t b = p.from;
  for (int k = 0; k < pos && b < p.to; ++k) b += utf8::DecodeRune(s, size_t(b)).size;
  return std::min(b, p.to);
}

const Theme& themeOf(const view& v) {
  // Static, so that the reference returned for a view without a theme stays valid.
  static const Theme none;
  return v.theme ? *v.theme : none;
}

}  // namespace

double view::xOf(const lineLayout& l, int row, int64_t d) const {
  if (l.rows.empty()) return 0;
  const rowLayout& r = rowAt(l, row);
  d = std::clamp(d, r.from, r.to);
  if (r.pieces.empty()) return r.indent;
  // An offset on the border of two pieces belongs to the later one. The row's end lies in no piece
  // and is measured in the last.
  auto it = std::find_if(r.pieces.begin(), r.pieces.end(), [&](const rowPiece& p) { return p.to > d; });
  const rowPiece& p = it == r.pieces.end() ? r.pieces.back() : *it;
  kit::LayoutPtr lay = piece(l, p);
  return (lay ? double(lay->caretX(posIn(l, p, d))) : 0.0) + r.indent + p.x;
}

int64_t view::dispAt(const lineLayout& l, int row, double x) const {
  if (l.rows.empty()) return 0;
  const rowLayout& r = rowAt(l, row);
  int64_t d = r.from;
  if (!r.pieces.empty()) {
    const double rel = x - r.indent;
    // An x left of the row picks the first piece, and one beyond the right edge falls back to the
    // last.
    auto it = std::find_if(r.pieces.begin(), r.pieces.end(),
                           [&](const rowPiece& p) { return rel < p.x + p.width; });
    const rowPiece& p = it == r.pieces.end() ? r.pieces.back() : *it;
    kit::LayoutPtr lay = piece(l, p);
    d = lay ? offsetIn(l, p, lay->positionAt({float(rel - p.x), 0})) : p.from;
  }
  // Past the end of a wrapped row the caret stays on it, before its last cluster.
  if (d == r.to && r.to > r.from && r.to < int64_t(l.disp.size())) {
    const std::string_view s = l.disp;
    d -= utf8::DecodeLastRune(s, size_t(d)).size;
    // If the step back landed on a rune that extends the one before, the cluster starts earlier:
    // for an e with a combining accent, the first step stops at the accent and this loop reaches
    // the e.
    while (d > r.from && extends(utf8::DecodeRune(s, size_t(d)).rune))
      d -= utf8::DecodeLastRune(s, size_t(d)).size;
  }
  return d;
}

void view::colorsOf(const lineLayout& l, runColors& runs) {
  runs.clear();
  const Theme& th = themeOf(*this);
  for (const syntax::Token& t : l.toks) {
    runs.ends.push_back(l.toDisp(t.End, false));
    runs.colors.push_back(th.TokenColor(t.Kind));
  }
  // Overlays come after the token runs because they cut into them. A segment ends where the next
  // one begins, the last at the end of the display text.
  for (size_t i = 0; i < l.segs.size(); ++i) {
    const dispSeg& s = l.segs[i];
    const int64_t end = i + 1 < l.segs.size() ? l.segs[i + 1].disp : int64_t(l.disp.size());
    if (end <= s.disp) continue;
    if (s.kind == dispInlay) {
      runs.overlay(s.disp, end, th.LineNumber);
    } else if (s.kind == dispReplacement) {
      const Replacement& rep = l.reps[size_t(s.rep)];
      if (rep.Content) continue;
      kit::Color c = rep.Color;
      if (c.a == 0) {
        auto tok = std::find_if(l.toks.begin(), l.toks.end(),
                                [&](const syntax::Token& t) { return t.End > s.from; });
        c = th.TokenColor(tok == l.toks.end() ? syntax::TokenPlain : tok->Kind);
      }
      runs.overlay(s.disp, end, c);
    }
  }
}

void view::paintRow(kit::Painter& painter, const lineLayout& l, int row, const runColors& runs,
                    const FnRef<kit::Color(int64_t d, kit::Color c)>* hook, double x, double y) {
  if (l.rows.empty()) return;
  const rowLayout& r = rowAt(l, row);
  const kit::Rect vis = painter.visibleRect();
  const bool own = l.rowHeight > 0;
  const double rh = own ? l.rowHeight : lineHeight;
  const double asc = own ? l.ascent : ascent, desc = own ? l.descent : descent;
  const kit::Color def = themeOf(*this).Text;
  // Centres ascent plus descent in the row: with a height of 20, an ascent of 12 and a descent of
  // 4, 2 px stay free above and the baseline is at y + 14.
  const float baseline = float(y + (rh - (asc + desc)) / 2 + asc);
  std::vector<int64_t> starts;
  for (const rowPiece& p : r.pieces) {
    const double left = x + r.indent + p.x;
    if (left + p.width < double(vis.x) - paintMargin || left > double(vis.right()) + paintMargin) continue;
    kit::LayoutPtr lay = piece(l, p);
    if (!lay || lay->lineCount() == 0) continue;
    starts.clear();
    if (!p.ascii) {
      // The colour callback gets character positions but the runs go by byte offset. This table
      // links them, so the piece is not decoded from its start for each character.
      for (int64_t b = p.from; b < p.to; b += utf8::DecodeRune(l.disp, size_t(b)).size) starts.push_back(b);
    }
    auto color = [&](int pos) {
      int64_t d = p.from + pos;
      if (!p.ascii) d = pos >= 0 && size_t(pos) < starts.size() ? starts[size_t(pos)] : p.to;
      const kit::Color c = runs.at(d, def);
      return hook ? (*hook)(d, c) : c;
    };
    painter.drawLine(*lay, 0, float(left), baseline, color);
  }
}

// Adds to `out` without clearing it. The x values count from the row's left edge, and a range over
// several pieces gives separate rectangles, which mergeRects can join.
std::vector<rowRect>& view::rangeRects(const lineLayout& l, int row, int64_t from, int64_t to,
                                       std::vector<rowRect>& out) {
  if (l.rows.empty()) return out;
  const rowLayout& r = rowAt(l, row);
  from = std::max(from, r.from);
  to = std::min(to, r.to);
  if (from >= to) return out;
  for (const rowPiece& p : r.pieces) {
    const int64_t a = std::max(from, p.from), b = std::min(to, p.to);
    if (a >= b) continue;
    kit::LayoutPtr lay = piece(l, p);
    if (!lay) continue;
    for (const kit::Rect& k : lay->selectionRects(posIn(l, p, a), posIn(l, p, b)))
      out.push_back({r.indent + p.x + k.x, 0, k.w, l.rowHeight});
  }
  return out;
}

void runColors::overlay(int64_t from, int64_t to, kit::Color c) {
  if (from >= to) return;
  endScratch_.clear();
  colorScratch_.clear();
  auto add = [&](int64_t end, kit::Color col) {
    // Drops runs that would be empty, which keeps the ends strictly rising as the binary search in
    // at() needs.
    if (end <= (endScratch_.empty() ? 0 : endScratch_.back())) return;
    endScratch_.push_back(end);
    colorScratch_.push_back(col);
  };
  int64_t start = 0;
  // For ends {4, 10} and an overlay of [2, 6), the first run gives ends 2 and 4 and the second 6
  // and 10; the stretches ending at 4 and 6 take the new colour.
  for (size_t i = 0; i < ends.size(); ++i) {
    const int64_t e = ends[i];
    if (e <= from || start >= to) {
      add(e, colors[i]);
    } else {
      if (start < from) add(from, colors[i]);
      add(std::min(e, to), c);
      if (e > to) add(e, colors[i]);
    }
    start = std::max(start, e);
  }
  // The overlay reaches past the last run. With runs up to 4 and an overlay of [6, 8), the gap
  // from 4 to 6 gets alpha 0, so at() answers with the default there.
  if (start < to) {
    if (start < from) add(from, kit::Color{});
    add(to, c);
  }
  // Swapping leaves the old storage in the scratch lists for the next overlay.
  ends.swap(endScratch_);
  colors.swap(colorScratch_);
}

kit::Color runColors::at(int64_t d, kit::Color def) const {
  // A run's end is exclusive: with ends {2, 4}, offset 2 is in the second run.
  auto it = std::upper_bound(ends.begin(), ends.end(), d);
  if (it == ends.end()) return def;
  const kit::Color c = colors[size_t(it - ends.begin())];
  return c.a != 0 ? c : def;
}

std::pair<int64_t, int64_t> shownRange(const lineLayout& l, int row, double x, kit::Rect vis) {
  if (l.rows.empty()) return {0, 0};
  const rowLayout& r = rowAt(l, row);
  if (r.pieces.size() < 2) return {r.from, r.to};
  const double left = x + r.indent, lo = double(vis.x) - paintMargin, hi = double(vis.right()) + paintMargin;
  // Pieces are in x order: the first that reaches the area and the first that starts past it.
  auto a = std::partition_point(r.pieces.begin(), r.pieces.end(),
                                [&](const rowPiece& p) { return left + p.x + p.width < lo; });
  auto b = std::partition_point(a, r.pieces.end(), [&](const rowPiece& p) { return left + p.x <= hi; });
  // No piece reaches the area: the empty range sits at the first piece beyond it, or at the row's
  // end.
  if (a == b) return {a == r.pieces.end() ? r.to : a->from, a == r.pieces.end() ? r.to : a->from};
  return {a->from, std::prev(b)->to};
}

std::vector<rowRect> mergeRects(std::vector<rowRect> rects) {
  if (rects.size() < 2) return rects;
  std::sort(rects.begin(), rects.end(), [](const rowRect& a, const rowRect& b) { return a.x < b.x; });
  size_t out = 0;
  for (size_t i = 1; i < rects.size(); ++i) {
    rowRect& m = rects[out];
    // After the sort only the last merged rectangle can be met. One from 0 to 10 takes in one
    // starting at 10.4 but not one at 11. The max below keeps the width when the next lies wholly
    // inside.
    if (rects[i].x <= m.x + m.w + 0.5) {
      m.w = std::max(m.w, rects[i].x + rects[i].w - m.x);
    } else {
      rects[++out] = rects[i];
    }
  }
  rects.resize(out + 1);
  return rects;
}

}  // namespace kestrava::editor
