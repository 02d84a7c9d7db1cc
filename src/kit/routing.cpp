// Input routing: hit testing on the last laid-out tree, kept pointer and focus state,
// and the raw events handed to handlers and built-in behaviour during the first pass.
#include <algorithm>
#include <cmath>

#include "kit/detail_core.h"
#include "kit/menu_state.h"
#include "kit/scroll_thumb.h"

namespace kestrava::kit::detail {

namespace {

// Turns a batch of raw input events into kept pointer and focus state and a list of deliveries,
// then offers those deliveries to elements while a tree is built. ProcessEvents runs a Router over
// the last laid-out tree and records targets by element id, since node indices may differ between
// trees. During pass 0, DeliverRaw lets handlers consume deliveries, and DeliverBuiltins scrolls
// or opens menus with ones not yet consumed. The hit test, which UpdateHover also uses, tries
// children front to back and appends the hit path deepest first, leaving the output untouched on a
// miss.
bool hit(const Tree& t, uint32_t i, Point p, std::vector<uint32_t>& out) {
  const Node& n = t.nodes[i];
  if (n.transformIdx >= 0) p = t.transforms[size_t(n.transformIdx)].about(n.rect).inverted().map(p);
  bool inside = n.rect.contains(p);
  bool clips = n.flags & FClip;
  if (!inside && clips) return false;
  // Children of a clipping element are hit only inside its padding box.
  if (clips && !PaddingBox(n).contains(p))
    return inside && !(n.flags & FPassThrough) ? (out.push_back(i), true) : false;
  if (n.flags & FZChildren) {
    std::vector<uint32_t> order;
    ChildrenInZOrder(t, n, order);
    for (auto ch = order.rbegin(); ch != order.rend(); ++ch) {
      if (hit(t, *ch, p, out)) {
        out.push_back(i);
        return true;
      }
    }
  } else {
    for (uint32_t ch = n.last; ch != NoNode; ch = t.nodes[ch].prev) {  // the last painted lies in front
      if (hit(t, ch, p, out)) {
        out.push_back(i);
        return true;
      }
    }
  }
  if (inside && !(n.flags & FPassThrough)) {
    out.push_back(i);
    return true;
  }
  return false;
}

// An element that fails this is passed over even when hit, so a press on a plain child of a button
// goes to the button.
bool takesPointer(const Node& n) {
  return n.handlerIdx >= 0 || (n.flags & (FPointer | FShield | FFocusable)) || n.kind == Kind::Button;
}

Point local(Point p, const Node& n) { return {p.x - n.st->rect.x, p.y - n.st->rect.y}; }

// Positions in the coordinates the element was laid out in, before any transformation.
InputEvent untransformed(const InputEvent& ev, const Tree& t, uint32_t i) {
  InputEvent e = ev;
  std::visit(
      [&](auto& d) {
        if constexpr (requires { d.pos; }) d.pos = UntransformedPoint(t, i, d.pos);
      },
      e.data);
  return e;
}

InputEvent toLocal(const InputEvent& ev, const Node& n) {
  InputEvent e = ev;
  std::visit(
      [&](auto& d) {
        if constexpr (requires { d.pos; }) d.pos = local(d.pos, n);
      },
      e.data);
  return e;
}

std::vector<ElementId> idsUp(const Tree& t, uint32_t i) {
  std::vector<ElementId> ids;
  for (; i != NoNode; i = t.nodes[i].parent) ids.push_back(t.nodes[i].id);
  return ids;
}

// Handles one batch of events. chain holds indices into t, so the tree must not change meanwhile.
// It describes the point last given to target(), and code that reads it relies on that call having
// come first.
struct Router {
  WindowCore& c;
  const Tree& t;
  std::vector<uint32_t> chain;  // deepest first
  Point lastPos;

  // The innermost element that takes pointer input at p, or NoNode; fills chain.
  uint32_t target(Point p) {
    chain.clear();
    HitChain(t, p, chain);
    std::reverse(chain.begin(), chain.end());
    for (uint32_t i : chain)
      if (takesPointer(t.nodes[i])) return i;
    return NoNode;
  }

  void deliver(const InputEvent& ev, uint32_t to, bool pointer) {
    if (to == NoNode) return;
    c.input.deliveries.push_back(
        {t.transforms.empty() ? ev : untransformed(ev, t, to), idsUp(t, to), pointer, false});
  }

  // Keeps the focus from before the press as well as the one the press leaves. The first copy must
  // be taken before moveFocusOnPress() overwrites the focus.
  void focusOnPress() {
    c.input.focusVisible = false;
    c.input.beforePress = {c.input.focused, c.input.focusChain};
    moveFocusOnPress();
    c.input.pressLeft = c.input.focused;
  }

  // An FKeepFocus element anywhere on the path leaves the focus alone, so the whole chain is
  // checked for it first. Otherwise the innermost focusable element that is not disabled takes the
  // focus, and without one the focus is cleared.
  void moveFocusOnPress() {
    for (uint32_t i : chain)
      if (t.nodes[i].flags & FKeepFocus) return;
    for (uint32_t i : chain) {
      if ((t.nodes[i].flags & FFocusable) && !(t.nodes[i].flags & FDisabled)) {
        c.input.focused = t.nodes[i].id;
        c.input.focusChain = idsUp(t, i);
        return;
      }
    }
    c.input.focused = 0;
    c.input.focusChain.clear();
  }

  KeptState* pressedState() {
    auto it = c.build.states.find(c.input.pressedId);
    return it == c.build.states.end() ? nullptr : &it->second;
  }

  uint32_t indexOf(ElementId id) {
    for (uint32_t i = 0; i < t.nodes.size(); i++)
      if (t.nodes[i].id == id) return i;
    return NoNode;
  }

  // A primary press on a scrollbar's track takes the thumb (centred on the press when it
  // lands beside the thumb); the container keeps it until the release.
  bool takeThumb(const PointerDown& d) {
    if (d.button != PrimaryButton) return false;
    for (uint32_t i : chain) {
      const Node& n = t.nodes[i];
      if (n.kind != Kind::Scroll || !(n.flags & FScrollbars)) continue;
      auto r = ScrollbarOf(c, n);
      if (!r || !r->track.contains(d.pos)) continue;
      bool vert = n.dir == Axis::Vertical;
      float at = vert ? d.pos.y : d.pos.x, start = vert ? r->thumb.y : r->thumb.x,
            len = vert ? r->thumb.h : r->thumb.w;
      n.st->thumbDrag = int(n.dir);
      // On a thumb from 0 to 100, a press at 50 keeps a grab of 50. A press beside it, at 120,
      // takes half the length, also 50, which centres the thumb on the pointer.
      n.st->thumbGrab = at >= start && at < start + len ? at - start : len / 2;
      c.input.pressedId = n.id;
      n.st->pressed = true;
      dragThumb(n, d.pos);
      return true;
    }
    return false;
  }

  // Leaves the wanted offset in thumbTo and does not change scroll itself. Subtracting the grab
  // turns the pointer position into the start of the thumb, so the thumb does not jump when a drag
  // begins in its middle.
  void dragThumb(const Node& n, Point pos) {
    auto r = ScrollbarOf(c, n);
    if (!r) return;
    bool vert = n.dir == Axis::Vertical;
    const KeptState& s = *n.st;
    double view = vert ? s.viewport.h : s.viewport.w, content = vert ? s.content.h : s.content.w;
    ScrollbarModel m{n.dir, n.rect, view, content, vert ? s.scroll.y : s.scroll.x, r->style};
    n.st->thumbTo = float(OffsetForThumb(m, (vert ? pos.y : pos.x) - n.st->thumbGrab));
  }

  void down(const InputEvent& ev, const PointerDown& d) {
    c.input.pointerPos = d.pos;
    c.input.restBroken = true;
    c.input.presses.push_back(d.pos);
    // Must come before takeThumb() and focusOnPress(), which both read the chain it fills.
    uint32_t T = target(d.pos);
    if (takeThumb(d)) return;
    focusOnPress();
    if (T != NoNode) {
      KeptState& s = *t.nodes[T].st;
      c.input.touched.push_back(t.nodes[T].id);
      if (d.button == PrimaryButton) {
        c.input.pressedId = t.nodes[T].id;
        c.input.pressAt = d.pos;
        s.pressed = true;
        s.dragging = false;
        s.dragDelta = {};
        if (d.clicks == 2) s.events |= EDoubleClick;
      } else if (d.button == SecondaryButton) {
        s.events |= ERightClick;
      }
    }
    lastPos = d.pos;
    // When nothing hit takes pointer input, the innermost hit element stands in, so a context menu
    // on one of its ancestors can still find the press.
    deliver(ev, T != NoNode ? T : (chain.empty() ? NoNode : chain.front()), true);
  }

  void up(const InputEvent& ev, const PointerUp& u) {
    c.input.pointerPos = u.pos;
    if (u.button == PrimaryButton && c.input.pressedId) {
      uint32_t P = indexOf(c.input.pressedId);
      c.input.touched.push_back(c.input.pressedId);
      if (KeptState* s = pressedState()) {
        // Worked out before the flags below are reset. A release over the element's kept rectangle
        // is a click unless the thumb or the element was being dragged.
        bool inside = P != NoNode && s->rect.contains(UntransformedPoint(t, P, u.pos));
        if (inside && s->thumbDrag < 0 && !s->dragging) s->events |= EClick;
        s->thumbDrag = -1;
        s->pressed = false;
        s->dragging = false;
      }
      c.input.pressedId = 0;
      deliver(ev, P, true);
      return;
    }
    deliver(ev, target(u.pos), true);
  }

  void move(const InputEvent& ev, const PointerMove& m) {
    c.input.pointerPos = m.pos;
    c.input.restSince = ev.time;
    c.input.restBroken = false;
    if (c.input.pressedId) {
      c.input.touched.push_back(c.input.pressedId);
      uint32_t P = indexOf(c.input.pressedId);
      if (P != NoNode && t.nodes[P].st->thumbDrag >= 0) {
        dragThumb(t.nodes[P], m.pos);
        lastPos = m.pos;
        return;
      }
      if (KeptState* s = pressedState()) {
        if (s->dragging) {
          // Moves in one batch add up: if a drag starts 20 from the press and the next move goes 5
          // further, the delta is 25.
          s->dragDelta.x += m.pos.x - lastPos.x;
          s->dragDelta.y += m.pos.y - lastPos.y;
        } else if (P != NoNode && (t.nodes[P].flags & FDraggable) &&
                   std::hypot(m.pos.x - c.input.pressAt.x, m.pos.y - c.input.pressAt.y) > DragThreshold) {
          // Only an element that takes drags turns a slide into one; for any other a
          // release back over it is still a click, however far the pointer went.
          // Past the threshold the drag starts, with the whole way from the press.
          s->dragging = true;
          s->dragDelta.x += m.pos.x - c.input.pressAt.x;
          s->dragDelta.y += m.pos.y - c.input.pressAt.y;
        }
      }
      lastPos = m.pos;
      deliver(ev, P, true);
      return;
    }
    lastPos = m.pos;
    deliver(ev, target(m.pos), true);
  }

  void wheel(const InputEvent& ev, const Wheel& w) {
    c.input.pointerPos = w.pos;
    uint32_t T = target(w.pos);
    deliver(ev, T != NoNode ? T : (chain.empty() ? NoNode : chain.front()), true);
  }

  // Without a focus only window shortcuts can take keys. A text input right after a
  // key-down that typed the same text is that key's text.
  void keyboard(const InputEvent& ev, const InputEvent* before) {
    // Under a modal overlay only what the modal holds takes keys; the window behind
    // keeps its focus but sees none of them (Escape still reaches the modal).
    bool behindModal = c.input.topModal && std::find(c.input.focusChain.begin(), c.input.focusChain.end(),
                                                     c.input.topModal) == c.input.focusChain.end();
    c.input.deliveries.push_back(
        {ev, behindModal ? std::vector<ElementId>{} : c.input.focusChain, false, false});
    auto* text = ev.as<TextInput>();
    if (!text || !before || c.input.deliveries.size() < 2) return;
    auto* k = before->as<KeyDown>();
    // The delivery before the one just pushed. For a key "a" and its text "a" at indices 0 and 1,
    // the key's typed becomes 1. An index stays valid when the vector grows, where a pointer might
    // not.
    Delivery& prev = c.input.deliveries[c.input.deliveries.size() - 2];
    if (k && !k->text.empty() && k->text == text->text && prev.ev.as<KeyDown>() && prev.typed < 0)
      prev.typed = int32_t(c.input.deliveries.size() - 1);
  }
};

}  // namespace

// Fills chain outermost first and returns its length, 0 on a miss. chain should come in empty,
// because a hit in the overlay layer appends to it without clearing it.
int HitChain(const Tree& t, Point p, std::vector<uint32_t>& chain) {
  // The overlay layer lies over the window.
  if (t.nodes.size() > 1 && hit(t, 1, p, chain)) {
    if (chain.back() == 1) chain.pop_back();  // the bare layer is not a target
    if (!chain.empty()) {
      chain.push_back(1);
      std::reverse(chain.begin(), chain.end());
      return int(chain.size());
    }
  }
  // Reached on a miss in the overlay layer or when the bare layer alone was hit; the window is
  // then tested as if nothing lay over it.
  chain.clear();
  if (!t.nodes.empty()) hit(t, 0, p, chain);
  std::reverse(chain.begin(), chain.end());
  return int(chain.size());
}

// Runs the events in order against the last tree. clickMods follows presses and releases alone, so
// letting go of Ctrl after the release in the same batch changes mods but not the modifiers of the
// click.
void ProcessEvents(WindowCore& c, std::vector<InputEvent>& events) {
  Router r{c, c.build.last, {}, c.input.pointerPos.value_or(Point{})};
  const InputEvent* before = nullptr;
  for (const InputEvent& ev : events) {
    if (auto* d = ev.as<PointerDown>())
      c.input.mods = c.input.clickMods = d->mods, r.down(ev, *d);
    else if (auto* u = ev.as<PointerUp>())
      c.input.mods = c.input.clickMods = u->mods, r.up(ev, *u);
    else if (auto* m = ev.as<PointerMove>())
      c.input.mods = m->mods, r.move(ev, *m);
    else if (auto* w = ev.as<Wheel>())
      c.input.mods = w->mods, r.wheel(ev, *w);
    else if (ev.as<PointerLeave>())
      c.input.pointerPos.reset(), c.input.restBroken = true;
    else if (auto* m = ev.as<ModifiersChanged>())
      c.input.mods = m->mods;
    else if (auto* k = ev.as<KeyUp>())
      c.input.keyUps.push_back(*k);
    else {
      if (auto* k = ev.as<KeyDown>()) c.input.mods = k->mods;
      r.keyboard(ev, before);
    }
    // Also set for events that make no delivery, so a key-up between a key-down and a text keeps
    // the two from being paired.
    before = &ev;
  }
}

// Works in the first pass alone, so later passes do not hand the same events to the handler again.
// The node must have a handler, since handlerIdx is used as an index.
void DeliverRaw(WindowCore& c, uint32_t i) {
  if (c.frame.pass != 0) return;
  ElementId id = c.build.tree.nodes[i].id;
  InputHandler handler = c.build.tree.handlers[size_t(c.build.tree.nodes[i].handlerIdx)];
  for (size_t k = 0; k < c.input.deliveries.size(); k++) {
    Delivery& d = c.input.deliveries[k];
    if (d.consumed || d.chain.empty()) continue;
    // A pointer event is for its target alone, the front of the chain; a key may go to an element
    // anywhere on the focus chain.
    if (d.pointer ? d.chain[0] != id : std::find(d.chain.begin(), d.chain.end(), id) == d.chain.end())
      continue;
    InputEvent ev = toLocal(d.ev, c.build.tree.nodes[i]);
    c.mark();
    // A handler may query shortcuts, which touch the deliveries: index again afterwards.
    if (handler(ev)) Consume(c.input.deliveries, c.input.deliveries[k]);
  }
}

// Looks for the element anywhere in the chain, for pointer events too, so a wheel over a child
// reaches the container around it. Whoever uses a delivery first consumes it, so inner elements
// have to be called before outer ones.
void DeliverBuiltins(WindowCore& c, uint32_t i) {
  if (c.frame.pass != 0) return;
  Node& n = c.build.tree.nodes[i];
  for (Delivery& d : c.input.deliveries) {
    if (d.consumed || std::find(d.chain.begin(), d.chain.end(), n.id) == d.chain.end()) continue;
    if (n.kind == Kind::Scroll || n.kind == Kind::Popup) {
      auto* w = d.ev.as<Wheel>();
      if (!w) continue;
      bool vert = n.kind == Kind::Popup || n.dir == Axis::Vertical;
      float delta = vert ? w->dy : (w->dx != 0 ? w->dx : w->dy);
      if (delta == 0) continue;
      KeptState& s = *n.st;
      float& off = vert ? s.scroll.y : s.scroll.x;
      float mx = vert ? s.scrollMax.y : s.scrollMax.x;
      // With an offset of 30 and a maximum of 50, a delta of 40 gives 50. The inner max keeps the
      // upper bound from falling below 0, which std::clamp does not allow.
      float next = std::clamp(off + delta, 0.f, std::max(0.f, mx));
      // A container that cannot move that way leaves the wheel to an enclosing one.
      if (next == off) continue;
      off = next;
      if (n.boundScroll) n.boundScroll->offset = s.scroll;
      d.consumed = true;
      c.mark();
    } else if (n.menuIdx >= 0) {
      auto* p = d.ev.as<PointerDown>();
      if (!p || p->button != SecondaryButton) continue;
      c.input.contextMenuFor = n.id;
      OpenMenu(c, i, p->pos);
      d.consumed = true;
      c.mark();
    }
  }
}

// Clears the old hover through the state map, because an element hovered before may be gone, then
// marks the path under the pointer in the last tree. Without a pointer position the hover stays
// empty and the cursor is the arrow.
void UpdateHover(WindowCore& c) {
  for (ElementId id : c.input.hoverChain) {
    auto it = c.build.states.find(id);
    if (it != c.build.states.end()) it->second.hovered = false;
  }
  c.input.hoverChain.clear();
  c.input.cursor = CursorShape::Arrow;
  if (!c.input.pointerPos) return;
  std::vector<uint32_t> chain;
  HitChain(c.build.last, *c.input.pointerPos, chain);
  bool cursorSet = false;
  // The chain is outermost first, so walking it backwards lets the innermost element with a cursor
  // decide.
  for (size_t k = chain.size(); k-- > 0;) {
    const Node& n = c.build.last.nodes[chain[k]];
    n.st->hovered = true;
    c.input.hoverChain.push_back(n.id);
    if (!cursorSet && (n.flags & FCursor)) c.input.cursor = n.cursor, cursorSet = true;
  }
}

}  // namespace kestrava::kit::detail
