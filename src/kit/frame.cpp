// The frame context: containers, leaves and the overlay layer.
#include "kit/frame.h"

#include "kit/detail_core.h"

namespace kestrava::kit {

using namespace detail;

Size Frame::size() const { return c_->frame.size; }
TimePoint Frame::time() const { return c_->frame.time; }
float Frame::scale() const { return c_->frame.scale; }
int Frame::pass() const { return c_->frame.pass; }
const Theme& Frame::theme() const { return c_->theme; }
// Label buttons and modal cards read the theme while they are being built, so a change in mid-pass
// reaches only the ones built after it.
void Frame::setTheme(const Theme& t) { c_->theme = t; }
const std::string& Frame::locale() const { return c_->locale; }
Shaper& Frame::shaper() const { return *c_->shaper; }
Services Frame::services() const { return Services(c_->services); }
Mods Frame::modifiers() const { return c_->input.mods; }
Mods Frame::clickModifiers() const { return c_->input.clickMods; }
std::optional<Point> Frame::pointer() const { return c_->input.pointerPos; }

// Takes one key-down per call, the first that matches, so two presses in one frame need two calls.
// Build order decides who gets it: whatever asks first in the pass consumes it.
bool Frame::shortcut(Chord ch) {
  for (Delivery& d : c_->input.deliveries) {
    auto* k = d.ev.as<KeyDown>();
    // Modifiers are compared for equality: {0, Key::Enter} does not match Ctrl+Enter.
    if (!k || d.consumed || k->key != ch.key || k->mods != ch.mods) continue;
    Consume(c_->input.deliveries, d);
    c_->mark();
    return true;
  }
  return false;
}

Frame& Frame::key(std::string_view k) {
  c_->build.pendingKey = std::string(k);
  // At most one of the two pending keys is set, so the last call wins: key("a").key(3) leaves only
  // 3.
  c_->build.pendingIntKey.reset();
  return *this;
}

Frame& Frame::key(int64_t k) {
  c_->build.pendingIntKey = k;
  c_->build.pendingKey.reset();
  return *this;
}

namespace {

// Children run between open and close, so they nest under node i, and the handle is made only
// after they are complete. With null children the node is never opened and stays a leaf.
Element container(WindowCore* c, Frame* f, Kind k, Axis dir, Children* children) {
  uint32_t i = c->addNode(k);
  c->node(i).dir = dir;
  if (children) {
    c->open(i);
    (*children)();
    c->close();
  }
  return Element(f, i);
}

}  // namespace

Element Frame::box() { return container(c_, this, Kind::Box, Axis::Vertical, nullptr); }
Element Frame::box(Children ch) { return container(c_, this, Kind::Box, Axis::Vertical, &ch); }
Element Frame::row(Children ch) { return container(c_, this, Kind::Box, Axis::Horizontal, &ch); }
Element Frame::column(Children ch) { return container(c_, this, Kind::Box, Axis::Vertical, &ch); }
Element Frame::grid(Children ch) { return container(c_, this, Kind::Grid, Axis::Horizontal, &ch); }
Element Frame::element(FnRef<void(Element)> content) {
  uint32_t i = c_->addNode(Kind::Box);
  c_->open(i);
  // The node is still open here, so what content builds lands inside the box whose handle it
  // receives.
  content(Element(this, i));
  c_->close();
  return Element(this, i);
}
Element Frame::custom() { return container(c_, this, Kind::Box, Axis::Vertical, nullptr); }

namespace {

// A thumb drag moves the offset when the container is built, so the owner's record sees it.
void applyThumb(Node& n) {
  // Only the coordinate along the container's axis changes: with scroll {0, 30} and thumbTo 120, a
  // vertical container ends at {0, 120}.
  KeptState& s = *n.st;
  if (!s.thumbTo) return;
  (n.dir == Axis::Vertical ? s.scroll.y : s.scroll.x) = *s.thumbTo;
  // Used once; left set, it would override the owner's offset again at every later build.
  s.thumbTo.reset();
  if (n.boundScroll) n.boundScroll->offset = s.scroll;
}

Element scrollNode(WindowCore* c, Frame* f, Axis axis, ScrollState* bound, Children& ch) {
  uint32_t i = c->addNode(Kind::Scroll);
  Node& n = c->node(i);
  n.dir = axis;
  n.flags |= FClip;
  if (bound) {
    n.boundScroll = bound;
    n.st->scroll = bound->offset;  // the owner may have moved it
  }
  // Has to follow the copy from bound: the other way round, the owner's old offset would overwrite
  // the drag.
  applyThumb(n);
  c->open(i);
  ch();
  c->close();
  // Comes after ch, so a key the content took with shortcut() is already consumed by now.
  DeliverBuiltins(*c, i);
  return Element(f, i);
}

}  // namespace

Element Frame::scroll(Axis axis, Children ch) { return scrollNode(c_, this, axis, nullptr, ch); }
Element Frame::scroll(Axis axis, ScrollState& state, Children ch) {
  return scrollNode(c_, this, axis, &state, ch);
}

Element Frame::text(std::string_view s) {
  uint32_t i = c_->addNode(Kind::Text);
  c_->node(i).text = c_->build.tree.texts.add(s);
  return Element(this, i);
}

// Buttons are in the keyboard focus order: Enter and Space activate the focused one.
Element Frame::button(Children content) {
  return container(c_, this, Kind::Button, Axis::Horizontal, &content).alignItems(Align::Center).focusable();
}

namespace {

Element labelButton(WindowCore* c, Frame* f, ButtonLook look, std::string_view label) {
  uint32_t i = c->addNode(Kind::Button);
  c->node(i).look = look;
  c->node(i).dir = Axis::Horizontal;
  c->node(i).alignItems = Align::Center;
  c->node(i).justify = Justify::Center;
  c->node(i).flags |= FFocusable | FPointer;
  c->open(i);
  f->text(label).singleLine();
  c->close();
  const Theme& t = c->theme;
  Element e(f, i);
  // Styled before the handle is returned, so calls the caller chains onto it run after these
  // defaults.
  e.padding(t.spacing * 1.5f, t.spacing * 3.5f).radius(t.cornerRadius * 0.75f);
  if (look == ButtonLook::Plain) e.border(1, t.border);
  return e;
}

}  // namespace

Element Frame::primaryButton(std::string_view label) {
  return labelButton(c_, this, ButtonLook::Primary, label);
}
Element Frame::plainButton(std::string_view label) { return labelButton(c_, this, ButtonLook::Plain, label); }

Element Frame::divider() { return container(c_, this, Kind::Divider, Axis::Vertical, nullptr); }

Element Frame::popup(Element anchor, Corner anchorCorner, Corner popupCorner, Children ch) {
  uint32_t i = c_->addLayerNode(Kind::Popup);
  Node& n = c_->node(i);
  // Only the anchor's index is stored; nothing is positioned here.
  n.anchor = anchor.i_;
  n.anchorCorner = anchorCorner;
  n.popupCorner = popupCorner;
  c_->open(i);
  ch();
  c_->close();
  DeliverBuiltins(*c_, i);  // a pop-up given less height than its content scrolls
  return Element(this, i);
}

Element Frame::overlay(Children ch) {
  uint32_t i = c_->addLayerNode(Kind::Layer);
  c_->node(i).flags |= FPassThrough;  // only what it holds takes input
  c_->open(i);
  ch();
  c_->close();
  return Element(this, i);
}

// The content is built before the backdrop click and Escape are looked at, so it can clear open
// itself or take the Escape first. The pass that closes the modal therefore still contains its
// nodes, though the answer is already false.
bool Frame::modal(bool& open, Children ch) {
  if (!open) return false;
  const Theme& t = c_->theme;
  uint32_t m = c_->addLayerNode(Kind::Modal);
  c_->node(m).flags |= FShield | FPointer;
  c_->node(m).background = Color{0, 0, 0, 115};
  c_->node(m).alignItems = Align::Center;
  c_->node(m).justify = Justify::Center;
  c_->open(m);
  uint32_t card = c_->addNode(Kind::Card);
  c_->open(card);
  ch();
  c_->close();
  c_->close();
  Element(this, card)
      .inputShield()
      .background(t.surface)
      .border(1, t.border)
      .radius(t.cornerRadius)
      .padding(t.spacing * 4)
      .shadow({0, 8, 24, 0, Color{0, 0, 0, 89}})
      .alignSelf(Align::Center);
  Element backdrop(this, m);
  ElementId id = backdrop.id();
  if (backdrop.clicked()) open = false;
  // With several modals open, only the one named by lastTopModal takes Escape, whatever their
  // build order; 0 lets the first one built have it. If open is already false, the key is left for
  // others.
  if (open && (c_->input.lastTopModal == 0 || c_->input.lastTopModal == id)) {
    for (Delivery& d : c_->input.deliveries) {
      auto* k = d.ev.as<KeyDown>();
      // Escape with a modifier held, such as Shift+Escape, does not close the modal.
      if (!k || d.consumed || k->key != Key::Escape || k->mods != 0) continue;
      Consume(c_->input.deliveries, d);
      open = false;
      c_->mark();
      // One press closes one modal; a second Escape in the same frame stays unconsumed here.
      break;
    }
  }
  // Each open modal overwrites this, so after the pass it names the last one built. It is set even
  // if the modal has just closed, but not by one that was closed on entry.
  c_->input.topModal = id;
  return open;
}

}  // namespace kestrava::kit
