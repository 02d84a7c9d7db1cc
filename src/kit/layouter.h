#pragma once
// The layout pass over one tree, shared by layout_size.cpp (intrinsic sizes, text and
// flexible lengths) and layout.cpp (placing). Not for use outside src/kit.
//
// Sizes follow the CSS flexbox rules for the subset the kit has: flex base sizes from
// explicit sizes, fill or content (max-content widths, heights at the given width);
// flexible lengths resolved with the freeze loop (flex.h); automatic minimum sizes from
// min-content sizes, none for scroll containers, clipping elements and single-line text.
// Justification and cross alignment are "safe": content that overflows its container
// starts at the start edge, never before it. Absolute children are placed from their
// container's padding box, and scroll containers clip at it.
#include <cstdint>
#include <vector>

#include "kit/detail_core.h"

namespace kestrava::kit::detail {

bool IsSet(float v);

inline constexpr float FieldCaretWidth = 1.5f;

// A list that stays on the stack for the usual handful of children.
template <class T, size_t N = 16>
class SmallVec {
 public:
  explicit SmallVec(size_t n = 0, T v = T{}) {
    for (size_t k = 0; k < n; k++) push_back(v);
  }
  SmallVec(const T* from, size_t n) {
    for (size_t k = 0; k < n; k++) push_back(from[k]);
  }
  void push_back(T v) {
    if (n_ < N)
      buf_[n_] = v;
    else
      heap_.push_back(v);
    n_++;
  }
  T& operator[](size_t k) { return k < N ? buf_[k] : heap_[k - N]; }
  const T& operator[](size_t k) const { return k < N ? buf_[k] : heap_[k - N]; }
  size_t size() const { return n_; }
  bool empty() const { return n_ == 0; }

 private:
  T buf_[N];
  std::vector<T> heap_;
  size_t n_ = 0;
};

using Kids = SmallVec<uint32_t>;
using Sizes = SmallVec<float>;

struct Layouter {
  WindowCore& c;
  Tree& t;
  std::vector<float> rows;  // widths of measured rows' children (Node::rowAt)

  Node& N(uint32_t i) { return t.nodes[i]; }
  Kids flowChildren(const Node& n) const;
  Align alignOf(const Node& child, Align parentAlign) const {
    return (child.flags & FAlignSelf) ? child.alignSelf : parentAlign;
  }
  static float clampW(const Node& n, float v);
  static float clampH(const Node& n, float v);
  static bool isScroller(const Node& n) { return n.kind == Kind::Scroll || n.kind == Kind::Popup; }
  static Axis scrollAxis(const Node& n) { return n.kind == Kind::Popup ? Axis::Vertical : n.dir; }

  // --- layout_size.cpp ---
  void resolve();  // inherited fonts and text colours
  LayoutPtr shapeText(Node& n, float wrapWidth);
  LayoutPtr ellipsize(Node& n, const LayoutPtr& full, float maxW);
  static float wrapFor(const Node& n, float innerW);
  // Intrinsic border-box widths (min-content or max-content) of the content, ignoring the
  // element's own width, min and max.
  float intrinsicW(uint32_t i, bool min);
  // What the element adds to its parent's intrinsic width: its explicit or intrinsic width,
  // clamped by its min and max.
  float contributionW(uint32_t i, bool min);
  // Shrink-to-fit width for an available width.
  float fitW(uint32_t i, float avail);
  // The border-box height at a border-box width: from the content, or explicit.
  float contentH(uint32_t i, float w);
  float heightAt(uint32_t i, float w);
  float autoMin(uint32_t i, bool horiz, float crossW);
  // The min-content height at a border-box width: what the content needs when every
  // descendant is squeezed to its own minimum. Clipped and scrolling descendants ask only
  // for their explicit minimum, so their content never props up an ancestor.
  float minContentH(uint32_t i, float w);
  // The least height a flow child takes: shrunk in a column (alongMain), or stretched in
  // a row otherwise.
  float leastH(uint32_t i, float w, bool alongMain, Align parentAlign);
  // A flow child's cross size: its width in a column, its height in a row of lineH.
  float crossW(uint32_t ci, Align parentAlign, float innerW);
  float crossH(uint32_t ci, Align parentAlign, float lineH, float mainW);
  // Main sizes of flow children on a line of innerMain (infinite: hypothetical sizes).
  Sizes resolveLine(const Kids& kids, const Node& parent, float innerMain, float innerCross);
  // The content height of a flex container whose content box is innerW wide.
  float flexContentH(uint32_t i, float innerW);

  struct GridPlan {
    float col1 = 0, col2 = 0;
    std::vector<float> rows;
  };
  GridPlan planGrid(uint32_t i, float innerW, bool fixedWidth);

  // --- layout.cpp ---
  void run();
  void place(uint32_t i, Rect r);
  void placeText(uint32_t i, Rect inner);
  void placeField(uint32_t i, Rect inner);
  void placeFlex(uint32_t i, Rect inner);
  void placeGrid(uint32_t i, Rect inner);
  void placeScroll(uint32_t i, Rect inner);
  void placeAbsolutes(uint32_t i);
  void placeLayer();
  void placePopup(uint32_t i, Rect win);
  void reveal(uint32_t i);
  void shift(uint32_t i, float dx, float dy);
  void writeBack(Node& n);
};

}  // namespace kestrava::kit::detail
