#pragma once
// Runs frames of a view function headless: fixed window size, a fake clock, the fake
// shaper and the recording painter, and input scripted between frames.
#include <optional>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "kit/testing/fake_shaper.h"
#include "kit/testing/recording_painter.h"
#include "kit/window.h"

namespace kestrava::kit::testing {

class Harness {
 public:
  explicit Harness(ViewFn view, Size size = {800, 600});
  // With another shaper (the Qt one, offscreen); the fake one is then unused.
  Harness(ViewFn view, Shaper& shaper, Size size);

  FakeShaper shaper;
  RecordingPainter painter;
  FakeClock clock;
  Window window;

  // Runs one frame with the queued input; paints (after clearing the painter) when the
  // window produced something to paint.
  FrameKind frame();
  // Frames until nothing is pending (at most n).
  int settle(int n = 10);

  // Input for the next frame, in window coordinates.
  Harness& press(Point p, int button = PrimaryButton, int clicks = 1, Mods mods = 0);
  Harness& release(Point p, int button = PrimaryButton, Mods mods = 0);
  Harness& move(Point p, Mods mods = 0);
  Harness& wheel(Point p, float dx, float dy);
  Harness& key(Key k, Mods mods = 0, std::string text = "");
  Harness& keyUp(Key k, Mods mods = 0);
  Harness& type(std::string text);
  Harness& edit(std::string action);
  Harness& leave();
  Harness& modifiers(Mods mods);  // the modifier keys held changed (a release)
  // Press and release at p, then a frame.
  FrameKind click(Point p, int button = PrimaryButton, int clicks = 1);

  void advance(Duration d) { clock.Advance(d); }
  void resize(Size s) { size_ = s; }
  int passes() const { return window.lastPasses(); }
  // Elements of the last frame by their explicit string key.
  std::optional<Rect> rect(std::string_view key) const { return window.rectOfKey(key); }
  Point center(std::string_view key) const;
  bool focused(std::string_view key) const;
  bool hovered(std::string_view key) const;
  TextInputClient* textInputClient() const { return window.textInputClient(); }

 private:
  void queue(EventData d);
  Size size_;
  std::vector<InputEvent> events_;
};

}  // namespace kestrava::kit::testing
