// Element modifiers and input queries.
#include "kit/element.h"

#include <algorithm>

#include "kit/detail_core.h"

namespace kestrava::kit {

using namespace detail;

namespace {

WindowCore& core(Frame* f) { return *f->core(); }

}  // namespace

#define KIT_NODE Node& n = core(f_).node(i_)
#define KIT_SET(expr) \
  {                   \
    KIT_NODE;         \
    expr;             \
    return *this;     \
  }

ElementId Element::id() const { return core(f_).node(i_).id; }

Element Element::width(float w) KIT_SET(n.width = w) Element Element::height(float h)
    KIT_SET(n.height = h) Element Element::minWidth(float w)
        KIT_SET(n.minW = w) Element Element::maxWidth(float w)
            KIT_SET(n.maxW = w) Element Element::minHeight(float h)
                KIT_SET(n.minH = h) Element Element::maxHeight(float h)
                    KIT_SET(n.maxH = h) Element Element::fillWidth()
                        KIT_SET(n.flags |= FFillW) Element Element::fillHeight()
                            KIT_SET(n.flags |= FFillH) Element Element::grow(float g)
                                KIT_SET(n.grow = g) Element Element::shrink(float s)
                                    KIT_SET(n.shrink = s; n.flags |= FShrinkSet) Element
    Element::gap(float g) KIT_SET(n.gap = g) Element Element::padding(Insets p)
        KIT_SET(n.padding = p) Element Element::margin(Insets m)
            KIT_SET(n.margin = m) Element Element::direction(Axis a)
                KIT_SET(n.dir = a) Element Element::alignItems(Align a)
                    KIT_SET(n.alignItems = a) Element Element::alignSelf(Align a)
                        KIT_SET(n.alignSelf = a; n.flags |= FAlignSelf) Element Element::justify(Justify j)
                            KIT_SET(n.justify = j) Element Element::textAlign(TextAlign a)
                                KIT_SET(n.textAlign = a) Element Element::clip()
                                    KIT_SET(n.flags |= FClip) Element Element::scrollbars(bool on)
                                        KIT_SET(n.flags = on ? n.flags | FScrollbars : n.flags & ~FScrollbars)

                                            Element Element::absolute(const Absolute& a) {
  Tree& t = core(f_).tree;
  t.nodes[i_].absIdx = int32_t(t.absolutes.size());
  t.absolutes.push_back(a);
  return *this;
}

Element Element::background(Color c) KIT_SET(n.background = c) Element Element::border(float w, Color c)
    KIT_SET(n.borderW = Insets(w); n.borderColor = c) Element Element::border(Insets w, Color c)
        KIT_SET(n.borderW = w; n.borderColor = c) Element Element::radius(float r)
            KIT_SET(n.radius = r) Element Element::textColor(Color c)
                KIT_SET(n.textColor = c; n.flags |= FTextColor) Element Element::fontSize(float s)
                    KIT_SET(n.fontSize = s) Element Element::fontWeight(int w)
                        KIT_SET(n.fontWeight = w) Element Element::singleLine()
                            KIT_SET(n.flags = (n.flags | FSingleLine) & ~FWrap) Element Element::wrap()
                                KIT_SET(n.flags = (n.flags | FWrap) &
                                                  ~FSingleLine) Element Element::cursor(CursorShape c)
                                    KIT_SET(n.cursor = c; n.flags |= FCursor)

                                        Element Element::shadow(const Shadow& s) {
  Tree& t = core(f_).tree;
  t.nodes[i_].shadowIdx = int32_t(t.shadows.size());
  t.shadows.push_back(s);
  return *this;
}

Element Element::font(const TextStyle& s) {
  Tree& t = core(f_).tree;
  t.nodes[i_].fontIdx = int32_t(t.fonts.size());
  t.fonts.push_back(s);
  return *this;
}

Element Element::focusable(bool on)
    KIT_SET(n.flags = on ? n.flags | FFocusable | FPointer
                         : n.flags & ~FFocusable) Element Element::focusRing(bool on)
        KIT_SET(n.flags = on ? n.flags & ~FNoFocusRing
                             : n.flags | FNoFocusRing) Element Element::keepFocusOnClick()
            KIT_SET(n.flags |= FKeepFocus) Element Element::passThrough()
                KIT_SET(n.flags |= FPassThrough) Element Element::inputShield()
                    KIT_SET(n.flags |= FShield) Element Element::disabled(bool on)
                        KIT_SET(n.flags = on ? n.flags | FDisabled : n.flags & ~FDisabled)
                            Element Element::textInput(TextInputClient* client) KIT_SET(n.textInput = client)

                                Element Element::onInput(InputHandler h) {
  WindowCore& c = core(f_);
  c.tree.nodes[i_].handlerIdx = int32_t(c.tree.handlers.size());
  c.tree.handlers.push_back(std::move(h));
  DeliverRaw(c, i_);
  return *this;
}

Element Element::draw(DrawFn fn) {
  Tree& t = core(f_).tree;
  t.nodes[i_].drawIdx = int32_t(t.draws.size());
  t.draws.push_back(std::move(fn));
  return *this;
}

Element Element::contextMenu(MenuFn fn) {
  WindowCore& c = core(f_);
  c.tree.nodes[i_].menuIdx = int32_t(c.tree.menus.size());
  c.tree.menus.push_back(std::move(fn));
  DeliverBuiltins(c, i_);
  return *this;
}

Element Element::accessible(AccessibleFn fn) {
  Tree& t = core(f_).tree;
  t.nodes[i_].accessIdx = int32_t(t.accessibles.size());
  t.accessibles.push_back(std::move(fn));
  return *this;
}

namespace {

bool takeEvent(WindowCore& c, Node& n, EventBit bit) {
  n.flags |= FPointer;
  if (!(n.st->events & bit)) return false;
  n.st->events &= uint8_t(~bit);
  if (n.flags & FDisabled) return false;
  c.mark();
  return true;
}

}  // namespace

bool Element::clicked() {
  KIT_NODE;
  return takeEvent(core(f_), n, EClick);
}
bool Element::rightClicked() {
  KIT_NODE;
  return takeEvent(core(f_), n, ERightClick);
}
bool Element::doubleClicked() {
  KIT_NODE;
  return takeEvent(core(f_), n, EDoubleClick);
}
bool Element::hovered() {
  KIT_NODE;
  return n.st->hovered;
}

bool Element::pressed() {
  KIT_NODE;
  n.flags |= FPointer;
  return n.st->pressed && !(n.flags & FDisabled);
}

bool Element::pressedOutside() {
  WindowCore& c = core(f_);
  KeptState& s = *c.node(i_).st;
  if (s.outsideReported == c.frameNo) return false;
  bool outside =
      std::any_of(c.presses.begin(), c.presses.end(), [&](Point p) { return !s.rect.contains(p); });
  if (!outside) return false;
  s.outsideReported = c.frameNo;
  c.mark();
  return true;
}

bool Element::dragged(Axis axis, Point* acc) {
  WindowCore& c = core(f_);
  Node& n = c.node(i_);
  n.flags |= FPointer;
  KeptState& s = *n.st;
  if (!s.dragging || (n.flags & FDisabled)) return false;
  float d = axis == Axis::Horizontal ? s.dragDelta.x : s.dragDelta.y;
  s.dragDelta = {};
  if (d != 0) {
    if (acc) (axis == Axis::Horizontal ? acc->x : acc->y) += d;
    c.mark();
  }
  return true;
}

bool Element::focused() { return core(f_).focused == id(); }

bool Element::focusWithin() {
  WindowCore& c = core(f_);
  return std::find(c.focusChain.begin(), c.focusChain.end(), id()) != c.focusChain.end();
}

bool Element::shortcut(Chord ch) {
  if (!focusWithin()) return false;
  WindowCore& c = core(f_);
  ElementId me = id();
  for (Delivery& d : c.deliveries) {
    auto* k = d.ev.as<KeyDown>();
    if (!k || d.consumed || k->key != ch.key || k->mods != ch.mods) continue;
    if (std::find(d.chain.begin(), d.chain.end(), me) == d.chain.end()) continue;
    Consume(c.deliveries, d);
    c.mark();
    return true;
  }
  return false;
}

Element Element::requestFocus() {
  WindowCore& c = core(f_);
  c.focused = id();
  c.focusChain.clear();
  for (uint32_t a = i_; a != NoNode; a = c.tree.nodes[a].parent) c.focusChain.push_back(c.tree.nodes[a].id);
  return *this;
}

Element Element::scrollIntoView() KIT_SET(n.flags |= FScrollIntoView)

    Rect Element::lastRect() const {
  return core(f_).node(i_).st->rect;
}

std::any& Element::stateSlot() { return core(f_).node(i_).st->user; }

}  // namespace kestrava::kit
