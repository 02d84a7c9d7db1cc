#pragma once
// The painter handed to draw callbacks. Backends derive from it and implement the
// protected do* operations; the public calls drop invisible colours (alpha 0) and keep
// the kit-managed state (visible area, scale, frame time, repaint requests).
// Coordinates are device-independent pixels in the current translation; the backend
// applies the device scale.
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/fn_ref.h"
#include "kit/color.h"
#include "kit/geometry.h"
#include "kit/image.h"
#include "kit/paragraph.h"
#include "kit/text_style.h"
#include "kit/theme.h"
#include "kit/transform.h"

namespace kestrava::kit {

struct Shadow {
  float dx = 0, dy = 0, blur = 0, spread = 0;
  Color color;
  friend bool operator==(const Shadow&, const Shadow&) = default;
};

// A vector path of straight and curved segments.
struct Path {
  enum class Op : unsigned char { Move, Line, Quad, Cubic, Close };
  struct Segment {
    Op op;
    Point p[3];
  };
  std::vector<Segment> segments;

  Path& moveTo(Point p) {
    segments.push_back({Op::Move, {p}});
    return *this;
  }
  Path& lineTo(Point p) {
    segments.push_back({Op::Line, {p}});
    return *this;
  }
  Path& quadTo(Point c, Point p) {
    segments.push_back({Op::Quad, {c, p}});
    return *this;
  }
  Path& cubicTo(Point c1, Point c2, Point p) {
    segments.push_back({Op::Cubic, {c1, c2, p}});
    return *this;
  }
  Path& close() {
    segments.push_back({Op::Close, {}});
    return *this;
  }
};

// One scrollbar as a scroll container paints it.
struct ScrollbarRecord {
  Axis axis = Axis::Vertical;
  Rect track;  // the strip the thumb moves in
  Rect thumb;
  bool hovered = false;  // pointer over the track
  bool active = false;   // thumb being dragged
  ScrollbarStyle style;
};

using GlyphColor = FnRef<Color(int pos)>;

class RepaintSink;  // the window behind a painter (window.h)

class Painter {
 public:
  virtual ~Painter() = default;

  // Drawing state: save/restore pair up; clipRect intersects with the current clip.
  void save() { doSave(); }
  void restore() { doRestore(); }
  void translate(float dx, float dy) { doTranslate(dx, dy); }
  void transform(const Transform& t) { doTransform(t); }  // applied before the current one
  void clipRect(const Rect& r, float radius = 0) { doClip(r, radius); }

  void fillRect(const Rect& r, Color c, float radius = 0) {
    if (c.visible()) doFillRect(r, c, radius);
  }
  void strokeRect(const Rect& r, Color c, float width, float radius = 0) {
    if (c.visible() && width > 0) doStrokeRect(r, c, width, radius);
  }
  void line(Point a, Point b, Color c, float width = 1) {
    if (c.visible()) doLine(a, b, c, width);
  }
  void polyline(std::span<const Point> pts, Color c, float width = 1) {
    if (c.visible() && pts.size() > 1) doPolyline(pts, c, width);
  }
  void fillPath(const Path& p, Color c) {
    if (c.visible()) doFillPath(p, c);
  }
  void strokePath(const Path& p, Color c, float width = 1) {
    if (c.visible()) doStrokePath(p, c, width);
  }
  void shadow(const Rect& r, float radius, const Shadow& s) {
    if (s.color.visible()) doShadow(r, radius, s);
  }
  void focusRing(const Rect& r, float radius, Color c) {
    if (c.visible()) doFocusRing(r, radius, c);
  }
  // One line of a layout at x with its baseline at y; each glyph's colour by its position.
  void drawLine(const ParagraphLayout& l, int line, float x, float baseline, GlyphColor color) {
    doDrawLine(l, line, x, baseline, color);
  }
  void drawLine(const ParagraphLayout& l, int line, float x, float baseline, Color c);
  // Shapes and draws a one-line text with its baseline origin at p.
  void drawText(std::string_view text, const TextStyle& style, Point p, Color c) {
    if (c.visible()) doDrawText(text, style, p, c);
  }
  void scrollbar(const ScrollbarRecord& s) { doScrollbar(s); }
  // The track alone and the thumb alone, for painting marks between the two.
  void scrollbarTrack(ScrollbarRecord s) {
    s.thumb = {};
    doScrollbar(s);
  }
  void scrollbarThumb(ScrollbarRecord s) {
    s.style.track = {};
    doScrollbar(s);
  }
  // The picture stretched over r; with a tint, its alpha painted in the tint's colour.
  void image(const Image& img, const Rect& r, std::optional<Color> tint = std::nullopt) {
    if (!img.empty() && !r.empty() && (!tint || tint->visible())) doImage(img, r, tint);
  }

  // The part of the element being painted that can be seen, in its coordinates.
  Rect visibleRect() const { return visible_; }
  float scale() const { return scale_; }
  TimePoint frameTime() const { return time_; }
  // Paint again as soon as possible (animation), without a new view pass.
  void requestFrame();
  // Paint again after d (caret blink), without a new view pass.
  void requestRepaintAfter(Duration d);

  // Set by the window before each draw callback.
  void setContext(RepaintSink* sink, Rect visible, float scale, TimePoint time) {
    sink_ = sink, visible_ = visible, scale_ = scale, time_ = time;
  }
  void setVisibleRect(Rect r) { visible_ = r; }

 protected:
  virtual void doSave() = 0;
  virtual void doRestore() = 0;
  virtual void doTranslate(float dx, float dy) = 0;
  virtual void doClip(const Rect& r, float radius) = 0;
  virtual void doFillRect(const Rect& r, Color c, float radius) = 0;
  virtual void doStrokeRect(const Rect& r, Color c, float width, float radius) = 0;
  virtual void doLine(Point a, Point b, Color c, float width) = 0;
  virtual void doPolyline(std::span<const Point> pts, Color c, float width) = 0;
  virtual void doFillPath(const Path& p, Color c) = 0;
  virtual void doStrokePath(const Path& p, Color c, float width) = 0;
  virtual void doShadow(const Rect& r, float radius, const Shadow& s) = 0;
  virtual void doFocusRing(const Rect& r, float radius, Color c) = 0;
  virtual void doDrawLine(const ParagraphLayout& l, int line, float x, float baseline, GlyphColor color) = 0;
  virtual void doDrawText(std::string_view text, const TextStyle& style, Point p, Color c) = 0;
  virtual void doScrollbar(const ScrollbarRecord& s) = 0;
  virtual void doTransform(const Transform& t) = 0;
  virtual void doImage(const Image& img, const Rect& r, std::optional<Color> tint) = 0;

 private:
  RepaintSink* sink_ = nullptr;
  Rect visible_;
  float scale_ = 1;
  TimePoint time_{};
};

}  // namespace kestrava::kit
