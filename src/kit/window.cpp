// The frame loop: posted closures, view passes, layout, kept-state sweep and paint.
#include "kit/window.h"

#include <algorithm>

#include "kit/detail_core.h"

namespace kestrava::kit {

using namespace detail;

namespace {

constexpr ElementId RootId = 0x5EED0001, LayerId = 0x5EED0002;
constexpr int MaxPasses = 3;

void startTree(WindowCore& c) {
  c.tree.clear();
  c.tree.nodes.reserve(c.last.nodes.size());
  c.stack.clear();
  c.pendingKey.reset();
  c.pendingIntKey.reset();
  for (ElementId id : {RootId, LayerId}) {
    Node& n = c.tree.nodes.emplace_back();
    n.id = id;
    n.st = &c.stateFor(id);
  }
  c.stack.push_back(0);
}

void sweep(WindowCore& c) {
  // Unasked events do not wait for a later frame.
  for (ElementId id : c.touched) {
    auto it = c.states.find(id);
    if (it == c.states.end()) continue;
    it->second.events = 0;
    it->second.dragDelta = {};
  }
  c.touched.clear();
  if (c.seenCount != c.states.size())
    std::erase_if(c.states, [&](auto& kv) { return kv.second.seen != c.frameNo; });
  if (c.focused && !c.states.contains(c.focused)) {
    c.focused = 0;
    c.focusChain.clear();
  }
  if (c.pressedId && !c.states.contains(c.pressedId)) c.pressedId = 0;
}

}  // namespace

Window::Window(ViewFn view, Shaper& shaper) : c_(std::make_unique<WindowCore>()) {
  c_->view = std::move(view);
  c_->shaper = &shaper;
  c_->sink = this;
}

Window::~Window() = default;

Services Window::services() const { return Services(c_->services); }
void Window::setWakeup(std::function<void()> fn) { c_->services->setWakeup(std::move(fn)); }
void Window::setLocale(std::string locale) { c_->locale = std::move(locale); }
void Window::setActive(bool active) { c_->active = active; }

bool Window::pending(TimePoint now) const {
  return !c_->hadFrame || c_->services->due(now) || c_->paintOnlyWanted ||
         (c_->repaintAt && *c_->repaintAt <= now);
}

std::optional<TimePoint> Window::nextDeadline() const {
  auto a = c_->services->deadline(), b = c_->repaintAt;
  if (a && b) return std::min(*a, *b);
  return a ? a : b;
}

FrameKind Window::runFrame(FrameInput in) {
  WindowCore& c = *c_;
  bool ran = false;
  for (auto& fn : c.services->takePosted()) {
    fn();
    ran = true;
  }
  bool full = c.services->takeRedraw(in.time) || ran || !c.hadFrame || !in.events.empty() ||
              in.size != c.size || in.scale != c.scale;
  c.time = in.time;
  if (!full) {
    bool repaint = c.paintOnlyWanted || (c.repaintAt && *c.repaintAt <= in.time);
    if (!repaint) return FrameKind::None;
    c.paintOnlyWanted = false;
    c.repaintAt.reset();
    return FrameKind::PaintOnly;
  }
  c.size = in.size;
  c.scale = in.scale;
  c.hadFrame = true;
  c.paintOnlyWanted = false;
  c.repaintAt.reset();
  c.frameNo++;
  c.seenCount = 0;
  c.presses.clear();
  c.deliveries.clear();
  c.contextMenuFor.reset();
  ProcessEvents(c, in.events);
  UpdateHover(c);
  c.lastTopModal = c.topModal;
  Frame f(&c);
  int pass = 0;
  for (; pass < MaxPasses; pass++) {
    c.pass = pass;
    c.reported = false;
    c.topModal = 0;
    startTree(c);
    c.view(f);
    if (!c.reported) break;
  }
  c.lastPasses = std::min(pass + 1, MaxPasses);
  sweep(c);
  Layout(c);
  std::swap(c.tree, c.last);
  UpdateHover(c);
  return FrameKind::Full;
}

void Window::paint(Painter& p) { PaintTree(*c_, p); }

CursorShape Window::cursor() const { return c_->cursor; }

TextInputClient* Window::textInputClient() const {
  if (!c_->active || !c_->focused) return nullptr;
  for (const Node& n : c_->last.nodes)
    if (n.id == c_->focused) return n.textInput;
  return nullptr;
}

ElementId Window::focus() const { return c_->focused; }

bool Window::hovers(ElementId id) const {
  return std::find(c_->hoverChain.begin(), c_->hoverChain.end(), id) != c_->hoverChain.end();
}
int Window::lastPasses() const { return c_->lastPasses; }

std::optional<ElementId> Window::idOfKey(std::string_view key) const {
  for (const Node& n : c_->last.nodes)
    if (n.key && *n.key == key) return n.id;
  return std::nullopt;
}

std::optional<Rect> Window::rectOfKey(std::string_view key) const {
  for (const Node& n : c_->last.nodes)
    if (n.key && *n.key == key) return n.rect;
  return std::nullopt;
}

std::optional<ElementId> Window::contextMenuRequest() const { return c_->contextMenuFor; }

void Window::requestFrame() {
  c_->paintOnlyWanted = true;
  c_->services->wake();
}

void Window::requestRepaintAt(TimePoint t) {
  if (!c_->repaintAt || t < *c_->repaintAt) c_->repaintAt = t;
  c_->services->wake();
}

}  // namespace kestrava::kit
