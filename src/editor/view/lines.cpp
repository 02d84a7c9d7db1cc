/*
 * Lays out lines of text into rows and shaped pieces and caches them by line number. line()
 * returns a cached layout or builds one: tokens, display text, trailing hint cut to fit, faces,
 * then rows, an order in which later steps read what earlier ones wrote. Row counts go to the
 * height index as lines are laid out. Styled lines are handed to a sub-view instead, and endFrame
 * drops lines not used lately once the cache is large.
 */
#include "editor/view/lines.h"

#include <algorithm>

#include "base/utf8.h"
#include "editor/document/graphemes.h"

namespace kestrava::editor {

namespace {

constexpr int64_t graphemeReach = 64;  // how far a piece cut moves on to keep a cluster whole

// Where a piece that should end near `at` ends: the next character boundary, moved on to
// the end of its grapheme cluster when that is within reach.
int64_t cutAt(std::string_view s, int64_t at, int64_t limit) {
  while (at < limit && utf8::IsContinuation(uint8_t(s[size_t(at)]))) ++at;
  // With no cluster boundary within reach the cut stays at the character boundary, so a very long
  // cluster can be split.
  for (int64_t i = at; i - at <= graphemeReach; i += utf8::DecodeRune(s, size_t(i)).size) {
    if (i >= limit) return limit;  // the row's end ends every cluster
    if (graphemeBoundary(s, i)) return i;
  }
  return at;
}

}  // namespace

const lineLayout& view::line(int n) {
  n = std::clamp(n, 0, int(std::max<int64_t>(text.LineCount() - 1, 0)));
  if (const appLineStyle* st = lineStyle(n)) {
    view& sub = styledView(*st);
    const lineLayout& l = sub.line(n);
    if (sub.approx) {
      approx = true;
      sub.approx = false;
    }
    // The sub-view records rows only in its own heights, so the count is passed on here.
    heights.wraps.set(n, int(l.rows.size()));
    maxLine = std::max(maxLine, l.width);
    return l;
  }
  if (auto it = lines.m.find(n); it != lines.m.end()) {
    lineLayout& l = it->second;
    l.used = lines.frame;
    if (l.exact) return l;
    // The tokens were not exact last time, so they are asked for again; the rows are rebuilt only
    // if the faces differ.
    l.exact = tokens(n, l.text, l.toks);
    if (!styled) return l;
    if (std::ranges::equal(facesOf(l, faceScratch), l.faces)) return l;
    lines.m.erase(it);  // the faces moved: the rows may have too
  }
  lineLayout l;
  l.line = n;
  l.used = lines.frame;
  l.owner = this;
  l.rowHeight = lineHeight;
  l.ascent = ascent;
  l.descent = descent;
  l.start = text.LineStart(n);
  l.text = text.Slice(l.start, text.LineEnd(n));
  l.exact = tokens(n, l.text, l.toks);
  display(l);
  ellipsizeTrailing(l);
  if (styled || !l.reps.empty()) facesOf(l, l.faces);
  layoutRows(l);
  maxLine = std::max(maxLine, l.width);
  return lines.m.insert_or_assign(n, std::move(l)).first->second;
}

void view::ellipsizeTrailing(lineLayout& l) {
  if (!wrap || wrapWidth <= 0 || l.segs.empty() || l.segs.back().kind != dispInlay) return;
  const view& src = parent ? *parent : *this;
  std::span<const inlay> ins = src.inlaysIn(l.start, l.start + int64_t(l.text.size()));
  const dispSeg& seg = l.segs.back();
  if (size_t(seg.inlay) >= ins.size()) return;
  const inlay& hint = ins[size_t(seg.inlay)];
  if (hint.kind != inlayTrailing || hint.ellipsis.empty()) return;

  const int64_t h = seg.disp;
  std::vector<faceRun>& runs = facesOf(l, faceScratch);
  const std::string_view before = std::string_view(l.disp).substr(0, size_t(h));
  const std::vector<int64_t> breaks = wrapBreaks(before, runs, h <= exactLineBytes);
  // The width already used on the last row, where the hint begins: the text since the last break,
  // plus the wrap indent if there is a break.
  const double x = (breaks.empty() ? 0.0 : double(wrapIndent(l.disp))) +
                   runsWidth(l.disp, runs, breaks.empty() ? 0 : breaks.back(), h);
  const std::string_view shown = std::string_view(l.disp).substr(size_t(h));
  if (x + widths.width(shown) <= wrapWidth) return;
  kit::LayoutPtr e = shaped.get(hint.ellipsis);
  const double ew = e ? e->width() : 0;
  // Not even the ellipsis fits, so the hint is removed with its segment.
  if (ew > wrapWidth - x) {
    l.disp.resize(size_t(h));
    l.segs.pop_back();
    return;
  }
  int64_t keep = 0;  // the longest prefix that leaves room for the ellipsis
  for (int64_t i = 0; i < int64_t(shown.size());) {
    const int64_t next = i + utf8::DecodeRune(shown, size_t(i)).size;
    // With a wrap width of 300, x 200 and an ellipsis of 10, the prefix may be up to 90 wide. The
    // full text was already found too wide, so its last character is never kept.
    if (next >= int64_t(shown.size()) || x + widths.width(shown.substr(0, size_t(next))) + ew > wrapWidth)
      break;
    keep = next;
    i = next;
  }
  std::string cut = l.disp.substr(0, size_t(h + keep));
  cut += hint.ellipsis;
  l.disp = std::move(cut);
}

void view::layoutRows(lineLayout& l) {
  l.rows.clear();
  l.width = 0;
  const bool shortLine = int64_t(l.disp.size()) <= exactLineBytes;
  const std::vector<int64_t> breaks = wrapBreaks(l.disp, l.faces, shortLine);
  const double indent = breaks.empty() ? 0 : wrapIndent(l.disp);
  for (size_t i = 0; i <= breaks.size(); ++i) {
    rowLayout r;
    // Breaks at 40 and 80 in 100 bytes give the rows [0, 40), [40, 80) and [80, 100).
    r.from = i == 0 ? 0 : breaks[i - 1];
    r.to = i < breaks.size() ? breaks[i] : int64_t(l.disp.size());
    r.indent = i == 0 ? 0 : indent;
    shapeRow(l, r, !breaks.empty(), shortLine);
    l.width = std::max(l.width, r.indent + r.width);
    l.rows.push_back(std::move(r));
  }
  if (wrap) heights.wraps.set(l.line, int(l.rows.size()));
}

void view::shapeRow(lineLayout& l, rowLayout& r, bool wrapped, bool shortLine) {
  const std::string_view d = l.disp;
  r.pieces.clear();
  if (r.to - r.from <= pieceBytes) {
    rowPiece p;
    p.from = r.from;
    p.to = r.to;
    const std::string_view text = d.substr(size_t(r.from), size_t(r.to - r.from));
    p.ascii = utf8::IsASCII(text);
    // A summed row has a width but no layout yet; piece() shapes it when asked.
    if (wrapped && (!shortLine || summed(d, l.faces, r.from, r.to))) {
      // plain ASCII in a monospaced face: the sum is one multiplication
      const bool mono = p.ascii && l.faces.empty() && widths.mono > 0;
      p.width = mono ? double(widths.mono * float(r.to - r.from)) : runsWidth(d, l.faces, r.from, r.to);
    } else {
      const std::string spans = spansIn(d, l.faces, r.from, r.to);
      p.l = shaped.getSpans(text, spans, spanScratch, style);
      p.width = p.l ? p.l->width() : 0;
    }
    r.width = p.width;
    r.pieces.push_back(std::move(p));
    return;
  }
  double x = 0;
  for (int64_t a = r.from; a < r.to;) {
    // A cut can lie a little past pieceBytes but never before it, so the loop always moves on.
    const int64_t b = a + pieceBytes >= r.to ? r.to : cutAt(d, a + pieceBytes, r.to);
    rowPiece p;
    p.from = a;
    p.to = b;
    p.x = x;
    if (summed(d, l.faces, a, b)) {
      p.ascii = true;  // summing asks for ASCII
      // in a monospaced face with no faces of its own the sum is one multiplication
      p.width = l.faces.empty() ? double(widths.mono * float(b - a)) : runsWidth(d, l.faces, a, b);
    } else {
      p.ascii = utf8::IsASCII(d.substr(size_t(a), size_t(b - a)));
      // summed widths would move every later piece (clusters shaped as one glyph, kerning)
      kit::LayoutPtr shapedPiece = piece(l, p);
      p.width = shapedPiece ? shapedPiece->width() : runsWidth(d, l.faces, a, b);
    }
    x += p.width;
    r.pieces.push_back(std::move(p));
    a = b;
  }
  r.width = x;
}

kit::LayoutPtr view::piece(const lineLayout& l, const rowPiece& p) const {
  // The layout must come from the view that built the line, since the style and the shaped cache
  // used are that view's.
  if (l.owner && l.owner != this) return l.owner->piece(l, p);
  // Fills the piece in place, so later calls return the same layout.
  if (!p.l) {
    const std::string spans = spansIn(l.disp, l.faces, p.from, p.to);
    p.l = shaped.getSpans(std::string_view(l.disp).substr(size_t(p.from), size_t(p.to - p.from)), spans,
                          spanScratch, style);
  }
  return p.l;
}

void view::endFrame() {
  for (auto& [key, sub] : styleViews) sub->endFrame();
  ++lines.frame;
  if (lines.m.size() > cachedLines) {
    // A line last used in frame 10 survives the ends of frames 10 and 11 and can go at the end of
    // 12, when the difference reaches 3. References from line() to it end then.
    std::erase_if(lines.m, [&](const auto& kv) { return lines.frame - kv.second.used > 2; });
  }
  shaped.endFrame();
}

}  // namespace kestrava::editor
