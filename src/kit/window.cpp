// The frame loop: posted closures, view passes, layout, kept-state sweep and paint.
#include "kit/window.h"

#include <algorithm>

#include "kit/detail_core.h"
#include "kit/menu_state.h"

namespace kestrava::kit {

using namespace detail;

namespace {

// Fixed ids let the two top nodes find their kept state again in each frame; neither is 0, which
// stands for no element in the focus, press and modal fields.
constexpr ElementId RootId = 0x5EED0001, LayerId = 0x5EED0002;
constexpr int MaxPasses = 3;

// Empties the tree and the builder's leftovers so that a pass starts from nothing. The reservation
// follows the last tree's size: 800 nodes give room for 800 + 100 + 16 = 916.
void startTree(WindowCore& c) {
  c.build.tree.clear();
  c.build.tree.nodes.reserve(c.build.last.nodes.size() + c.build.last.nodes.size() / 8 + 16);  // room to grow
  c.build.stack.clear();
  c.build.pendingKey.reset();
  c.build.pendingIntKey.reset();
#ifndef NDEBUG
  c.build.builtIds.clear();
#endif
  // The order fixes the indices: the root is node 0 and the layer node 1. The stack then starts
  // with 0, so what the view builds goes under the root.
  for (ElementId id : {RootId, LayerId}) {
    Node& n = c.build.tree.nodes.emplace_back();
    n.id = id;
    n.st = &c.stateFor(id);
  }
  c.build.stack.push_back(0);
}

// A request from behind the last frame's modal holds when this pass built no modal, or
// built one the element lies in (the window's modal was exchanged for one around it).
void settleFocusBehindModal(WindowCore& c) {
  auto& req = c.input.focusBehindModal;
  if (!req) return;
  // The chain lists the ids the element lies in. The request is dropped below whether it held or
  // not, so it is judged by one pass only.
  if (!c.input.topModal || std::find(req->chain.begin(), req->chain.end(), c.input.topModal) != req->chain.end()) {
    c.input.focused = req->id;
    c.input.focusChain = std::move(req->chain);
  }
  req.reset();
}

// Runs once per full frame, after the last pass, because the events must stay readable while the
// view may still run again.
void sweep(WindowCore& c) {
  // Unasked events do not wait for a later frame.
  for (ElementId id : c.input.touched) {
    auto it = c.build.states.find(id);
    if (it == c.build.states.end()) continue;
    it->second.events = 0;
    it->second.dragDelta = {};
  }
  c.input.touched.clear();
  // States not built in this frame are dead (stateFor starts them afresh); erasing them
  // waits until they are a good share, so that one element coming and going does not
  // cost a walk over every state each frame.
  size_t dead = c.build.states.size() - c.build.seenCount;
  // With 400 states kept, erasing starts only when more than 400 / 4 + 64 = 164 of them are dead.
  if (dead > c.build.states.size() / 4 + 64)
    std::erase_if(c.build.states, [&](auto& kv) { return kv.second.seen != c.frame.number; });
  auto built = [&](ElementId id) {
    auto it = c.build.states.find(id);
    return it != c.build.states.end() && it->second.seen == c.frame.number;
  };
  // A dead state may still be in the map, so being built is judged by the frame number and not by
  // finding the id. Focus and press are let go when their element is gone.
  if (c.input.focused && !built(c.input.focused)) {
    c.input.focused = 0;
    c.input.focusChain.clear();
  }
  if (c.input.pressedId && !built(c.input.pressedId)) c.input.pressedId = 0;
}

}  // namespace

// Keeps the shaper's address, so the shaper must outlive the window. The core also points back at
// this window as its repaint sink, which copying would break.
Window::Window(ViewFn view, Shaper& shaper) : c_(std::make_unique<WindowCore>()) {
  c_->view = std::move(view);
  c_->shaper = &shaper;
  c_->sink = this;
}

// Closures still queued may hold handles of this window; they go with it.
Window::~Window() { c_->services->close(); }

Services Window::services() const { return Services(c_->services); }
void Window::setWakeup(std::function<void()> fn) { c_->services->setWakeup(std::move(fn)); }
void Window::setLocale(std::string locale) { c_->locale = std::move(locale); }
void Window::setActive(bool active) { c_->active = active; }
void Window::setClock(const Clock& clock) { c_->services->setClock(clock); }
void Window::setView(ViewFn view) { c_->view = std::move(view); }

bool Window::pending(TimePoint now) const {
  return !c_->frame.hadFrame || c_->services->due(now) || c_->frame.paintOnlyWanted ||
         (c_->frame.repaintAt && *c_->frame.repaintAt <= now);
}

// The earlier of the services' deadline and the asked repaint; when only one is set that one
// counts, and with neither there is no timer to arm.
std::optional<TimePoint> Window::nextDeadline() const {
  auto a = c_->services->deadline(), b = c_->frame.repaintAt;
  if (a && b) return std::min(*a, *b);
  return a ? a : b;
}

FrameKind Window::runFrame(FrameInput in) {
  WindowCore& c = *c_;
  bool ran = false;
  // Closures run before the view so that what they change is built in this same frame; running
  // even one of them makes the frame a full one.
  for (auto& fn : c.services->takePosted(in.time)) {
    fn();
    ran = true;
  }
  // takeRedraw stands first because || stops at the first true operand: placed later, it could be
  // skipped and its request would be left for another frame.
  bool full = c.services->takeRedraw(in.time) || ran || !c.frame.hadFrame || !in.events.empty() ||
              in.size != c.frame.size || in.scale != c.frame.scale;
  c.frame.time = in.time;
  // Nothing to build: either the last tree is painted again or, when woken before repaintAt, the
  // frame is None and the repaint time stays set.
  if (!full) {
    bool repaint = c.frame.paintOnlyWanted || (c.frame.repaintAt && *c.frame.repaintAt <= in.time);
    if (!repaint) return FrameKind::None;
    c.frame.paintOnlyWanted = false;
    c.frame.repaintAt.reset();
    return FrameKind::PaintOnly;
  }
  c.frame.size = in.size;
  c.frame.scale = in.scale;
  c.frame.hadFrame = true;
  c.frame.paintOnlyWanted = false;
  c.frame.repaintAt.reset();
  // The new number is what marks a state as built in this frame; sweep treats states with another
  // number as dead.
  c.frame.number++;
  c.build.seenCount = 0;
  c.input.presses.clear();
  c.input.deliveries.clear();
  c.input.contextMenuFor.reset();
  c.input.keyUps.clear();
  // Input is handled before the first pass, while build.last still holds the previous frame's
  // tree, so the view can ask for the outcome as it builds.
  ProcessEvents(c, in.events);
  UpdateHover(c);
  // Saved here because each pass sets topModal back to 0 and finds it anew.
  c.input.lastTopModal = c.input.topModal;
  Frame f(&c);
  int pass = 0;
  // The view is built again as long as a pass reported something, since code that ran earlier in
  // that pass may have used the old value. MaxPasses ends views that report every time.
  for (; pass < MaxPasses; pass++) {
    c.frame.pass = pass;
    c.frame.reported = false;
    c.input.topModal = 0;
    startTree(c);
    // Keys are taken for the menu, and given to the built-in behaviour below, in the first pass
    // only, so a repeated pass does not act on them twice.
    if (pass == 0) TakeMenuKeys(c);
    c.view(f);
    BuildMenu(c, f);
    settleFocusBehindModal(c);
    if (pass == 0 && KeyboardBuiltins(c)) c.mark();
    if (!c.frame.reported) break;
  }
  // A break leaves pass at the index of the last pass, so a quiet first pass gives 1; running out
  // leaves it at 3, and min keeps 4 from being told.
  c.frame.lastPasses = std::min(pass + 1, MaxPasses);
  sweep(c);
  Layout(c);
  // From here on the queries see the new tree. The old one's storage goes back to build.tree,
  // where the next startTree clears it.
  std::swap(c.build.tree, c.build.last);
  // Layout may have moved elements under a resting pointer, so the hover is worked out again on
  // the new tree.
  UpdateHover(c);
  return FrameKind::Full;
}

void Window::paint(Painter& p) { PaintTree(*c_, p); }

CursorShape Window::cursor() const { return c_->input.cursor; }

// Null while the window is inactive, without focus, or when the focused id is not in the last
// tree; the focus itself is kept while inactive.
TextInputClient* Window::textInputClient() const {
  if (!c_->active || !c_->input.focused) return nullptr;
  for (const Node& n : c_->build.last.nodes)
    if (n.id == c_->input.focused) return n.textInput;
  return nullptr;
}

ElementId Window::focus() const { return c_->input.focused; }

Rect Window::focusRect() const {
  if (!c_->input.focused) return {};
  for (const Node& n : c_->build.last.nodes)
    if (n.id == c_->input.focused) return n.rect;
  return {};
}

bool Window::hovers(ElementId id) const {
  return std::find(c_->input.hoverChain.begin(), c_->input.hoverChain.end(), id) !=
         c_->input.hoverChain.end();
}
int Window::lastPasses() const { return c_->frame.lastPasses; }

// Each pass clears topModal before building, so this tells what the last pass of the last full
// frame built.
bool Window::modalOpen() const { return c_->input.topModal != 0; }

bool Window::textFieldFocused() const {
  if (!c_->input.focused) return false;
  for (const Node& n : c_->build.last.nodes)
    if (n.id == c_->input.focused) return n.kind == Kind::Field;
  return false;
}

// Deliveries are cleared only by a full frame, so after a None or PaintOnly frame this still gives
// the keys of the full one before.
std::vector<KeyDown> Window::unconsumedKeys() const {
  std::vector<KeyDown> keys;
  for (const Delivery& d : c_->input.deliveries)
    if (auto* k = d.ev.as<KeyDown>(); k && !d.consumed) keys.push_back(*k);
  return keys;
}

std::optional<ElementId> Window::idOfKey(std::string_view key) const {
  for (const Node& n : c_->build.last.nodes)
    if (n.key && *n.key == key) return n.id;
  return std::nullopt;
}

std::optional<Rect> Window::rectOfKey(std::string_view key) const {
  for (const Node& n : c_->build.last.nodes)
    if (n.key && *n.key == key) return n.rect;
  return std::nullopt;
}

std::optional<ElementId> Window::contextMenuRequest() const { return c_->input.contextMenuFor; }

// The flag is set before the wakeup, so a frame that follows finds it; a full frame clears it as
// well, as that is painted anyway.
void Window::requestFrame() {
  c_->frame.paintOnlyWanted = true;
  c_->services->wake();
}

// Only the earliest time is kept: asking for 500 ms and then 200 ms leaves 200. The frame that
// serves it clears it, so later repaints have to be asked for again.
void Window::requestRepaintAt(TimePoint t) {
  if (!c_->frame.repaintAt || t < *c_->frame.repaintAt) c_->frame.repaintAt = t;
  c_->services->wake();
}

}  // namespace kestrava::kit
