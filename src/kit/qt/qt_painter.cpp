/*
 * Turns the kit's drawing calls into QPainter calls. Colours, rectangles, points and paths pass
 * through small converters, while images and shadows are handed to DrawImage and DrawShadow. Text
 * takes the longest way: doDrawText shapes a string and draws it line by line, and doDrawLine
 * finds the Qt layout behind a paragraph and draws its glyphs in runs of one colour, placed by the
 * kit's own advances. The QPainter is shared by all calls, so methods that set a pen or brush save
 * and restore its state.
 */
#include "kit/qt/qt_painter.h"

#include <algorithm>
#include <cmath>

#include <QGlyphRun>
#include <QPainterPath>
#include <QPolygonF>
#include <QTextLayout>

#include "kit/qt/images.h"
#include "kit/qt/qt_shaper.h"
#include "kit/qt/shadow.h"

namespace kestrava::kit::qt {
namespace {

QColor qcolor(Color c) { return QColor(c.r, c.g, c.b, c.a); }
QRectF qrect(const Rect& r) { return QRectF(r.x, r.y, r.w, r.h); }
QPointF qpoint(Point p) { return QPointF(p.x, p.y); }

QPen pen(Color c, float width, Qt::PenCapStyle cap, Qt::PenJoinStyle join) {
  QPen p(qcolor(c), qreal(width));
  p.setCapStyle(cap);
  p.setJoinStyle(join);
  return p;
}

QPainterPath qpath(const Path& path) {
  QPainterPath q;
  // Nested subpaths that run the same way fill as one shape; QPainterPath's default odd-even rule
  // would leave a hole where they overlap.
  q.setFillRule(Qt::WindingFill);
  for (const Path::Segment& s : path.segments) {
    switch (s.op) {
      case Path::Op::Move: q.moveTo(qpoint(s.p[0])); break;
      case Path::Op::Line: q.lineTo(qpoint(s.p[0])); break;
      case Path::Op::Quad: q.quadTo(qpoint(s.p[0]), qpoint(s.p[1])); break;
      case Path::Op::Cubic: q.cubicTo(qpoint(s.p[0]), qpoint(s.p[1]), qpoint(s.p[2])); break;
      case Path::Op::Close: q.closeSubpath(); break;
    }
  }
  return q;
}

QPainterPath roundedRect(const QRectF& r, qreal radius) {
  QPainterPath q;
  // The radius stops at half the shorter side: a 40 x 20 rectangle asked for 30 gets 10, which
  // makes its short ends half circles.
  const qreal rad = std::clamp(radius, 0.0, std::min(r.width(), r.height()) / 2);
  if (rad > 0)
    q.addRoundedRect(r, rad, rad);
  else
    q.addRect(r);
  return q;
}

// Draws Qt's glyphs of the UTF-16 range [from, to) of line ql, shifted by dx.
void drawRange(QPainter& p, const QTextLine& ql, int from, int to, QPointF origin) {
  if (to <= from) return;
  for (const QGlyphRun& run : ql.glyphRuns(from, to - from)) p.drawGlyphRun(origin, run);
}

}  // namespace

QtPainter::QtPainter(QPainter& p, Shaper& text) : p_(p), text_(text) {
  p_.setRenderHint(QPainter::Antialiasing, true);
  p_.setRenderHint(QPainter::TextAntialiasing, true);
}

void QtPainter::doSave() { p_.save(); }
void QtPainter::doRestore() { p_.restore(); }
void QtPainter::doTranslate(float dx, float dy) { p_.translate(qreal(dx), qreal(dy)); }
void QtPainter::doTransform(const Transform& t) {
  // The true combines t with the current transform; without it, t would replace the translations
  // and the scale already in force.
  p_.setTransform(QTransform(t.a, t.b, t.c, t.d, t.tx, t.ty), true);
}
void QtPainter::doImage(const Image& img, const Rect& r, std::optional<Color> tint) {
  DrawImage(p_, img, r, tint);
}

void QtPainter::doClip(const Rect& r, float radius) {
  // Intersecting can only narrow the clip, so a wider one comes back only by restoring a state
  // saved before.
  if (radius > 0)
    p_.setClipPath(roundedRect(qrect(r), radius), Qt::IntersectClip);
  else
    p_.setClipRect(qrect(r), Qt::IntersectClip);
}

void QtPainter::doFillRect(const Rect& r, Color c, float radius) {
  if (r.empty()) return;
  if (radius > 0)
    p_.fillPath(roundedRect(qrect(r), radius), qcolor(c));
  else
    p_.fillRect(qrect(r), qcolor(c));
}

void QtPainter::doStrokeRect(const Rect& r, Color c, float width, float radius) {
  // Centred on the outline, as QPainter strokes; the kit insets borders itself.
  p_.save();
  p_.setPen(pen(c, width, Qt::SquareCap, Qt::MiterJoin));
  p_.setBrush(Qt::NoBrush);
  p_.drawPath(roundedRect(qrect(r), radius));
  p_.restore();
}

void QtPainter::doLine(Point a, Point b, Color c, float width) {
  p_.save();
  p_.setPen(pen(c, width, Qt::FlatCap, Qt::MiterJoin));
  p_.drawLine(qpoint(a), qpoint(b));
  p_.restore();
}

void QtPainter::doPolyline(std::span<const Point> pts, Color c, float width) {
  QPolygonF poly;
  poly.reserve(qsizetype(pts.size()));
  for (Point q : pts) poly.push_back(qpoint(q));
  p_.save();
  p_.setPen(pen(c, width, Qt::RoundCap, Qt::RoundJoin));
  p_.setBrush(Qt::NoBrush);
  p_.drawPolyline(poly);
  p_.restore();
}

void QtPainter::doFillPath(const Path& path, Color c) { p_.fillPath(qpath(path), qcolor(c)); }

void QtPainter::doStrokePath(const Path& path, Color c, float width) {
  p_.strokePath(qpath(path), pen(c, width, Qt::RoundCap, Qt::RoundJoin));
}

void QtPainter::doShadow(const Rect& r, float radius, const Shadow& s) { DrawShadow(p_, r, radius, s); }

// Two pixels centred on the rectangle the kit gives (the element grown by the ring's offset).
void QtPainter::doFocusRing(const Rect& r, float radius, Color c) { doStrokeRect(r, c, 2, radius); }

void QtPainter::doDrawLine(const ParagraphLayout& l, int line, float x, float baseline, GlyphColor color) {
  const NativeLayout* n = NativeOf(l);
  // Draws nothing for a layout without a Qt layout behind it, or for a line that either of the two
  // does not have.
  if (!n || line < 0 || line >= l.lineCount() || line >= n->layout.lineCount()) return;
  const QTextLine ql = n->layout.lineAt(line);
  const ParagraphLine& pl = l.line(line);
  // Qt's glyphs carry their place in the whole layout, so dy moves the line's own baseline to the
  // one asked for: a line at y 20 with ascent 15, wanted at 100, gets 65.
  const qreal dy = qreal(baseline) - (ql.y() + ql.ascent());
  // Runs of one colour, cut at inline objects (they are the caller's to draw).
  size_t i = 0;
  // The x of the current run by the kit's advances, counted from the start of the line.
  float gx = 0;
  const auto& gs = pl.glyphs;
  p_.save();
  while (i < gs.size()) {
    const Color c = color(gs[i].pos);
    const int from = n->text.toUtf16(gs[i].pos);
    // The gap between the kit's x and Qt's for the same character. Qt gives an inline object no
    // width, so after a 20 wide letter and an 80 wide object gx is 100, Qt says 20 and the shift
    // is 80.
    const qreal shift = qreal(gx) - ql.cursorToX(from);
    size_t j = i;
    float runWidth = 0;
    bool object = false;
    while (j < gs.size()) {
      const bool isObject = n->isObject(gs[j].pos);
      // The j > i lets the first glyph in whatever it is, so the outer loop moves on each time,
      // and an object met first becomes a run of its own.
      if (j > i && (isObject || color(gs[j].pos) != c)) break;
      runWidth += gs[j].advance;
      j++;
      if (isObject) {
        object = true;
        break;
      }
    }
    if (!object && c.visible()) {
      // A run ends where the next glyph starts; the last one has no next glyph and ends with the
      // line. Positions are code points and Qt wants UTF-16 units.
      const int to = j < gs.size() ? n->text.toUtf16(gs[j].pos) : n->text.toUtf16(pl.end);
      p_.setPen(qcolor(c));
      drawRange(p_, ql, from, to, QPointF(qreal(x) + shift, dy));
    }
    // Objects and invisible runs take up their width too, though nothing was drawn for them.
    gx += runWidth;
    i = j;
  }
  p_.restore();
}

void QtPainter::doDrawText(std::string_view text, const TextStyle& style, Point p, Color c) {
  const LayoutPtr l = text_.shape(text, style);
  // p.y is the baseline of the first line; each further line goes one line height lower.
  for (int i = 0; i < l->lineCount(); i++) drawLine(*l, i, p.x, p.y + l->lineHeight() * float(i), c);
}

void QtPainter::doScrollbar(const ScrollbarRecord& s) {
  const ScrollbarStyle& st = s.style;
  if (st.track.visible()) doFillRect(s.track, st.track, 0);
  // Being active wins over being hovered when both are set.
  const Color thumb = s.active ? st.thumbActive : s.hovered ? st.thumbHovered : st.thumb;
  if (!thumb.visible() || s.thumb.empty()) return;
  // The thumb is thumbWidth thick, centred across the track strip.
  Rect t = s.thumb;
  if (s.axis == Axis::Vertical) {
    // A thumbWidth of 6 in a thumb 10 wide leaves 2 on each side. Zero or less takes the full
    // width, and a larger value is cut to it.
    const float w = std::min(st.thumbWidth > 0 ? st.thumbWidth : t.w, t.w);
    t = {t.x + (t.w - w) / 2, t.y, w, t.h};
  } else {
    const float h = std::min(st.thumbWidth > 0 ? st.thumbWidth : t.h, t.h);
    t = {t.x, t.y + (t.h - h) / 2, t.w, h};
  }
  doFillRect(t, thumb, st.radius);
}

}  // namespace kestrava::kit::qt
