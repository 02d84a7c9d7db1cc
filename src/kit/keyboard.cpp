// Keyboard built-ins: the focus order (Tab, Shift+Tab) and activating the focused button
// (Enter at once, Space when it comes up), for keys no element or shortcut took.
#include <algorithm>
#include <utility>

#include "kit/detail_core.h"

namespace kestrava::kit::detail {

namespace {

// Starts at the node itself and climbs, so a disabled container disables what is inside it.
bool disabledWithin(const Tree& t, uint32_t i) {
  for (; i != NoNode; i = t.nodes[i].parent)
    if (t.nodes[i].flags & FDisabled) return true;
  return false;
}

// A node counts as inside itself.
bool inside(const Tree& t, uint32_t i, ElementId ancestor) {
  for (; i != NoNode; i = t.nodes[i].parent)
    if (t.nodes[i].id == ancestor) return true;
  return false;
}

// Ids are looked up afresh because node indices belong to the current tree; NoNode means the
// element is not built now.
uint32_t indexOf(const Tree& t, ElementId id) {
  if (!id) return NoNode;
  for (uint32_t i = 0; i < t.nodes.size(); i++)
    if (t.nodes[i].id == id) return i;
  return NoNode;
}

// The chain starts with the node and ends at its root, so it must be rebuilt whenever the focus
// changes.
void focusNode(WindowCore& c, uint32_t i) {
  const Tree& t = c.build.tree;
  c.input.focused = t.nodes[i].id;
  c.input.focusChain.clear();
  for (uint32_t a = i; a != NoNode; a = t.nodes[a].parent) c.input.focusChain.push_back(t.nodes[a].id);
  c.input.focusVisible = true;
}

// The next (or previous) focusable element in tree order, inside the top modal, wrapping.
bool moveFocus(WindowCore& c, bool back) {
  const Tree& t = c.build.tree;
  std::vector<uint32_t> order;
  // Nodes 0 and 1 are the roots of the main tree and the overlay layer, not elements to stop at.
  for (uint32_t i = 2; i < t.nodes.size(); i++) {
    // Selectable text can hold the focus but is no Tab stop.
    if (!(t.nodes[i].flags & FFocusable) || (t.nodes[i].flags & FSelectable) || disabledWithin(t, i))
      continue;
    if (c.input.topModal && !inside(t, i, c.input.topModal)) continue;
    order.push_back(i);
  }
  if (order.empty()) return false;
  auto at =
      std::find_if(order.begin(), order.end(), [&](uint32_t i) { return t.nodes[i].id == c.input.focused; });
  // Going back adds n - 1 instead of subtracting 1, which would wrap the unsigned index: from 0 of
  // 3, (0 + 2) % 3 is 2. Without a current stop, Tab starts at the first and Shift+Tab at the
  // last.
  size_t n = order.size(), next;
  if (at == order.end())
    next = back ? n - 1 : 0;
  else
    next = (size_t(at - order.begin()) + (back ? n - 1 : 1)) % n;
  focusNode(c, order[next]);
  return true;
}

// The focused element when it is an enabled button.
Node* focusedButton(WindowCore& c) {
  uint32_t i = indexOf(c.build.tree, c.input.focused);
  if (i == NoNode) return nullptr;
  Node& n = c.build.tree.nodes[i];
  if (n.kind != Kind::Button || disabledWithin(c.build.tree, i)) return nullptr;
  return &n;
}

// Leaves the click as an event bit in the button's kept state and lists its id as touched; no
// handler is called here.
void activate(WindowCore& c, Node& button) {
  button.st->events |= EClick;
  c.input.touched.push_back(button.id);
}

}  // namespace

bool KeyboardBuiltins(WindowCore& c) {
  bool acted = false;
  for (Delivery& d : c.input.deliveries) {
    auto* k = d.ev.as<KeyDown>();
    if (!k || d.consumed) continue;
    if (k->key == Key::Tab && (k->mods == 0 || k->mods == ModShift)) {
      if (moveFocus(c, k->mods == ModShift)) Consume(c.input.deliveries, d), acted = true;
    } else if ((k->key == Key::Enter || k->key == Key::Space) && k->mods == 0) {
      Node* b = d.chain.empty() ? nullptr : focusedButton(c);  // none behind a modal
      if (!b) continue;
      Consume(c.input.deliveries, d);
      if (k->key == Key::Enter) {
        activate(c, *b);
      } else {
        // Space only arms the button and shows it pressed; the click waits for the key-up.
        c.input.spaceArmed = b->id;
        b->st->pressed = true;
      }
      acted = true;
    }
  }
  // Runs after the key-downs, so a Space pressed and released within one batch still clicks.
  for (const KeyUp& u : c.input.keyUps) {
    if (u.key != Key::Space || !c.input.spaceArmed) continue;
    // Disarmed before the lookup, so a button that is gone leaves nothing armed.
    ElementId armed = std::exchange(c.input.spaceArmed, 0);
    uint32_t i = indexOf(c.build.tree, armed);
    if (i == NoNode) continue;
    Node& n = c.build.tree.nodes[i];
    n.st->pressed = false;
    // Moving the focus away or disabling the button while Space is held cancels the click, though
    // the pressed look is cleared either way.
    if (armed == c.input.focused && focusedButton(c)) activate(c, n);
    acted = true;
  }
  return acted;
}

}  // namespace kestrava::kit::detail
