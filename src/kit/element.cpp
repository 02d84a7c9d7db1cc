// Element modifiers and input queries.
#include "kit/element.h"

#include <algorithm>
#include <string>

#include "kit/check.h"
#include "kit/detail_core.h"

namespace kestrava::kit {

using namespace detail;

namespace {

// Changes the node behind an Element handle and answers queries about its input. A handle holds
// just a frame and an index, so each call looks the node up again in the tree being built. Plain
// setters write a node field or flag bit, while larger values are appended to side tables of the
// tree and the node keeps their index. Queries read the state kept between frames through the
// node's st pointer. Those that take an event clear it and mark the core, so the first caller gets
// it.
WindowCore& core(Frame* f) { return *f->core(); }

}  // namespace

ElementId Element::id() const { return node().id; }

Node& Element::node() const { return core(f_).node(i_); }

Element Element::width(float w) {
  Node& n = node();
  n.width = w;
  return *this;
}

Element Element::height(float h) {
  Node& n = node();
  n.height = h;
  return *this;
}

Element Element::minWidth(float w) {
  Node& n = node();
  n.minW = w;
  return *this;
}

Element Element::maxWidth(float w) {
  Node& n = node();
  n.maxW = w;
  return *this;
}

Element Element::minHeight(float h) {
  Node& n = node();
  n.minH = h;
  return *this;
}

Element Element::maxHeight(float h) {
  Node& n = node();
  n.maxH = h;
  return *this;
}

Element Element::fillWidth() {
  Node& n = node();
  n.flags |= FFillW;
  return *this;
}

Element Element::fillHeight() {
  Node& n = node();
  n.flags |= FFillH;
  return *this;
}

Element Element::grow(float g) {
  Node& n = node();
  n.grow = g;
  return *this;
}

Element Element::shrink(float s) {
  Node& n = node();
  n.shrink = s;
  return *this;
}

Element Element::gap(float g) {
  Node& n = node();
  n.gap = g;
  return *this;
}

Element Element::padding(Insets p) {
  Node& n = node();
  n.padding = p;
  return *this;
}

Element Element::margin(Insets m) {
  Node& n = node();
  n.margin = m;
  return *this;
}

Element Element::direction(Axis a) {
  Node& n = node();
  n.dir = a;
  return *this;
}

Element Element::alignItems(Align a) {
  Node& n = node();
  n.alignItems = a;
  return *this;
}

// The flag records that a value was set, so that an explicit choice can be told from the field's
// default, whatever its value.
Element Element::alignSelf(Align a) {
  Node& n = node();
  n.alignSelf = a;
  n.flags |= FAlignSelf;
  return *this;
}

Element Element::justify(Justify j) {
  Node& n = node();
  n.justify = j;
  return *this;
}

Element Element::textAlign(TextAlign a) {
  Node& n = node();
  n.textAlign = a;
  return *this;
}

Element Element::clip() {
  Node& n = node();
  n.flags |= FClip;
  return *this;
}

Element Element::keepWhole() {
  node().flags |= FWhole;
  return *this;
}

Element Element::scrollbars(bool on) {
  Node& n = node();
  n.flags = on ? n.flags | FScrollbars : n.flags & ~FScrollbars;
  return *this;
}

Element Element::absolute(const Absolute& a) {
  Tree& t = core(f_).build.tree;
  // The index is taken before the push, so it is that of the new entry: with 2 entries in the
  // table it is 2. A second call appends another entry and points the node at it.
  t.nodes[i_].absIdx = int32_t(t.absolutes.size());
  t.absolutes.push_back(a);
  // The parent learns of the child here, without a scan of its children. A root has no parent to
  // flag.
  if (uint32_t p = t.nodes[i_].parent; p != NoNode) t.nodes[p].flags |= FAbsChildren;
  return *this;
}

Element Element::background(Color c) {
  Node& n = node();
  n.background = c;
  return *this;
}

Element Element::border(float w, Color c) {
  Node& n = node();
  n.borderW = Insets(w);
  n.borderColor = c;
  return *this;
}

Element Element::border(Insets w, Color c) {
  Node& n = node();
  n.borderW = w;
  n.borderColor = c;
  return *this;
}

Element Element::radius(float r) {
  Node& n = node();
  n.radius = r;
  return *this;
}

Element Element::textColor(Color c) {
  Node& n = node();
  n.textColor = c;
  n.flags |= FTextColor;
  return *this;
}

Element Element::fontSize(float s) {
  Node& n = node();
  n.fontSize = s;
  return *this;
}

Element Element::fontWeight(int w) {
  Node& n = node();
  n.fontWeight = w;
  return *this;
}

Element Element::singleLine() {
  Node& n = node();
  // Sets one text mode and clears the other, so the two flags are not both on after either call
  // and the later of singleLine() and wrap() wins.
  n.flags = (n.flags | FSingleLine) & ~FWrap;
  return *this;
}

Element Element::wrap() {
  Node& n = node();
  n.flags = (n.flags | FWrap) & ~FSingleLine;
  return *this;
}

Element Element::cursor(CursorShape c) {
  Node& n = node();
  n.cursor = c;
  n.flags |= FCursor;
  return *this;
}

Element Element::shadow(const Shadow& s) {
  Tree& t = core(f_).build.tree;
  t.nodes[i_].shadowIdx = int32_t(t.shadows.size());
  t.shadows.push_back(s);
  return *this;
}

Element Element::font(const TextStyle& s) {
  Tree& t = core(f_).build.tree;
  t.nodes[i_].fontIdx = int32_t(t.fonts.size());
  t.fonts.push_back(s);
  return *this;
}

Element Element::tooltip(std::string_view text) {
  WindowCore& c = core(f_);
  // Builds nothing without text, without hover or once the rest was broken. The tip exists only in
  // passes that reach the popup below, so it goes away by not being built again.
  if (text.empty() || !node().st->hovered || c.input.restBroken) return *this;
  TimePoint due = c.input.restSince + c.theme.tooltipDelay;
  // With a rest begun at 10.0 s and a delay of 0.5 s, a frame at 10.2 s asks for one at 10.5 s,
  // and that frame passes this test.
  if (c.frame.time < due) {
    c.services->redrawAt(due);  // a frame when the rest is long enough, no timer
    return *this;
  }
  const Theme& t = c.theme;
  // Pass-through, so that the tip does not take the hover from its element.
  f_->key("kit tooltip")
      .popup(*this, Corner::BottomLeft, Corner::TopLeft, [&] { f_->text(text).passThrough(); })
      .background(t.inverse)
      .textColor(t.textOnInverse)
      .padding(t.spacing, t.spacing * 2)
      .radius(t.cornerRadius / 2)
      .passThrough();
  return *this;
}

Element Element::focusable(bool on) {
  Node& n = node();
  // Turning it on also makes the element take the pointer. Turning it off leaves FPointer alone,
  // since queries such as clicked() set that flag too.
  n.flags = on ? n.flags | FFocusable | FPointer : n.flags & ~FFocusable;
  return *this;
}

Element Element::focusRing(bool on) {
  Node& n = node();
  // The flag is stored inverted: with no flag set the ring is allowed.
  n.flags = on ? n.flags & ~FNoFocusRing : n.flags | FNoFocusRing;
  return *this;
}

Element Element::keepFocusOnClick() {
  Node& n = node();
  n.flags |= FKeepFocus;
  return *this;
}

Element Element::zIndex(int z) {
  Tree& t = core(f_).build.tree;
  // Clamped before the cast, because the node keeps 16 bits: 40000 becomes 32767 instead of
  // wrapping to a negative z.
  t.nodes[i_].z = int16_t(std::clamp(z, -32768, 32767));
  // Only a non-zero z flags the parent. Going back to 0 does not clear the flag, as a sibling may
  // still need it.
  if (uint32_t p = t.nodes[i_].parent; p != NoNode && z != 0) t.nodes[p].flags |= FZChildren;
  return *this;
}

Element Element::passThrough() {
  Node& n = node();
  n.flags |= FPassThrough;
  return *this;
}

Element Element::inputShield() {
  Node& n = node();
  n.flags |= FShield;
  return *this;
}

Element Element::disabled(bool on) {
  Node& n = node();
  // Queries test this flag when they are called, so disabled() has to come before clicked() or
  // pressed() to silence them in the same pass.
  n.flags = on ? n.flags | FDisabled : n.flags & ~FDisabled;
  return *this;
}

Element Element::textInput(TextInputClient* client) {
  Node& n = node();
  // Stores the bare pointer and takes no ownership; the client has to outlive its use through the
  // node.
  n.textInput = client;
  return *this;
}

Element Element::onInput(InputHandler h) {
  WindowCore& c = core(f_);
  // The handler is in the table, with its index on the node, before DeliverRaw runs for this node.
  c.build.tree.nodes[i_].handlerIdx = int32_t(c.build.tree.handlers.size());
  c.build.tree.handlers.push_back(std::move(h));
  DeliverRaw(c, i_);
  return *this;
}

Element Element::draw(DrawFn fn) {
  Tree& t = core(f_).build.tree;
  t.nodes[i_].drawIdx = int32_t(t.draws.size());
  t.draws.push_back(std::move(fn));
  return *this;
}

Element Element::contextMenu(MenuFn fn) {
  WindowCore& c = core(f_);
  // Same order as in onInput(): the menu is registered first, then the built-in events are
  // delivered.
  c.build.tree.nodes[i_].menuIdx = int32_t(c.build.tree.menus.size());
  c.build.tree.menus.push_back(std::move(fn));
  DeliverBuiltins(c, i_);
  return *this;
}

Element Element::accessible(AccessibleFn fn) {
  Tree& t = core(f_).build.tree;
  t.nodes[i_].accessIdx = int32_t(t.accessibles.size());
  t.accessibles.push_back(std::move(fn));
  return *this;
}

namespace {

// Shared by the event queries: answers true once for a pending bit and marks the core. The flag is
// set even when nothing is pending, so merely asking registers the element for pointer input.
bool takeEvent(WindowCore& c, Node& n, EventBit bit) {
  n.flags |= FPointer;
  if (!(n.st->events & bit)) return false;
  // Cleared before the disabled test, so that an event on a disabled element is dropped and does
  // not fire later when it is enabled. With bits 0101 pending, taking 0001 leaves 0100.
  n.st->events &= uint8_t(~bit);
  if (n.flags & FDisabled) return false;
  c.mark();
  return true;
}

}  // namespace

bool Element::clicked() {
  Node& n = node();
  return takeEvent(core(f_), n, EClick);
}
bool Element::rightClicked() {
  Node& n = node();
  return takeEvent(core(f_), n, ERightClick);
}
bool Element::doubleClicked() {
  Node& n = node();
  return takeEvent(core(f_), n, EDoubleClick);
}
bool Element::changed() {
  Node& n = node();
  // Frame::textField sets this bit and the submitted one while it builds the field, so a query on
  // the element it returns sees them in the same pass.
  return takeEvent(core(f_), n, EChanged);
}

bool Element::submitted() {
  Node& n = node();
  return takeEvent(core(f_), n, ESubmitted);
}

bool Element::hovered() {
  Node& n = node();
  // A plain read of the kept state: nothing is taken, and a disabled element still answers.
  return n.st->hovered;
}

bool Element::pressed() {
  Node& n = node();
  n.flags |= FPointer;
  // A state, not an event: it stays true for every call while the press lasts and does not mark
  // the core.
  return n.st->pressed && !(n.flags & FDisabled);
}

bool Element::pressedOutside() {
  WindowCore& c = core(f_);
  KeptState& s = *c.node(i_).st;
  // The frame's number is the once-only guard. If pass 0 of frame 7 reports, the later passes of
  // frame 7 answer false, although the presses are still listed.
  if (s.outsideReported == c.frame.number) return false;
  // One press outside is enough, even if another one fell inside. The rectangle is the kept one
  // from the last layout.
  bool outside = std::any_of(c.input.presses.begin(), c.input.presses.end(),
                             [&](Point p) { return !s.rect.contains(p); });
  if (!outside) return false;
  s.outsideReported = c.frame.number;
  c.mark();
  return true;
}

bool Element::dragged(Axis axis, Point* acc) {
  WindowCore& c = core(f_);
  Node& n = c.node(i_);
  n.flags |= FPointer | FDraggable;
  KeptState& s = *n.st;
  // A release in the frame of the last move still reports that move.
  if ((!s.dragging && s.dragDelta == Point{}) || (n.flags & FDisabled)) return false;
  float d = axis == Axis::Horizontal ? s.dragDelta.x : s.dragDelta.y;
  // Both axes are cleared: with a delta of {5, -2} a horizontal query adds 5 to acc->x and drops
  // the -2. A second call in the frame adds nothing, so movement is not counted twice.
  s.dragDelta = {};
  // A drag that did not move still answers true, but changes nothing and needs no mark.
  if (d != 0) {
    if (acc) (axis == Axis::Horizontal ? acc->x : acc->y) += d;
    c.mark();
  }
  return true;
}

bool Element::focused() { return core(f_).input.focused == id(); }

bool Element::focusVisible() { return focused() && core(f_).input.focusVisible; }

bool Element::focusWithin() {
  WindowCore& c = core(f_);
  // The chain holds the focused element and its ancestors, so this is true for the focused element
  // itself and for all that contain it.
  return std::find(c.input.focusChain.begin(), c.input.focusChain.end(), id()) != c.input.focusChain.end();
}

bool Element::shortcut(Chord ch) {
  if (!focusWithin()) return false;
  WindowCore& c = core(f_);
  ElementId me = id();
  for (Delivery& d : c.input.deliveries) {
    auto* k = d.ev.as<KeyDown>();
    // The modifiers must match exactly: Ctrl+Shift+S does not trigger a Ctrl+S chord. Keys already
    // consumed, by a field for example, are passed over.
    if (!k || d.consumed || k->key != ch.key || k->mods != ch.mods) continue;
    // Focus may have moved since the key arrived, so the key's own chain must contain this element
    // as well.
    if (std::find(d.chain.begin(), d.chain.end(), me) == d.chain.end()) continue;
    // Takes one key-down per call; a second match in the same frame is left for another call.
    Consume(c.input.deliveries, d);
    c.mark();
    return true;
  }
  return false;
}

Element Element::requestFocus() {
  WindowCore& c = core(f_);
  std::vector<ElementId> chain;
  // Runs from the element up to the root, so the element comes first and its ancestors follow.
  for (uint32_t a = i_; a != NoNode; a = c.build.tree.nodes[a].parent) chain.push_back(c.build.tree.nodes[a].id);
  // The window behind a modal may not take the keys from it: such a request waits for the
  // pass's end and holds only if the modal was not built again.
  const ElementId modal = c.input.topModal ? c.input.topModal : c.input.lastTopModal;
  if (modal && std::find(chain.begin(), chain.end(), modal) == chain.end()) {
    // There is one slot for a waiting request, so a later one replaces it.
    c.input.focusBehindModal = InputState::FocusRequest{id(), std::move(chain)};
    return *this;
  }
  // A request granted at once cancels a waiting one, which could otherwise take the focus back at
  // the end of the pass.
  c.input.focusBehindModal.reset();
  c.input.focused = id();
  c.input.focusChain = std::move(chain);
  return *this;
}

Element Element::scrollIntoView() {
  Node& n = node();
  n.flags |= FScrollIntoView;
  return *this;
}

Rect Element::lastRect() const { return core(f_).node(i_).st->rect; }

std::any& Element::stateSlot() { return core(f_).node(i_).st->user; }

void Element::stateTypeMismatch(const std::type_info& stored, const std::type_info& asked) const {
  // The names come from type_info::name(), which is implementation-defined and may be mangled.
  std::string what = "state<" + std::string(asked.name()) + ">() of an element that keeps a " + stored.name();
  CheckFailed(what, __FILE__, __LINE__);
}

}  // namespace kestrava::kit
