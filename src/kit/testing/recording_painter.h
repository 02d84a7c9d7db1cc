#pragma once
// A painter that records every operation with its arguments, in window coordinates
// (translations applied), for tests and benchmarks. Other transformations are recorded
// as Transform operations and not applied to the coordinates.
#include <string>
#include <vector>

#include "kit/painter.h"

namespace kestrava::kit::testing {

struct PaintOp {
  enum class Kind {
    Save,
    Restore,
    Clip,
    FillRect,
    StrokeRect,
    Line,
    Polyline,
    FillPath,
    StrokePath,
    Shadow,
    FocusRing,
    DrawLine,
    DrawText,
    Scrollbar,
    Transform,
    Image
  };
  Kind kind{};
  Rect rect{};  // rectangles, clips, shadows, focus rings; DrawLine: x, baseline, line width, 0
  Color color{};
  float width = 0;  // stroke width
  float radius = 0;
  std::vector<Point> points{};  // lines and polylines
  std::string text{};           // DrawText
  int line = 0;                 // DrawLine
  int glyphs = 0;               // DrawLine
  ScrollbarRecord scrollbar{};
  kit::Transform transform{};        // Transform
  const ImageData* image = nullptr;  // Image; its tint in color (alpha 0: none)
};

class RecordingPainter final : public Painter {
 public:
  std::vector<PaintOp> ops;
  bool keepOps = true;  // benchmarks switch recording off and only count
  long long count = 0;

  void clear() { ops.clear(), count = 0, dx_ = dy_ = 0, stack_.clear(); }
  std::vector<PaintOp> of(PaintOp::Kind k) const;

 protected:
  void doSave() override;
  void doRestore() override;
  void doTranslate(float dx, float dy) override { dx_ += dx, dy_ += dy; }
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
  void doTransform(const kit::Transform& t) override;
  void doImage(const Image& img, const Rect& r, std::optional<Color> tint) override;

 private:
  void add(PaintOp op);
  Rect abs(Rect r) const { return r.translated(dx_, dy_); }
  Point abs(Point p) const { return {p.x + dx_, p.y + dy_}; }
  float dx_ = 0, dy_ = 0;
  std::vector<std::pair<float, float>> stack_;
};

}  // namespace kestrava::kit::testing
