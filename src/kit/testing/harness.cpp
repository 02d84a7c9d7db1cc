/*
 * Drives a window frame by frame from scripted input. The input methods only append to events_ and
 * return the harness for chaining; frame() hands the whole queue to the window and paints into the
 * recorder, and click() and settle() are built on it. Both constructors give the window the fake
 * clock, so a test decides what time it sees.
 */
#include "kit/testing/harness.h"

namespace kestrava::kit::testing {

Harness::Harness(ViewFn view, Size size) : window(std::move(view), shaper), size_(size) {
  window.setClock(clock);
}

Harness::Harness(ViewFn view, Shaper& other, Size size) : window(std::move(view), other), size_(size) {
  window.setClock(clock);
}

FrameKind Harness::frame() {
  // Swapping the queue for an empty one delivers each event once, in the order it was queued.
  FrameKind k = window.runFrame({size_, 1, clock.Now(), std::exchange(events_, {})});
  // After a frame of kind None the painter still holds the operations of the last painted frame.
  if (k != FrameKind::None) {
    painter.clear();
    window.paint(painter);
  }
  return k;
}

int Harness::settle(int n) {
  int frames = 0;
  // A result of n can mean that work is still pending; a smaller one means the window had nothing
  // left to do.
  while (frames < n && window.pending(clock.Now())) {
    frame();
    frames++;
  }
  return frames;
}

// Events carry the time at which they were queued, so advancing the clock before frame() makes
// them older than the frame.
void Harness::queue(EventData d) { events_.push_back({std::move(d), clock.Now()}); }

Harness& Harness::press(Point p, int button, int clicks, Mods mods) {
  queue(PointerDown{p, button, clicks, mods});
  return *this;
}

Harness& Harness::release(Point p, int button, Mods mods) {
  queue(PointerUp{p, button, mods});
  return *this;
}

Harness& Harness::move(Point p, Mods mods) {
  queue(PointerMove{p, mods});
  return *this;
}

Harness& Harness::wheel(Point p, float dx, float dy) {
  queue(Wheel{p, dx, dy, 0});
  return *this;
}

Harness& Harness::key(Key k, Mods mods, std::string text) {
  queue(KeyDown{k, mods, std::move(text)});
  return *this;
}

Harness& Harness::keyUp(Key k, Mods mods) {
  queue(KeyUp{k, mods});
  return *this;
}

Harness& Harness::type(std::string text) {
  queue(TextInput{std::move(text)});
  return *this;
}

Harness& Harness::edit(std::string action) {
  queue(EditAction{std::move(action)});
  return *this;
}

Harness& Harness::leave() {
  queue(PointerLeave{});
  return *this;
}

Harness& Harness::modifiers(Mods mods) {
  queue(ModifiersChanged{mods});
  return *this;
}

FrameKind Harness::click(Point p, int button, int clicks) {
  press(p, button, clicks);
  release(p, button);
  return frame();
}

Point Harness::center(std::string_view key) const {
  // An unknown key yields the point {0, 0} rather than a failure, so check rect() first where the
  // element may be absent.
  Rect r = rect(key).value_or(Rect{});
  return {r.x + r.w / 2, r.y + r.h / 2};
}

bool Harness::focused(std::string_view key) const {
  auto id = window.idOfKey(key);
  return id && *id == window.focus();
}

}  // namespace kestrava::kit::testing

namespace kestrava::kit::testing {

bool Harness::hovered(std::string_view key) const {
  auto id = window.idOfKey(key);
  return id && window.hovers(*id);
}

}  // namespace kestrava::kit::testing
