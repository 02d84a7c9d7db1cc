#pragma once
// The kit's painter over a QPainter. The QPainter's device carries the device scale
// (a widget, or an image with its device pixel ratio set), so coordinates stay in
// device-independent pixels here.
#include <QPainter>

#include "kit/painter.h"
#include "kit/shaper.h"

namespace kestrava::kit::qt {

class QtPainter final : public Painter {
 public:
  // text shapes drawText's texts; it should be a QtShaper, whose layouts can be drawn.
  QtPainter(QPainter& p, Shaper& text);

 protected:
  void doSave() override;
  void doRestore() override;
  void doTranslate(float dx, float dy) override;
  void doClip(const Rect& r, float radius) override;
  void doFillRect(const Rect& r, Color c, float radius) override;
  void doStrokeRect(const Rect& r, Color c, float width, float radius) override;
  void doLine(Point a, Point b, Color c, float width) override;
  void doPolyline(std::span<const Point> pts, Color c, float width) override;
  void doFillPath(const Path& p, Color c) override;
  void doStrokePath(const Path& p, Color c, float width) override;
  void doShadow(const Rect& r, float radius, const Shadow& s) override;
  void doFocusRing(const Rect& r, float radius, Color c) override;
  void doDrawLine(const ParagraphLayout& l, int line, float x, float baseline, GlyphColor color) override;
  void doDrawText(std::string_view text, const TextStyle& style, Point p, Color c) override;
  void doScrollbar(const ScrollbarRecord& s) override;
  void doTransform(const Transform& t) override;
  void doImage(const Image& img, const Rect& r, std::optional<Color> tint) override;

 private:
  QPainter& p_;
  Shaper& text_;
};

}  // namespace kestrava::kit::qt
