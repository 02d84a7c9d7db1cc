/*
 * Paints the visible text lines of an editor for one frame. paintLines walks the line range given
 * by the frame marks, jumps over collapsed runs and gives each line that is left to a linePainter.
 * Its paint() works out a row's position and the part of it near the visible area, then runs the
 * layers, and since later layers cover earlier ones, the order of those calls is part of the
 * result. Layers start from byte offsets, turn them into display offsets and get their rectangles
 * through one scratch vector in the frame marks, which the next request overwrites.
 */
#include "editor/element/line_paint.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "base/utf8.h"
#include "editor/core/folding.h"
#include "editor/document/graphemes.h"
#include "editor/document/words.h"

namespace kestrava::editor {

namespace {

constexpr float brokenLineBox = 0.6f;  // character widths of a selected line break

struct linkPaint {
  // An empty range, as by default, means that the line has no link to paint.
  int64_t from = 0, to = 0;  // display offsets
  kit::Color color;
};

// ---- one line ----

struct linePainter {
  Editor& e;
  kit::Painter& p;
  frameMarks& m;
  kit::Rect r;
  const lineLayout& l;
  int line;
  // le is the end of the text without its line break, so a range that also takes the break ends
  // beyond le.
  int64_t ls, le;   // the line's bytes
  double textLeft;  // x of display column 0: far left on a long line, so kept in double
  float cw;
  // the row being painted
  int row = 0;
  float rowTop = 0;
  int64_t shownFrom = 0, shownTo = 0;  // the row's display range near the visible area

  float rh() const { return l.rowHeight; }
  const rowLayout& cur() const { return l.rows[size_t(row)]; }
  int64_t len() const { return le - ls; }
  // rel counts bytes from the line's start. Where a hint is shown at rel there are two display
  // offsets: after = false gives the one in front of the hint.
  int64_t disp(int64_t rel, bool after = true) const { return l.toDisp(rel, after); }

  // Only what lies near the visible area: a row of megabytes shapes no more than that.
  std::vector<rowRect>& rects(int64_t from, int64_t to) {
    // The returned reference is the shared scratch vector, so a caller has to be done with it
    // before it asks for other rectangles.
    m.rects.clear();
    e.view.rangeRects(l, row, std::max(from, shownFrom), std::min(to, shownTo), m.rects);
    m.rects = mergeRects(std::move(m.rects));
    return m.rects;
  }

  void fillRange(int64_t from, int64_t to, float radius, kit::Color c) {
    if (from >= to || !c.visible()) return;
    // The sum is made in double and only then turned into a float: with textLeft near -24,000,000,
    // a float could move only in steps of 2 pixels.
    for (const rowRect& x : rects(from, to))
      p.fillRect({float(textLeft + x.x), rowTop, float(x.w), rh()}, c, radius);
  }

  void ruleRange(int64_t from, int64_t to, kit::Color c) {
    if (from >= to) return;
    for (const rowRect& x : rects(from, to))
      p.fillRect({float(textLeft + x.x), rowTop + rh() - 2, float(x.w), 1}, c);
  }

  // The part of the byte range [a, b) on this line, as display offsets.
  void fillBytes(int64_t a, int64_t b, float radius, kit::Color c) {
    // On a line of bytes 10 to 15, the range [5, 12) becomes 0 to 2. The range must touch the
    // line, because a is not capped at the line's end and b is not raised to its start.
    fillRange(disp(std::max<int64_t>(a - ls, 0)), disp(std::min(len(), b - ls)), radius, c);
  }

  // The selections whose range reaches the line: sorted and apart, so their ends rise too.
  std::span<const sel> selsNear() const {
    // Both searches keep ranges that merely touch the line, with an end at ls or a start at le.
    // Otherwise a caret at the very start or end of the line would be lost.
    auto lo = std::lower_bound(e.sels.begin(), e.sels.end(), ls,
                               [](const sel& s, int64_t x) { return s.end() < x; });
    auto hi = std::upper_bound(lo, e.sels.end(), le, [](int64_t x, const sel& s) { return x < s.start(); });
    return {lo, hi};
  }

  void backgrounds(const lineLook& look, bool active, bool touched) {
    const kit::Rect full{float(r.x + e.gutterW), rowTop, float(r.w - e.gutterW), rh()};
    if (look.bg.visible()) p.fillRect(full, look.bg);
    for (const LineBackground& b : e.o.backgrounds) {
      if (b.First <= line && line <= b.Last && b.Color.visible()) p.fillRect(full, b.Color);
    }
    if (active && !touched) p.fillRect(full, e.theme.ActiveLine);
    // A second pass, after the fills and the active line, so that an overlapping background does
    // not cover a border. On a wrapped line the top border belongs to the first row and the bottom
    // border to the last.
    for (const LineBackground& b : e.o.backgrounds) {
      if (!b.Border.visible()) continue;
      if (line == b.First && row == 0) p.fillRect({full.x, rowTop, full.w, 1}, b.Border);
      if (line == b.Last && row + 1 == int(l.rows.size())) p.fillRect({full.x, rowTop + rh() - 1, full.w, 1}, b.Border);
    }
  }

  // Whether a caret at display offset d is near the visible area.
  bool shown(int64_t d) const { return d >= shownFrom && (d < shownTo || shownTo == cur().to); }

  // Moves an offset inside a UTF-8 sequence back to its first byte, so that a range never begins
  // or ends within a character. For "中", three bytes long, offsets 1 and 2 both become 0. The
  // line's end is left as it is.
  int64_t seqStart(int64_t rel) const {
    while (rel > 0 && rel < len() && (static_cast<unsigned char>(l.text[size_t(rel)]) & 0xC0) == 0x80) --rel;
    return rel;
  }

  void textBackgrounds() {
    for (const TextBackground& b : m.textBgs) {
      if (b.Start > le || b.End <= ls) continue;
      const int64_t from = seqStart(std::max<int64_t>(b.Start - ls, 0)),
                    to = seqStart(std::min(len(), b.End - ls));
      fillRange(disp(from), disp(to), 0, b.Color);
    }
  }

  void words(const lineLook& look) {
    if (!e.o.decor) return;
    const kit::Color c = look.bar.visible() ? look.bar.withAlpha(0.22) : e.theme.Occurrence;
    // These ranges count from the line's start, unlike the document offsets of matches and
    // selections, so ls is not subtracted.
    for (const diffRange& w : e.o.decor->words(line)) fillRange(disp(w.start), disp(w.end), 3, c);
  }

  void matches() {
    // The search goes by the ends, so the matches must be sorted with their ends rising too. It
    // finds the first match that reaches this line, and the loop stops at the first one that
    // starts after it.
    auto it = std::lower_bound(m.matches.begin(), m.matches.end(), ls,
                               [](const diffRange& d, int64_t x) { return d.end < x; });
    for (; it != m.matches.end() && it->start <= le; ++it) {
      const bool current = m.current && *m.current == *it;
      fillBytes(it->start, it->end, 2, current ? e.theme.CurrentMatch : e.theme.Match);
    }
  }

  void occurrences() {
    const std::string& o = m.occurrence;
    if (o.empty()) return;
    // The first character decides: a text that starts like a word is marked only where it stands
    // as a whole word, so "ab" is not marked in "cab", while "(" is marked everywhere. Hits do not
    // overlap, as the search goes on behind the last one.
    const bool wordLike = isWordRune(utf8::DecodeRune(o, 0).rune);
    for (size_t at = l.text.find(o); at != std::string::npos; at = l.text.find(o, at + o.size())) {
      const int64_t a = int64_t(at), b = a + int64_t(o.size());
      if (!wordLike || isWholeWord(l.text, a, b, "")) fillRange(disp(a), disp(b), 2, e.theme.Occurrence);
    }
  }

  void selections() {
    const kit::Color c = e.focused ? e.theme.Selection : e.theme.InactiveSelection;
    const bool lastRow = row + 1 == int(l.rows.size());
    for (const sel& s : selsNear()) {
      if (s.empty()) continue;
      fillBytes(s.start(), s.end(), 0, c);
      // The selection goes on past the text, so it includes the line break, which has no glyph.
      // The box stands for it, and makes a selected empty line visible.
      if (s.end() > le && lastRow) {
        p.fillRect({float(textLeft + cur().indent + cur().width), rowTop, brokenLineBox * cw, rh()}, c);
      }
    }
  }

  void bracketBoxes() {
    if (!m.brackets) return;
    for (const syntax::Range& b : {m.open, m.close}) {
      if (b.Start < ls || b.Start >= le) continue;
      // The end before a hint at that offset: the box holds the bracket, not the hint.
      for (const rowRect& x : rects(disp(b.Start - ls), disp(std::min(b.End, le) - ls, false))) {
        p.strokeRect({float(textLeft + x.x), rowTop + 1, float(x.w), rh() - 2}, e.theme.MatchingBracket, 1,
                     2);
      }
    }
  }

  void guides() {
    const float h = float(l.rows.size()) * rh();
    const int tab = e.view.tabSize, indent = lineIndent(e, m, line);
    const bool inGuide = m.guide.level >= 0 && m.guide.first <= line && line <= m.guide.last;
    // A guide stands at each tab stop left of the indent: with a tab of 4 and an indent of 8, at
    // columns 0 and 4 but not at 8. The tab size must be above 0, or the loop would not end.
    for (int i = 0; tab * i < indent; ++i) {
      const kit::Color c = inGuide && i == m.guide.level ? e.theme.ActiveIndentGuide : e.theme.IndentGuide;
      p.fillRect({float(std::round(tab * i * double(cw) + textLeft)), rowTop, 1, h}, c);
    }
    for (int col : e.o.wrapGuides)
      p.fillRect({float(std::round(col * double(cw) + textLeft)), rowTop, 1, h}, e.theme.WrapGuide);
  }

  // Whether the byte is shown as something else. Such a blank has no place of its own in the row,
  // so whitespace() passes over it.
  bool inReplacement(int64_t rel) const {
    for (const dispSeg& s : l.segs) {
      if (s.kind == dispReplacement && rel >= s.from && rel < s.to) return true;
    }
    return false;
  }

  void whitespace() {
    const uint8_t mode = e.o.whitespace;
    if (mode == WhitespaceNone) return;
    int64_t a = l.fromDisp(cur().from), b = l.fromDisp(cur().to);
    if (mode == WhitespaceSelection) {
      bool any = false;
      // Leaves early unless some non-empty selection overlaps the bytes of this row.
      for (const sel& s : selsNear()) any = any || (!s.empty() && s.start() < ls + b && s.end() > ls + a);
      if (!any) return;
    }
    const std::string& t = l.text;
    auto blank = [&](int64_t i) {
      return i >= 0 && i < len() && (t[size_t(i)] == ' ' || t[size_t(i)] == '\t');
    };
    if (mode == WhitespaceTrailing) {
      // Moves the start to the blanks that end the line: for "a b  c  " that is byte 6. A line of
      // nothing but blanks is marked from its start.
      int64_t end = len();
      while (end > 0 && blank(end - 1)) --end;
      a = std::max(a, end);
    }
    // Keeps the loop short on a very long line. One byte is added on either side, and the shown()
    // test in the loop makes the exact decision.
    a = std::max<int64_t>(a, l.fromDisp(shownFrom) - 1);
    b = std::min(b, l.fromDisp(shownTo) + 1);
    const std::span<const sel> near = selsNear();
    const float mid = rowTop + 0.5f * rh();
    for (int64_t i = a; i < b; ++i) {
      if (!blank(i) || inReplacement(i)) continue;
      bool marked = false;
      if (mode == WhitespaceAll || mode == WhitespaceTrailing) {
        marked = true;
      } else if (mode == WhitespaceSelection) {
        for (const sel& s : near) marked = marked || (s.start() <= ls + i && ls + i < s.end());
      } else if (mode == WhitespaceBoundary) {
        // Leaves out just the single space between two non-blanks. In "a b  c " the space at 1 is
        // skipped, those at 3, 4 and 6 are marked. A tab is always marked.
        marked = !(t[size_t(i)] == ' ' && i > 0 && i + 1 < len() && !blank(i - 1) && !blank(i + 1));
      }
      if (!marked) continue;
      const int64_t col = disp(i), next = disp(i + 1);
      if (col < cur().from || col >= cur().to || !shown(col)) continue;
      const float x0 = float(textLeft + e.view.xOf(l, row, col)),
                  x1 = float(textLeft + e.view.xOf(l, row, next));
      if (t[size_t(i)] == ' ') {
        p.fillRect({(x0 + x1) * 0.5f - 1, mid - 1, 2, 2}, e.theme.Whitespace, 1);
        continue;
      }
      if (auto arrow = tabArrow(x0, x1, mid, cw)) p.strokePath(*arrow, e.theme.Whitespace, 1);
    }
  }

  void composition() {
    if (!e.markedActive) return;
    for (const markRange& k : e.marked) {
      if (k.end < ls || k.start > le) continue;
      ruleRange(disp(std::max<int64_t>(k.start - ls, 0)), disp(std::min(len(), k.end - ls)), e.theme.Text);
    }
  }

  void diagnostics() {
    const bool lastRow = row + 1 == int(l.rows.size());
    for (const Diagnostic* d : m.diags) {
      if (d->End < ls || d->Start > le) continue;
      const int64_t from = std::max<int64_t>(d->Start - ls, 0);
      // A diagnostic covers at least one byte: 2 to 2 in "abcd" becomes 2 to 3. After the cut to
      // the line's length the range can still be empty, but the outer max keeps it from running
      // backwards.
      const int64_t to = std::max(std::min(len(), std::max(d->End, d->Start + 1) - ls), from);
      std::vector<rowRect>& rs = rects(disp(from), disp(to));
      // An empty range (an empty line, or only the line break) gets one character at its place.
      if (from == to && (len() == 0 || (from == len() && lastRow && shown(disp(len()))))) {
        const double x = len() == 0 ? cur().indent : e.view.xOf(l, row, disp(len()));
        // Added to the scratch vector itself, so the loop below draws it like the others.
        rs.push_back({x, 0, cw, rh()});
      }
      const kit::Color c = e.theme.SeverityColor(d->Severity);
      for (const rowRect& x : rs) squiggle(p, float(textLeft + x.x), rowTop + rh() - 2.5f, float(x.w), c);
    }
  }

  void foldBox() {
    // Placed 4 pixels behind the text. With characters 8 wide in a row 20 high, the box is 32 by
    // 14.
    const kit::Rect box{float(textLeft + cur().indent + cur().width) + 4, rowTop + 3, 3 * cw + 8, rh() - 6};
    p.fillRect(box, e.theme.Occurrence, 4);
    const kit::LayoutPtr g = e.view.shaped.get("⋯");
    paintShaped(e, p, *g, box.x + (box.w - g->width()) / 2, rowTop, e.theme.LineNumber);
  }

  // The width of what the caret stands on: the next grapheme, or the whole replacement that starts
  // there. At the line's end, or when the next position is not further right on this row, it is
  // one character width.
  float caretWidth(int64_t head, float x) const {
    int64_t next = std::min(graphemeRight(e.view.text, head), le);
    for (const dispSeg& s : l.segs) {
      if (s.kind == dispReplacement && ls + s.from == head) next = ls + s.to;
    }
    if (head < next) {
      const int64_t col = disp(next - ls);
      if (col <= cur().to) {
        const float w = float(textLeft + e.view.xOf(l, row, col)) - x;
        if (w > 0) return w;
      }
    }
    return cw;
  }

  // Where a line wraps, one offset is both the end of a row and the start of the next. A selection
  // extended forwards puts its caret at the end of the earlier row, next to the selected text;
  // otherwise the row that rowOf gives is kept.
  int caretRow(const sel& s) const {
    const int64_t d = disp(s.head - ls);
    int k = l.rowOf(d);
    if (s.anchor < s.head) {
      for (int i = 0; i < k; ++i) {
        if (l.rows[size_t(i)].to == d) return i;
      }
    }
    return k;
  }

  void carets() {
    if (!m.caretOn) return;
    const kit::Color c = e.theme.Cursor;
    for (const sel& s : selsNear()) {
      if (s.head < ls || s.head > le || caretRow(s) != row) continue;
      const int64_t d = disp(s.head - ls);
      if (!shown(d)) continue;
      const float x = float(textLeft + e.view.xOf(l, row, d));
      switch (e.o.cursorShape) {
        case CursorBlock:
          if (e.focused) {
            // Carets come after the text, so the block is translucent to keep the character under
            // it readable.
            p.fillRect({x, rowTop, caretWidth(s.head, x), rh()}, c.withAlpha(0.4));
          } else {
            p.strokeRect({x, rowTop, caretWidth(s.head, x), rh()}, c, 1);
          }
          break;
        case CursorUnderline: p.fillRect({x, rowTop + rh() - 2, caretWidth(s.head, x), 2}, c); break;
        default: p.fillRect({x - 1, rowTop, 2, rh()}, c);
      }
    }
  }

  void paint() {
    const lineLook look = e.o.decor ? e.o.decor->lineStyle(line) : lineLook{};
    const bool active = m.caretLine(line) && e.o.activeLine && !e.o.decor;
    bool touched = false;
    for (const sel& s : selsNear()) touched = touched || !s.empty();
    e.view.colorsOf(l, m.runs);
    linkPaint link;
    // Only a link that lies wholly on this line is painted. Its end is taken in front of a hint at
    // that offset, so the hint is neither underlined nor recoloured.
    if (e.link.first < e.link.second && e.link.first >= ls && e.link.second <= le) {
      const kit::Color own = e.theme.Tokens[size_t(syntax::TokenLink)].Color;
      link = {disp(e.link.first - ls), disp(e.link.second - ls, false), own.visible() ? own : e.theme.Text};
    }
    auto recolour = [&](int64_t d, kit::Color c) { return d >= link.from && d < link.to ? link.color : c; };
    const double textTop = e.view.heights.geometry(line).textTop;
    const kit::Rect vis = p.visibleRect();
    const bool folded = isFolded(e, line);
    for (row = 0; row < int(l.rows.size()); ++row) {
      // The scroll offset is subtracted in double before the cast, which keeps rows exact far down
      // a long document.
      rowTop = float(r.y + (textTop - e.scrollY)) + float(row) * rh();
      if (rowTop >= vis.bottom() || rowTop + rh() <= vis.y) continue;
      // Has to come before the layers: rects() and shown() cut everything to this range.
      std::tie(shownFrom, shownTo) = shownRange(l, row, textLeft, vis);
      const bool first = row == 0, last = row + 1 == int(l.rows.size());
      backgrounds(look, active, touched);
      textBackgrounds();
      words(look);
      matches();
      occurrences();
      selections();
      bracketBoxes();
      if (first && e.o.indentGuides) guides();
      if (first && e.o.signs && !look.sign.empty() && e.o.decor && e.o.decor->isDiffSide()) {
        e.o.decor->paintSign(p, e, look.sign, float(e.textX + r.x) - 1.5f * cw, rowTop, look.number);
      }
      if (link.from < link.to) ruleRange(link.from, link.to, link.color);
      if (link.from < link.to) {
        const FnRef<kit::Color(int64_t, kit::Color)> hook = recolour;
        e.view.paintRow(p, l, row, m.runs, &hook, textLeft, rowTop);
      } else {
        e.view.paintRow(p, l, row, m.runs, nullptr, textLeft, rowTop);
      }
      whitespace();
      composition();
      diagnostics();
      if (last && folded) foldBox();
      carets();
    }
  }
};

}  // namespace

void paintShaped(Editor& e, kit::Painter& p, const kit::ParagraphLayout& l, float x, float top,
                 kit::Color c) {
  const view& v = e.view;
  // The baseline of a text centred in the line height: with a height of 20, an ascent of 12 and a
  // descent of 4, it lies 2 + 12 = 14 below top.
  p.drawLine(l, 0, x, top + (v.lineHeight - (v.ascent + v.descent)) / 2 + v.ascent, c);
}

std::optional<kit::Path> tabArrow(float x0, float x1, float mid, float cw) {
  // Leaves 2 pixels free at either end and is at most two characters long. With cw 8, a tab of 10
  // pixels gives 6, one of 100 gives 16, and one of 4 gives 0 and so no arrow.
  const float len = std::min(x1 - x0 - 4, 2 * cw);
  if (len <= 0) return std::nullopt;  // shorter would point backwards
  const float s = x0 + 2, tip = s + len;
  kit::Path arrow;
  arrow.moveTo({s, mid}).lineTo({tip, mid});
  arrow.moveTo({tip - 3, mid - 3}).lineTo({tip, mid}).lineTo({tip - 3, mid + 3});
  return arrow;
}

std::vector<kit::Point> squigglePoints(float x, float y, float width) {
  std::vector<kit::Point> pts;
  // Written as a negation so that NaN is turned away along with zero and negative widths.
  if (!(width > 0)) return pts;
  pts.push_back({x, y});
  for (int h = 0; float(h) < width; h += 2) {
    const float dy = (h / 2) % 2 == 0 ? 1.25f : -1.25f;
    // A point every 2 pixels, in turn 1.25 below and above y, with the last one cut to the full
    // width: a width of 5 from x 10 gives 12, 14 and 15.
    pts.push_back({std::min(x + float(h) + 2, x + width), y + dy});
  }
  return pts;
}

void squiggle(kit::Painter& p, float x, float y, float width, kit::Color c) {
  if (!(width > 0)) return;
  const std::vector<kit::Point> pts = squigglePoints(x, y, width);
  p.polyline(pts, c, 1);
}

void paintLines(Editor& e, kit::Painter& p, frameMarks& m, kit::Rect r) {
  view& v = e.view;
  const double textLeft = e.textX + r.x - e.scrollX;
  // There is no return here: the loop below still runs, so an empty document can show its caret
  // along with the placeholder.
  if (v.text.Len() == 0 && !e.o.placeholder.empty()) {
    const kit::LayoutPtr l = v.shaped.get(e.o.placeholder);
    paintShaped(e, p, *l, float(textLeft), float(r.y - e.scrollY), e.theme.LineNumber);
  }
  for (int line = m.first; line <= m.last; ++line) {
    if (v.heights.isHidden(line)) {
      // The span's end is the last hidden line, and the loop's own step moves on to the line after
      // it.
      line = v.heights.hiddenSpan(line).to;  // a collapsed run at once, not line by line
      continue;
    }
    const lineLayout& l = v.line(line);
    linePainter lp{e, p, m, r, l, line, l.start, l.start + int64_t(l.text.size()), textLeft, v.charWidth};
    lp.paint();
  }
}

}  // namespace kestrava::editor
