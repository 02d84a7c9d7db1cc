/*
 * Turns paint calls into PaintOp records that tests can inspect. Each override shifts its
 * coordinates by the running offset (dx_, dy_) and passes the record to add(), which counts and
 * stores it. Translations change only that offset and leave no record, while save and restore push
 * and pop it on stack_ and are recorded too.
 */
#include "kit/testing/recording_painter.h"

namespace kestrava::kit::testing {

using K = PaintOp::Kind;

// The count rises even with keepOps off, when ops stays empty and of() finds nothing.
void RecordingPainter::add(PaintOp op) {
  count++;
  if (keepOps) ops.push_back(std::move(op));
}

std::vector<PaintOp> RecordingPainter::of(PaintOp::Kind k) const {
  std::vector<PaintOp> out;
  for (const PaintOp& op : ops)
    if (op.kind == k) out.push_back(op);
  return out;
}

// Only the offset is saved: after a translation by (10, 5), a save and another by (3, 0), drawing
// lands at (13, 5) until the restore brings back (10, 5).
void RecordingPainter::doSave() {
  stack_.push_back({dx_, dy_});
  add({K::Save});
}

void RecordingPainter::doRestore() {
  // A restore without a matching save keeps the current offset but is still recorded.
  if (!stack_.empty()) {
    std::tie(dx_, dy_) = stack_.back();
    stack_.pop_back();
  }
  add({K::Restore});
}

void RecordingPainter::doClip(const Rect& r, float radius) {
  add({.kind = K::Clip, .rect = abs(r), .radius = radius});
}

void RecordingPainter::doFillRect(const Rect& r, Color c, float radius) {
  add({.kind = K::FillRect, .rect = abs(r), .color = c, .radius = radius});
}

void RecordingPainter::doStrokeRect(const Rect& r, Color c, float width, float radius) {
  add({.kind = K::StrokeRect, .rect = abs(r), .color = c, .width = width, .radius = radius});
}

void RecordingPainter::doLine(Point a, Point b, Color c, float width) {
  add({.kind = K::Line, .color = c, .width = width, .points = {abs(a), abs(b)}});
}

void RecordingPainter::doPolyline(std::span<const Point> pts, Color c, float width) {
  PaintOp op{.kind = K::Polyline, .color = c, .width = width};
  for (Point p : pts) op.points.push_back(abs(p));
  add(std::move(op));
}

void RecordingPainter::doFillPath(const Path& p, Color c) {
  PaintOp op{.kind = K::FillPath, .color = c};
  // Keeps one point per segment, p[0]; any further points of a segment are not in the record.
  for (auto& s : p.segments) op.points.push_back(abs(s.p[0]));
  add(std::move(op));
}

void RecordingPainter::doStrokePath(const Path& p, Color c, float width) {
  PaintOp op{.kind = K::StrokePath, .color = c, .width = width};
  for (auto& s : p.segments) op.points.push_back(abs(s.p[0]));
  add(std::move(op));
}

// Of the shadow's own settings only the colour is recorded, and the rectangle is the one passed
// in, shifted by the offset alone.
void RecordingPainter::doShadow(const Rect& r, float radius, const Shadow& s) {
  add({.kind = K::Shadow, .rect = abs(r), .color = s.color, .radius = radius});
}

void RecordingPainter::doFocusRing(const Rect& r, float radius, Color c) {
  add({.kind = K::FocusRing, .rect = abs(r), .color = c, .radius = radius});
}

void RecordingPainter::doDrawLine(const ParagraphLayout& l, int line, float x, float baseline,
                                  GlyphColor color) {
  auto glyphs = l.glyphs(line);
  // The colour can vary by text position; the record keeps that of the first glyph, or a default
  // Color for a line without glyphs.
  Color first = glyphs.empty() ? Color{} : color(glyphs[0].pos);
  add({.kind = K::DrawLine,
       .rect = {x + dx_, baseline + dy_, l.line(line).width, 0},
       .color = first,
       .line = line,
       .glyphs = int(glyphs.size())});
}

void RecordingPainter::doDrawText(std::string_view text, const TextStyle&, Point p, Color c) {
  add({.kind = K::DrawText, .rect = {p.x + dx_, p.y + dy_, 0, 0}, .color = c, .text = std::string(text)});
}

void RecordingPainter::doScrollbar(const ScrollbarRecord& s) {
  ScrollbarRecord r = s;
  // The track and the thumb are both shifted in the copy, so they stay comparable with each other
  // and with rect.
  r.track = abs(r.track);
  r.thumb = abs(r.thumb);
  add({.kind = K::Scrollbar, .rect = r.track, .scrollbar = r});
}

void RecordingPainter::doTransform(const kit::Transform& t) { add({.kind = K::Transform, .transform = t}); }

void RecordingPainter::doImage(const Image& img, const Rect& r, std::optional<Color> tint) {
  // Stores a bare pointer to the image data, which must outlive the record if a test reads through
  // it.
  add({.kind = K::Image, .rect = abs(r), .color = tint.value_or(Color{}), .image = img.data()});
}

}  // namespace kestrava::kit::testing
