#pragma once
// The driver side of the kit: what a backend (the Qt shell, the test harness) calls.
//
// A backend owns one Window per native window and runs this loop on the UI thread:
//   1. Collect raw input events (window coordinates, device-independent pixels).
//   2. When events are waiting, the wakeup callback fired, or nextDeadline() passed:
//        FrameKind k = window.runFrame({size, scale, now, std::move(events)});
//      runFrame runs posted closures, then the view passes and layout (Full) or nothing
//      but a repaint of the last tree (PaintOnly).
//   3. When k != None: window.paint(painter), then apply cursor() and, for input
//      methods, textInputClient().
//   4. Arm a timer for nextDeadline() (redrawAt, requestRepaintAfter).
// The wakeup callback may be called from any thread (Services::redraw/post,
// Painter::requestFrame); it must only schedule step 2 on the UI thread.
// Sizes and positions are device-independent pixels; the painter applies the scale.
// Everything but the wakeup runs on the UI thread.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/accessibility.h"
#include "kit/events.h"
#include "kit/frame.h"
#include "kit/shaper.h"
#include "kit/style.h"

namespace kestrava::kit {

class TextInputClient;

struct FrameInput {
  Size size;
  float scale = 1;
  TimePoint time{};
  std::vector<InputEvent> events;
};

enum class FrameKind { None, PaintOnly, Full };

// Receives repaint requests from painters (implemented by Window).
class RepaintSink {
 public:
  virtual ~RepaintSink() = default;
  virtual void requestFrame() = 0;
  virtual void requestRepaintAt(TimePoint t) = 0;
};

class Window final : public RepaintSink {
 public:
  Window(ViewFn view, Shaper& shaper);
  ~Window() override;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  Services services() const;
  void setWakeup(std::function<void()> fn);
  void setLocale(std::string locale);
  void setActive(bool active);  // the window has the keyboard
  // The clock that Services::postAfter measures its delays by (the system's by default);
  // it must be the one the frames' times come from.
  void setClock(const Clock& clock);
  // Replaces the view function; the next view pass builds with it.
  void setView(ViewFn view);

  // Whether a frame is due at time now without any input.
  bool pending(TimePoint now) const;
  // The earliest time at which a timed frame or repaint is due.
  std::optional<TimePoint> nextDeadline() const;

  FrameKind runFrame(FrameInput in);
  void paint(Painter& p);

  // After a frame: the pointer shape over the hovered element, the focused element's
  // input-method client (none while inactive), and the last frame's pass count.
  CursorShape cursor() const;
  TextInputClient* textInputClient() const;
  ElementId focus() const;
  Rect focusRect() const;           // the focused element's last layout, zero without one
  bool hovers(ElementId id) const;  // the element lies under the pointer, nothing in front
  int lastPasses() const;
  // Whether the last frame built a modal overlay, and whether its focused element is a
  // kit text field (the shell's accelerator filter asks both).
  bool modalOpen() const;
  bool textFieldFocused() const;
  // The last frame's key-downs that no element, shortcut or built-in behaviour took.
  std::vector<KeyDown> unconsumedKeys() const;

  // Inspection of the last built tree (tests, the accessibility bridge).
  std::optional<Rect> rectOfKey(std::string_view key) const;  // first element with that key
  std::optional<ElementId> idOfKey(std::string_view key) const;
  // The accessibility tree of the last frame, parents before their children.
  std::vector<AccessibleNode> accessibilityTree() const;
  // For tests of a whole window's structure: the last layout's elements whose box reaches
  // past what clips them (the window, a clipping ancestor's padding box; a scroll container
  // clips only across its axis), each named by the keys on its path.
  std::vector<std::string> boxesPastTheirClip() const;
  // An element whose context menu was asked for by a secondary press in the last frame.
  std::optional<ElementId> contextMenuRequest() const;

  void requestFrame() override;
  void requestRepaintAt(TimePoint t) override;

 private:
  std::unique_ptr<detail::WindowCore> c_;
};

}  // namespace kestrava::kit
