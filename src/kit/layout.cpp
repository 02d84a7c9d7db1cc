// Layout: placing the tree (a flexbox subset, see layouter.h), the overlay layer, scroll
// offsets and scroll-into-view requests.
#include <algorithm>
#include <cmath>

#include "kit/layouter.h"

namespace kestrava::kit::detail {

namespace {

bool rightSide(Corner c) { return c == Corner::TopRight || c == Corner::BottomRight; }
bool bottomSide(Corner c) { return c == Corner::BottomLeft || c == Corner::BottomRight; }

}  // namespace

void Layouter::place(uint32_t i, Rect r) {
  Node& n = N(i);
  n.rect = r;
  Insets pad = n.padding, bw = n.borderW;
  Rect inner{r.x + pad.left + bw.left, r.y + pad.top + bw.top,
             std::max(0.f, r.w - pad.horizontal() - bw.horizontal()),
             std::max(0.f, r.h - pad.vertical() - bw.vertical())};
  switch (n.kind) {
    case Kind::Text: placeText(i, inner); break;
    case Kind::Field: placeField(i, inner); break;
    case Kind::Divider: break;
    case Kind::Grid: placeGrid(i, inner); break;
    case Kind::Scroll:
    case Kind::Popup: placeScroll(i, inner); break;
    default: placeFlex(i, inner); break;
  }
  placeAbsolutes(i);
}

void Layouter::placeText(uint32_t i, Rect inner) {
  Node& n = N(i);
  LayoutPtr l = shapeText(n, wrapFor(n, inner.w));
  N(i).para = (n.flags & FSingleLine) && l->width() > inner.w + 0.01f ? ellipsize(n, l, inner.w) : l;
  // Only selectable text keeps a field state; the flag spares every other text a look
  // into its kept state.
  if (FieldState* fs = (n.flags & FSelectable) ? N(i).st->field.get() : nullptr) {  // hit testing
    fs->layout = N(i).para;
    fs->origin = {inner.x - N(i).rect.x, inner.y - N(i).rect.y};
  }
}

// A field's text scrolls to keep the caret in view; single-line text is centred vertically.
void Layouter::placeField(uint32_t i, Rect inner) {
  Node& n = N(i);
  LayoutPtr l = shapeText(n, wrapFor(n, inner.w));
  n.para = l;
  FieldState* fs = n.st->field.get();
  if (!fs) return;
  fs->layout = l;
  int pos = fs->shownPos(fs->model.caret);
  float lh = l->lineHeight(), cx = l->caretX(pos), cy = lh * float(l->lineOf(pos));
  Point& s = fs->scroll;
  if (fs->model.singleLine) {
    float room = std::max(0.f, inner.w - FieldCaretWidth);
    if (cx - s.x > room) s.x = cx - room;
    if (cx < s.x) s.x = cx;
    s.x = std::clamp(s.x, 0.f, std::max(0.f, l->width() + FieldCaretWidth - inner.w));
    s.y = 0;
  } else {
    if (cy + lh - s.y > inner.h) s.y = cy + lh - inner.h;
    if (cy < s.y) s.y = cy;
    s.y = std::clamp(s.y, 0.f, std::max(0.f, l->height() - inner.h));
    s.x = 0;
  }
  float centre = fs->model.singleLine ? std::max(0.f, (inner.h - lh) / 2) : 0;
  fs->origin = {inner.x - n.rect.x - s.x, inner.y - n.rect.y - s.y + centre};
}

void Layouter::placeFlex(uint32_t i, Rect inner) {
  Kids kids = flowChildren(N(i));
  if (kids.empty()) return;
  const Node& n = N(i);
  bool horiz = n.dir == Axis::Horizontal;
  float innerMain = horiz ? inner.w : inner.h, innerCross = horiz ? inner.h : inner.w;
  float gap = n.gap;
  Align parentAlign = n.alignItems;
  Justify justify = n.justify;
  Sizes mainSz = horiz && n.rowFor == innerMain ? Sizes(rows.data() + n.rowAt, kids.size())
                                                : resolveLine(kids, n, innerMain, innerCross);
  float total = gap * float(kids.size() - 1);
  for (size_t k = 0; k < kids.size(); k++) {
    Insets m = N(kids[k]).margin;
    total += mainSz[k] + (horiz ? m.horizontal() : m.vertical());
  }
  // Safe justification: content that overflows starts at the start edge.
  float rest = innerMain - total, pos = horiz ? inner.x : inner.y;
  if (rest > 0 && justify == Justify::Center) pos += rest / 2;
  if (rest > 0 && justify == Justify::End) pos += rest;
  for (size_t k = 0; k < kids.size(); k++) {
    uint32_t ci = kids[k];
    Insets m = N(ci).margin;
    float mStart = horiz ? m.left : m.top, mEnd = horiz ? m.right : m.bottom;
    float cStart = horiz ? m.top : m.left, cEnd = horiz ? m.bottom : m.right;
    float cross =
        horiz ? crossH(ci, parentAlign, innerCross, mainSz[k]) : crossW(ci, parentAlign, innerCross);
    Align a = alignOf(N(ci), parentAlign);
    float free = innerCross - cStart - cEnd - cross;
    float cpos = (horiz ? inner.y : inner.x) + cStart;
    if (free > 0 && a == Align::Center) cpos += free / 2;
    if (free > 0 && a == Align::End) cpos += free;
    pos += mStart;
    place(ci, horiz ? Rect{pos, cpos, mainSz[k], cross} : Rect{cpos, pos, cross, mainSz[k]});
    pos += mainSz[k] + mEnd + gap;
  }
}

void Layouter::placeGrid(uint32_t i, Rect inner) {
  GridPlan g = planGrid(i, inner.w, true);
  Kids kids = flowChildren(N(i));
  float y = inner.y, gap = N(i).gap;
  Align align = N(i).alignItems;
  for (size_t k = 0; k < kids.size(); k++) {
    size_t row = k / 2;
    bool second = k % 2;
    float x = second ? inner.x + g.col1 + gap : inner.x, w = second ? g.col2 : g.col1;
    const Node& ch = N(kids[k]);
    Insets m = ch.margin;
    float cw = IsSet(ch.width) ? clampW(ch, ch.width) : std::max(0.f, w - m.horizontal());
    float chH = heightAt(kids[k], cw);
    float cy = y + m.top, free = g.rows[row] - m.vertical() - chH;
    if (align == Align::Center && free > 0)
      cy += free / 2;
    else if (align == Align::End && free > 0)
      cy += free;
    else if (align == Align::Stretch && !IsSet(N(kids[k]).height))
      chH = clampH(N(kids[k]), g.rows[row] - m.vertical());
    place(kids[k], {x + m.left, cy, cw, chH});
    if (second || k + 1 == kids.size()) y += g.rows[row] + gap;
  }
}

void Layouter::placeScroll(uint32_t i, Rect inner) {
  Node& n = N(i);
  bool vert = scrollAxis(n) == Axis::Vertical;
  // Lay the content out unbounded along the axis, then move it by the offset.
  float content = vert ? flexContentH(i, inner.w)
                       : intrinsicW(i, false) - n.padding.horizontal() - n.borderW.horizontal();
  Rect virt = inner;
  if (vert)
    virt.h = std::max(inner.h, content);
  else
    virt.w = std::max(inner.w, content);
  placeFlex(i, virt);
  KeptState& s = *N(i).st;
  s.viewport = {inner.w, inner.h};
  s.content = vert ? Size{inner.w, content} : Size{content, inner.h};
  s.scrollMax =
      vert ? Point{0, std::max(0.f, content - inner.h)} : Point{std::max(0.f, content - inner.w), 0};
  s.scroll.x = std::clamp(s.scroll.x, 0.f, s.scrollMax.x);
  s.scroll.y = std::clamp(s.scroll.y, 0.f, s.scrollMax.y);
  // A pop-up scrolls only when it got less height than its content.
  if (N(i).kind == Kind::Popup && (s.scrollMax.y > 0)) N(i).flags |= FClip;
  if (s.scroll != Point{})  // at the start the content stays; no walk over all of it
    for (uint32_t ch = N(i).first; ch != NoNode; ch = N(ch).next)
      if (N(ch).absIdx < 0) shift(ch, -s.scroll.x, -s.scroll.y);
  writeBack(N(i));
}

void Layouter::writeBack(Node& n) {
  if (!n.boundScroll) return;
  KeptState& s = *n.st;
  *n.boundScroll = ScrollState{s.scroll, s.scrollMax, s.viewport, s.content};
}

void Layouter::shift(uint32_t i, float dx, float dy) {
  Node& n = N(i);
  n.rect.x += dx;
  n.rect.y += dy;
  for (uint32_t ch = n.first; ch != NoNode; ch = N(ch).next) shift(ch, dx, dy);
}

// Absolute children relative to the padding box; unset edges follow from the others. A pair
// left unset on both sides keeps the static position: the content-box corner, where the
// child would lie as the first in-flow child.
void Layouter::placeAbsolutes(uint32_t i) {
  if (!(N(i).flags & FAbsChildren)) return;
  Rect r = PaddingBox(N(i));
  const Insets pad = N(i).padding;
  for (uint32_t ch = N(i).first; ch != NoNode; ch = N(ch).next) {
    if (N(ch).absIdx < 0) continue;
    Absolute a = t.absolutes[size_t(N(ch).absIdx)];
    const Node& c0 = N(ch);
    Insets m = c0.margin;
    float left = a.left ? *a.left : a.right ? 0 : pad.left;
    float top = a.top ? *a.top : a.bottom ? 0 : pad.top;
    float availW = r.w - left - a.right.value_or(0) - m.horizontal();
    float w = a.width               ? *a.width
              : IsSet(c0.width)     ? c0.width
              : (a.left && a.right) ? availW
                                    : fitW(ch, availW);
    w = clampW(N(ch), w);
    float h = a.height              ? *a.height
              : IsSet(N(ch).height) ? N(ch).height
              : (a.top && a.bottom) ? r.h - *a.top - *a.bottom - m.vertical()
                                    : heightAt(ch, w);
    h = clampH(N(ch), h);
    float x = a.right && !a.left ? r.right() - *a.right - m.right - w : r.x + left + m.left;
    float y = a.bottom && !a.top ? r.bottom() - *a.bottom - m.bottom - h : r.y + top + m.top;
    place(ch, {x, y, w, h});
  }
}

// --- the overlay layer ---
void Layouter::placeLayer() {
  Rect win{0, 0, c.frame.size.w, c.frame.size.h};
  N(1).rect = win;
  for (uint32_t ch = N(1).first; ch != NoNode; ch = N(ch).next) {
    if (N(ch).kind == Kind::Popup)
      placePopup(ch, win);
    else
      place(ch, win);
  }
}

// A pop-up's corner meets its anchor's corner. On a side of the anchor (below, above,
// beside) it moves to the other side when it does not fit and there is more room there;
// taller than the room it gets that height and scrolls (one kept whole only when taller
// than the window, else it moves over the anchor); it never leaves the window.
void Layouter::placePopup(uint32_t i, Rect win) {
  const Node& n = N(i);
  Rect A = n.anchor != NoNode ? N(n.anchor).rect : Rect{};
  bool aRight = rightSide(n.anchorCorner), pRight = rightSide(n.popupCorner);
  bool aBottom = bottomSide(n.anchorCorner), pBottom = bottomSide(n.popupCorner);
  float w = std::min(fitW(i, win.w), win.w);
  float h = heightAt(i, w);

  float x = (aRight ? A.right() : A.x) - (pRight ? w : 0);
  if (aRight && !pRight && x + w > win.w && A.x > win.w - A.right()) x = A.x - w;  // beside, to the left
  if (!aRight && pRight && x < 0 && win.w - A.right() > A.x) x = A.right();        // beside, to the right
  x = std::clamp(x, 0.f, std::max(0.f, win.w - w));

  float below = std::max(0.f, win.h - A.bottom()), above = std::max(0.f, A.y);
  float y, room;
  if (aBottom != pBottom) {
    bool down = aBottom;  // the pop-up's side of the anchor
    float here = down ? below : above, there = down ? above : below;
    if (h > here && there > here) down = !down;
    room = down ? below : above;
    h = std::min(h, (n.flags & FWhole) ? win.h : room);
    y = down ? A.bottom() : A.y - h;
  } else {
    h = std::min(h, win.h);
    y = (aBottom ? A.bottom() : A.y) - (pBottom ? h : 0);
  }
  y = std::clamp(y, 0.f, std::max(0.f, win.h - h));
  place(i, {x, y, w, h});
}

// --- scroll into view ---
void Layouter::reveal(uint32_t i) {
  for (uint32_t a = N(i).parent; a != NoNode; a = N(a).parent) {
    if (!isScroller(N(a))) continue;
    Node& s = N(a);
    Rect r = N(i).rect;
    Rect vp{s.rect.x + s.padding.left + s.borderW.left, s.rect.y + s.padding.top + s.borderW.top,
            s.st->viewport.w, s.st->viewport.h};
    bool vert = scrollAxis(s) == Axis::Vertical;
    float lo = vert ? r.y - vp.y : r.x - vp.x, hi = vert ? r.bottom() - vp.bottom() : r.right() - vp.right();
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

void Layouter::run() {
  c.build.texts.startFrame(*c.shaper);
  resolve();
  place(0, {0, 0, c.frame.size.w, c.frame.size.h});
  placeLayer();
  for (uint32_t i = 0; i < t.nodes.size(); i++)
    if (t.nodes[i].flags & FScrollIntoView) reveal(i);
  for (Node& n : t.nodes) {
    n.st->rect = n.rect;
    n.st->disabled = n.flags & FDisabled;
  }
  c.build.texts.endFrame();
}

void Layout(WindowCore& c) {
  c.build.tree.shaperGen = c.shaper->generation();
  Layouter{c, c.build.tree, {}}.run();
}

}  // namespace kestrava::kit::detail
