#pragma once
// Turns Qt's input events into the kit's raw events (window coordinates). Keeps what
// the translation needs between events: click counting, the buttons held and the
// pointer position.
#include <cstdint>
#include <vector>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointF>
#include <QWheelEvent>

#include "kit/events.h"

namespace kestrava::kit::qt {

// Counts successive presses of one button close in time and place: 1, 2 (double), 3
// (triple) and on.
class ClickCounter {
 public:
  ClickCounter(int intervalMs, double distance) : interval_(intervalMs), distance_(distance) {}
  int press(int button, QPointF pos, uint64_t timestampMs);

 private:
  int interval_;
  double distance_;
  int button_ = -1, count_ = 0;
  QPointF pos_;
  uint64_t at_ = 0;
};

// Pixels scrolled by one line of a wheel notch (a notch scrolls the platform's
// wheelScrollLines lines).
inline constexpr float WheelLinePixels = 16;

class InputTranslator {
 public:
  // Interval and distance of multiple clicks from the platform's style hints.
  InputTranslator();
  InputTranslator(int doubleClickMs, double doubleClickDistance, int wheelLines);

  // Each appends the events for one Qt event to out.
  void keyPress(const QKeyEvent& e, TimePoint t, std::vector<InputEvent>& out);
  void keyRelease(const QKeyEvent& e, TimePoint t, std::vector<InputEvent>& out);
  // Presses, double clicks, releases and moves.
  void mouse(const QMouseEvent& e, TimePoint t, std::vector<InputEvent>& out);
  void wheel(const QWheelEvent& e, TimePoint t, std::vector<InputEvent>& out);
  void leave(TimePoint t, std::vector<InputEvent>& out);

 private:
  void press(const QMouseEvent& e, int button, TimePoint t, std::vector<InputEvent>& out);

  ClickCounter clicks_;
  int wheelLines_;
  unsigned held_ = 0;      // bit per kit button
  std::vector<int> down_;  // Qt keys pressed and not yet released
  bool inside_ = false;
  Point pointer_;
};

// The kit's button number of a Qt button; -1 for buttons the kit does not use.
int ButtonOf(Qt::MouseButton b);

}  // namespace kestrava::kit::qt
