// Layout: inherited styles, measuring and placing the tree (a flexbox subset), the
// overlay layer, scroll offsets and scroll-into-view requests.
#include <algorithm>
#include <cmath>

#include "base/utf8.h"
#include "kit/detail_core.h"

namespace kestrava::kit::detail {

namespace {

bool set(float v) { return !std::isnan(v); }

// A list that stays on the stack for the usual handful of children.
template <class T, size_t N = 16>
class SmallVec {
 public:
  explicit SmallVec(size_t n = 0, T v = T{}) {
    for (size_t k = 0; k < n; k++) push_back(v);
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
  const Tree& prev;  // the last frame's tree

  Node& N(uint32_t i) { return t.nodes[i]; }

  // --- inheritance: parents precede their children in the node list ---
  void resolve() {
    TextStyle base;
    base.family = c.theme.fontFamily;
    base.size = c.theme.fontSize;
    int32_t root = int32_t(t.fonts.size());
    t.fonts.push_back(base);
    for (uint32_t i = 0; i < t.nodes.size(); i++) {
      Node& n = t.nodes[i];
      int32_t f = n.fontIdx >= 0 ? n.fontIdx : (n.parent == NoNode ? root : t.nodes[n.parent].rfont);
      if (set(n.fontSize) || n.fontWeight >= 0) {
        TextStyle s = t.fonts[size_t(f)];
        if (set(n.fontSize)) s.size = n.fontSize;
        if (n.fontWeight >= 0) s.weight = n.fontWeight;
        f = int32_t(t.fonts.size());
        t.fonts.push_back(std::move(s));
      }
      n.rfont = f;
      if (n.flags & FTextColor)
        n.rtext = n.textColor;
      else if (n.kind == Kind::Button && (n.flags & FDisabled) && n.look != ButtonLook::Unstyled)
        n.rtext = c.theme.textMuted;
      else if (n.kind == Kind::Button && n.look == ButtonLook::Primary)
        n.rtext = c.theme.textOnAccent;
      else
        n.rtext = n.parent == NoNode ? c.theme.text : t.nodes[n.parent].rtext;
      if (n.kind == Kind::Divider && n.parent != NoNode) {
        bool inRow = t.nodes[n.parent].dir == Axis::Horizontal;
        if (inRow && !set(n.width)) n.width = 1;
        if (!inRow && !set(n.height)) n.height = 1;
        if (!n.borderColor.visible() && !n.background.visible()) n.background = c.theme.border;
      }
    }
  }

  // --- text ---
  // The text shaped at a wrap width, reusing this layout's and the last frame's work:
  // the last tree's node at the same index is usually the same element.
  LayoutPtr shapeText(Node& n, float wrapWidth) {
    if (n.shaped && n.shapedWrap == wrapWidth) return n.shaped;
    const TextStyle& style = t.fonts[size_t(n.rfont)];
    uint32_t i = uint32_t(&n - t.nodes.data());
    uint64_t gen = c.shaper->generation();
    LayoutPtr l;
    if (i < prev.nodes.size() && prev.shaperGen == gen) {
      const Node& o = prev.nodes[i];
      if (o.id == n.id && o.shaped && o.shapedWrap == wrapWidth && o.text == n.text &&
          prev.fonts[size_t(o.rfont)] == style)
        l = o.shaped;
    }
    if (!l) l = c.shaper->shape(n.text, style, {}, wrapWidth);
    n.shaped = l;
    n.shapedWrap = wrapWidth;
    return l;
  }

  // The text cut at the end with an ellipsis so that it fits maxW.
  LayoutPtr ellipsize(Node& n, const LayoutPtr& full, float maxW) {
    const TextStyle& style = t.fonts[size_t(n.rfont)];
    const std::string ell = "\xE2\x80\xA6";
    float ellW = c.shaper->shape(ell, style)->width();
    float x = 0;
    int keep = 0;
    for (const Glyph& g : full->glyphs(0)) {
      if (x + g.advance + ellW > maxW) break;
      x += g.advance;
      keep = g.pos + 1;
    }
    size_t bytes = 0;
    for (int k = 0; k < keep && bytes < n.text.size(); k++)
      bytes += size_t(utf8::DecodeRune(n.text, bytes).size);
    return c.shaper->shape(n.text.substr(0, bytes) + ell, style);
  }

  float wrapFor(const Node& n, float avail) const {
    return (n.flags & FWrap) && std::isfinite(avail) ? std::max(1.f, avail) : 0.f;
  }

  // --- measuring: the preferred border-box size for an available width ---
  Size measure(uint32_t i, float availW) {
    Node& n = N(i);
    if (n.measuredFor == availW) return n.measured;
    Insets pad = n.padding, bw = n.borderW;
    float ph = pad.horizontal() + bw.horizontal(), pv = pad.vertical() + bw.vertical();
    float innerAvail = (set(n.width) ? n.width : std::min(availW, n.maxW)) - ph;
    Size content;
    switch (n.kind) {
      case Kind::Text: {
        LayoutPtr l = shapeText(n, wrapFor(n, innerAvail));
        content = {l->width(), l->height()};
        break;
      }
      case Kind::Divider: break;
      case Kind::Grid: content = measureGrid(n, innerAvail); break;
      default: content = measureFlex(n, innerAvail); break;
    }
    Size s{content.w + ph, content.h + pv};
    if (set(n.width)) s.w = n.width;
    if (set(n.height)) s.h = n.height;
    s.w = std::clamp(s.w, n.minW, std::max(n.minW, n.maxW));
    s.h = std::clamp(s.h, n.minH, std::max(n.minH, n.maxH));
    N(i).measuredFor = availW;
    N(i).measured = s;
    return s;
  }

  Size measureFlex(Node& n, float innerAvail) {
    Kids kids = flowChildren(n);
    if (kids.empty()) return {};
    bool horiz = n.dir == Axis::Horizontal;
    float gaps = n.gap * float(kids.size() - 1);
    if (horiz) {
      // Heights follow the widths the children get when the row is this wide.
      auto [basis, size] = distribute(kids, true, innerAvail, Unbounded, Align::Start, false);
      float main = gaps, cross = 0;
      for (size_t k = 0; k < kids.size(); k++) {
        Node& ch = N(kids[k]);
        main += basis[k] + ch.margin.horizontal();
        float h = set(ch.height) ? ch.height : measureAt(kids[k], size[k]).h;
        cross = std::max(cross, std::clamp(h, ch.minH, std::max(ch.minH, ch.maxH)) + ch.margin.vertical());
      }
      return {main, cross};
    }
    float main = gaps, cross = 0;
    for (size_t k = 0; k < kids.size(); k++) {
      uint32_t ch = kids[k];
      Insets m = N(ch).margin;
      Size s = measure(ch, innerAvail - m.horizontal());
      main += s.h + m.vertical();
      cross = std::max(cross, s.w + m.horizontal());
    }
    return {cross, main};
  }

  Kids flowChildren(const Node& n) {
    Kids v;
    for (uint32_t ch = n.first; ch != NoNode; ch = t.nodes[ch].next)
      if (t.nodes[ch].absIdx < 0) v.push_back(ch);
    return v;
  }

  // Column widths and row heights of a two-column grid.
  struct GridPlan {
    float col1 = 0, col2 = 0;
    std::vector<float> rows;
  };

  GridPlan planGrid(Node& n, float innerW, bool fixedWidth) {
    GridPlan g;
    Kids kids = flowChildren(n);
    float natural1 = 0;
    for (size_t k = 0; k < kids.size(); k++) {
      Size s = measure(kids[k], innerW);
      (k % 2 ? g.col2 : natural1) = std::max(k % 2 ? g.col2 : natural1, s.w + N(kids[k]).margin.horizontal());
    }
    g.col1 = fixedWidth ? std::max(0.f, innerW - n.gap - g.col2) : natural1;
    for (size_t k = 0; k < kids.size(); k += 2) {
      float h = measure(kids[k], g.col1).h + N(kids[k]).margin.vertical();
      if (k + 1 < kids.size())
        h = std::max(h, measure(kids[k + 1], g.col2).h + N(kids[k + 1]).margin.vertical());
      g.rows.push_back(h);
    }
    return g;
  }

  Size measureGrid(Node& n, float innerAvail) {
    GridPlan g = planGrid(n, innerAvail, false);
    float h = 0;
    for (float r : g.rows) h += r;
    if (g.rows.size() > 1) h += n.gap * float(g.rows.size() - 1);
    return {g.col1 + (g.col2 > 0 ? n.gap + g.col2 : 0), h};
  }

  // --- placing ---
  void place(uint32_t i, Rect r) {
    Node& n = N(i);
    n.rect = r;
    Insets pad = n.padding, bw = n.borderW;
    Rect inner{r.x + pad.left + bw.left, r.y + pad.top + bw.top,
               std::max(0.f, r.w - pad.horizontal() - bw.horizontal()),
               std::max(0.f, r.h - pad.vertical() - bw.vertical())};
    switch (n.kind) {
      case Kind::Text: placeText(i, inner); break;
      case Kind::Divider: break;
      case Kind::Grid: placeGrid(i, inner); break;
      case Kind::Scroll: placeScroll(i, inner); break;
      default: placeFlex(i, inner); break;
    }
    placeAbsolutes(i);
  }

  void placeText(uint32_t i, Rect inner) {
    Node& n = N(i);
    LayoutPtr l = shapeText(n, wrapFor(n, inner.w));
    N(i).para = (n.flags & FSingleLine) && l->width() > inner.w + 0.01f ? ellipsize(n, l, inner.w) : l;
  }

  // Rows squeeze their children (single-line text ends with an ellipsis); columns keep
  // their children's heights and let scroll containers, or children asked to shrink, give way.
  static float shrinkOf(const Node& n, bool horiz) {
    return horiz || n.kind == Kind::Scroll || (n.flags & FShrinkSet) ? n.shrink : 0;
  }

  // Main sizes of flow children: their bases and the sizes after growing (when asked)
  // and shrinking to fit innerMain.
  std::pair<Sizes, Sizes> distribute(const Kids& kids, bool horiz, float innerMain, float innerCross,
                                     Align parentAlign, bool growToo) {
    Sizes basis(kids.size());
    float gap = kids.empty() ? 0 : N(N(kids[0]).parent).gap;
    float used = gap * float(kids.size() - 1), growSum = 0, shrinkSum = 0;
    for (size_t k = 0; k < kids.size(); k++) {
      Node& ch = N(kids[k]);
      Insets m = ch.margin;
      float mMain = horiz ? m.horizontal() : m.vertical();
      float fixed = horiz ? ch.width : ch.height;
      bool fill = ch.flags & (horiz ? FFillW : FFillH);
      float b;
      if (set(fixed))
        b = fixed;
      else if (fill && std::isfinite(innerMain))
        b = innerMain - mMain;
      else {
        // A column's children wrap to the width they will get.
        float availW = horiz ? innerMain - m.horizontal() : crossFor(kids[k], parentAlign, innerCross, Unset);
        Size s = measure(kids[k], availW);
        b = horiz ? s.w : s.h;
      }
      b = clampMain(N(kids[k]), horiz, b);
      basis[k] = b;
      used += b + mMain;
      growSum += N(kids[k]).grow;
      shrinkSum += shrinkOf(N(kids[k]), horiz) * b;
    }
    Sizes size = basis;
    float free = innerMain - used;
    if (free > 0 && growSum > 0 && growToo && std::isfinite(free)) {
      for (size_t k = 0; k < kids.size(); k++)
        size[k] = clampMain(N(kids[k]), horiz, size[k] + free * N(kids[k]).grow / growSum);
    } else if (free < 0 && shrinkSum > 0) {
      for (size_t k = 0; k < kids.size(); k++)
        size[k] =
            clampMain(N(kids[k]), horiz,
                      std::max(0.f, size[k] + free * shrinkOf(N(kids[k]), horiz) * size[k] / shrinkSum));
    }
    return {basis, size};
  }

  void placeFlex(uint32_t i, Rect inner) {
    Kids kids = flowChildren(N(i));
    if (kids.empty()) return;
    Node& n = N(i);
    bool horiz = n.dir == Axis::Horizontal;
    float innerMain = horiz ? inner.w : inner.h, innerCross = horiz ? inner.h : inner.w;
    float gap = n.gap;
    Align parentAlign = n.alignItems;
    Justify justify = n.justify;
    Sizes mainSz = distribute(kids, horiz, innerMain, innerCross, parentAlign, true).second;
    float total = gap * float(kids.size() - 1);
    for (size_t k = 0; k < kids.size(); k++) {
      Insets m = N(kids[k]).margin;
      total += mainSz[k] + (horiz ? m.horizontal() : m.vertical());
    }
    float rest = innerMain - total, pos = horiz ? inner.x : inner.y;
    if (rest > 0 && justify == Justify::Center) pos += rest / 2;
    if (rest > 0 && justify == Justify::End) pos += rest;
    for (size_t k = 0; k < kids.size(); k++) {
      uint32_t ci = kids[k];
      Insets m = N(ci).margin;
      float mStart = horiz ? m.left : m.top, mEnd = horiz ? m.right : m.bottom;
      float cStart = horiz ? m.top : m.left, cEnd = horiz ? m.bottom : m.right;
      float cross = crossFor(ci, parentAlign, innerCross, horiz ? mainSz[k] : Unset);
      Align a = (N(ci).flags & FAlignSelf) ? N(ci).alignSelf : parentAlign;
      float c0 = horiz ? inner.y : inner.x, cpos = c0 + cStart;
      if (a == Align::Center)
        cpos = c0 + cStart + (innerCross - cStart - cEnd - cross) / 2;
      else if (a == Align::End)
        cpos = c0 + innerCross - cEnd - cross;
      pos += mStart;
      Rect cr = horiz ? Rect{pos, cpos, mainSz[k], cross} : Rect{cpos, pos, cross, mainSz[k]};
      place(ci, cr);
      pos += mainSz[k] + mEnd + gap;
    }
  }

  float clampMain(const Node& ch, bool horiz, float v) {
    return horiz ? std::clamp(v, ch.minW, std::max(ch.minW, ch.maxW))
                 : std::clamp(v, ch.minH, std::max(ch.minH, ch.maxH));
  }

  // The cross size of a flow child; mainWidth is the child's final width in a row.
  float crossFor(uint32_t ci, Align parentAlign, float innerCross, float mainWidth) {
    Node& ch = N(ci);
    bool horiz = N(ch.parent).dir == Axis::Horizontal;
    Insets m = ch.margin;
    float mCross = horiz ? m.vertical() : m.horizontal();
    float fixed = horiz ? ch.height : ch.width;
    Align a = (ch.flags & FAlignSelf) ? ch.alignSelf : parentAlign;
    float v;
    if (set(fixed))
      v = fixed;
    else if ((ch.flags & (horiz ? FFillH : FFillW)) || a == Align::Stretch)
      v = innerCross - mCross;
    else if (horiz)
      v = set(mainWidth) ? measureAt(ci, mainWidth).h : measure(ci, Unbounded).h;
    else
      v = std::min(measure(ci, innerCross - mCross).w, std::max(0.f, innerCross - mCross));
    Node& c2 = N(ci);
    return horiz ? std::clamp(v, c2.minH, std::max(c2.minH, c2.maxH))
                 : std::clamp(v, c2.minW, std::max(c2.minW, c2.maxW));
  }

  // The height of a child when laid out at a given width (wrapping text).
  Size measureAt(uint32_t ci, float width) {
    Node& ch = N(ci);
    if (ch.atFor == width) return ch.atSize;
    float saved = ch.width, savedFor = ch.measuredFor;
    Size savedSize = ch.measured;
    ch.width = width;
    ch.measuredFor = Unset;
    Size s = measure(ci, width);
    Node& c2 = N(ci);
    c2.width = saved;
    c2.measuredFor = savedFor;
    c2.measured = savedSize;
    c2.atFor = width;
    c2.atSize = s;
    return s;
  }

  void placeGrid(uint32_t i, Rect inner) {
    GridPlan g = planGrid(N(i), inner.w, true);
    Kids kids = flowChildren(N(i));
    float y = inner.y, gap = N(i).gap;
    for (size_t k = 0; k < kids.size(); k++) {
      size_t row = k / 2;
      bool second = k % 2;
      float x = second ? inner.x + g.col1 + gap : inner.x, w = second ? g.col2 : g.col1;
      Node& ch = N(kids[k]);
      Insets m = ch.margin;
      float cw = set(ch.width) ? ch.width : w - m.horizontal();
      float ch_h = set(ch.height) ? ch.height : measureAt(kids[k], cw).h;
      float cy = y + m.top;
      if (N(i).alignItems == Align::Center)
        cy = y + (g.rows[row] - ch_h) / 2;
      else if (N(i).alignItems == Align::End)
        cy = y + g.rows[row] - m.bottom - ch_h;
      else if (N(i).alignItems == Align::Stretch && !set(ch.height))
        ch_h = g.rows[row] - m.vertical();
      place(kids[k], {x + m.left, cy, cw, ch_h});
      if (second || k + 1 == kids.size()) y += g.rows[row] + gap;
    }
  }

  void placeScroll(uint32_t i, Rect inner) {
    Node& n = N(i);
    bool vert = n.dir == Axis::Vertical;
    // Lay the content out unbounded along the axis, then move it by the offset.
    Size content = measureFlex(n, vert ? inner.w : Unbounded);
    Rect virt = inner;
    if (vert)
      virt.h = std::max(inner.h, content.h);
    else
      virt.w = std::max(inner.w, content.w);
    placeFlex(i, virt);
    KeptState& s = *N(i).st;
    s.viewport = {inner.w, inner.h};
    s.content = vert ? Size{inner.w, content.h} : Size{content.w, inner.h};
    s.scrollMax =
        vert ? Point{0, std::max(0.f, content.h - inner.h)} : Point{std::max(0.f, content.w - inner.w), 0};
    s.scroll.x = std::clamp(s.scroll.x, 0.f, s.scrollMax.x);
    s.scroll.y = std::clamp(s.scroll.y, 0.f, s.scrollMax.y);
    for (uint32_t ch = N(i).first; ch != NoNode; ch = N(ch).next)
      if (N(ch).absIdx < 0) shift(ch, -s.scroll.x, -s.scroll.y);
    writeBack(N(i));
  }

  void writeBack(Node& n) {
    if (!n.boundScroll) return;
    KeptState& s = *n.st;
    *n.boundScroll = ScrollState{s.scroll, s.scrollMax, s.viewport, s.content};
  }

  void shift(uint32_t i, float dx, float dy) {
    Node& n = N(i);
    n.rect.x += dx;
    n.rect.y += dy;
    for (uint32_t ch = n.first; ch != NoNode; ch = N(ch).next) shift(ch, dx, dy);
  }

  void placeAbsolutes(uint32_t i) {
    Rect r = N(i).rect;
    for (uint32_t ch = N(i).first; ch != NoNode; ch = N(ch).next) {
      if (N(ch).absIdx < 0) continue;
      Absolute a = t.absolutes[size_t(N(ch).absIdx)];
      Node& c0 = N(ch);
      Insets m = c0.margin;
      float w = a.width               ? *a.width
                : set(c0.width)       ? c0.width
                : (a.left && a.right) ? r.w - *a.left - *a.right - m.horizontal()
                                      : measure(ch, r.w - m.horizontal()).w;
      w = std::clamp(w, N(ch).minW, std::max(N(ch).minW, N(ch).maxW));
      float h = a.height              ? *a.height
                : set(N(ch).height)   ? N(ch).height
                : (a.top && a.bottom) ? r.h - *a.top - *a.bottom - m.vertical()
                                      : measureAt(ch, w).h;
      h = std::clamp(h, N(ch).minH, std::max(N(ch).minH, N(ch).maxH));
      float x = a.left ? r.x + *a.left + m.left : a.right ? r.right() - *a.right - m.right - w : r.x + m.left;
      float y = a.top ? r.y + *a.top + m.top : a.bottom ? r.bottom() - *a.bottom - m.bottom - h : r.y + m.top;
      place(ch, {x, y, w, h});
    }
  }

  // --- the overlay layer ---
  static Point cornerOf(Rect r, Corner c) {
    bool right = c == Corner::TopRight || c == Corner::BottomRight;
    bool bottom = c == Corner::BottomLeft || c == Corner::BottomRight;
    return {right ? r.right() : r.x, bottom ? r.bottom() : r.y};
  }

  void placeLayer() {
    Rect win{0, 0, c.frame.size.w, c.frame.size.h};
    N(1).rect = win;
    for (uint32_t ch = N(1).first; ch != NoNode; ch = N(ch).next) {
      Node& n = N(ch);
      if (n.kind != Kind::Popup) {
        place(ch, win);
        continue;
      }
      Size s = measure(ch, win.w);
      Rect anchor = n.anchor != NoNode ? N(n.anchor).rect : Rect{};
      Point at = cornerOf(anchor, n.anchorCorner);
      Point off = cornerOf({0, 0, s.w, s.h}, n.popupCorner);
      float x = std::max(0.f, std::min(at.x - off.x, win.w - s.w));
      float y = std::max(0.f, std::min(at.y - off.y, win.h - s.h));
      place(ch, {x, y, s.w, s.h});
    }
  }

  // --- scroll into view ---
  void reveal(uint32_t i) {
    for (uint32_t a = N(i).parent; a != NoNode; a = N(a).parent) {
      if (N(a).kind != Kind::Scroll) continue;
      Node& s = N(a);
      Rect r = N(i).rect;
      Rect vp{s.rect.x + s.padding.left + s.borderW.left, s.rect.y + s.padding.top + s.borderW.top,
              s.st->viewport.w, s.st->viewport.h};
      bool vert = s.dir == Axis::Vertical;
      float lo = vert ? r.y - vp.y : r.x - vp.x,
            hi = vert ? r.bottom() - vp.bottom() : r.right() - vp.right();
      float delta = lo < 0 ? lo : hi > 0 ? std::min(hi, lo) : 0;
      if (delta == 0) continue;
      float& off = vert ? s.st->scroll.y : s.st->scroll.x;
      float mx = vert ? s.st->scrollMax.y : s.st->scrollMax.x;
      float next = std::clamp(off + delta, 0.f, mx), moved = next - off;
      off = next;
      for (uint32_t ch = s.first; ch != NoNode; ch = N(ch).next)
        if (N(ch).absIdx < 0) shift(ch, vert ? 0 : -moved, vert ? -moved : 0);
      writeBack(N(a));
    }
  }

  void run() {
    resolve();
    place(0, {0, 0, c.frame.size.w, c.frame.size.h});
    placeLayer();
    for (uint32_t i = 0; i < t.nodes.size(); i++)
      if (t.nodes[i].flags & FScrollIntoView) reveal(i);
    for (Node& n : t.nodes) n.st->rect = n.rect;
  }
};

}  // namespace

void Layout(WindowCore& c) {
  c.build.tree.shaperGen = c.shaper->generation();
  Layouter{c, c.build.tree, c.build.last}.run();
}

}  // namespace kestrava::kit::detail
