#include "kit/qt/input_translator.h"

#include <algorithm>
#include <cmath>

#include <QGuiApplication>
#include <QStyleHints>

#include "kit/qt/key_map.h"

namespace kestrava::kit::qt {
namespace {

Point pointOf(QPointF p) { return {float(p.x()), float(p.y())}; }

// The modifier flag that a modifier key itself stands for (none for other keys).
Qt::KeyboardModifiers modifierOfKey(int key) {
  switch (key) {
    case Qt::Key_Shift: return Qt::ShiftModifier;
    case Qt::Key_Control: return Qt::ControlModifier;
    case Qt::Key_Alt: return Qt::AltModifier;
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R: return Qt::MetaModifier;
    default: return Qt::NoModifier;
  }
}

}  // namespace

int ClickCounter::press(int button, QPointF pos, uint64_t timestampMs) {
  const QPointF d = pos - pos_;
  const bool again = count_ > 0 && button == button_ && timestampMs >= at_ &&
                     timestampMs - at_ <= uint64_t(interval_) && std::abs(d.x()) <= distance_ &&
                     std::abs(d.y()) <= distance_;
  count_ = again ? count_ + 1 : 1;
  button_ = button;
  pos_ = pos;
  at_ = timestampMs;
  return count_;
}

int ButtonOf(Qt::MouseButton b) {
  if (b == Qt::LeftButton) return PrimaryButton;
  if (b == Qt::RightButton) return SecondaryButton;
  return -1;
}

InputTranslator::InputTranslator()
    : InputTranslator(QGuiApplication::styleHints()->mouseDoubleClickInterval(),
                      QGuiApplication::styleHints()->mouseDoubleClickDistance(),
                      QGuiApplication::styleHints()->wheelScrollLines()) {}

InputTranslator::InputTranslator(int doubleClickMs, double doubleClickDistance, int wheelLines)
    : clicks_(doubleClickMs, doubleClickDistance), wheelLines_(wheelLines) {}

void InputTranslator::keyPress(const QKeyEvent& e, TimePoint t, std::vector<InputEvent>& out) {
  const Qt::KeyboardModifiers qm = e.modifiers() | modifierOfKey(e.key());
  KeyDown k{LogicalKey(e.key(), qm), ModifierBits(qm), KeyText(e.text())};
  // Only plain (or shifted) keys type; with Ctrl, Alt or Super held the key is a shortcut.
  const bool types = !k.text.empty() && (k.mods & (ModCtrl | ModAlt | ModSuper)) == 0;
  std::string text = types ? k.text : std::string();
  if (!e.isAutoRepeat() && k.key != Key::None && !modifierOfKey(e.key()) &&
      std::find(down_.begin(), down_.end(), e.key()) == down_.end())
    down_.push_back(e.key());
  out.push_back({std::move(k), t});
  if (types) out.push_back({TextInput{std::move(text)}, t});
}

// A modifier's release changes the modifiers held; another key's release pairs with its
// press (a release whose press went elsewhere is not reported).
void InputTranslator::keyRelease(const QKeyEvent& e, TimePoint t, std::vector<InputEvent>& out) {
  if (e.isAutoRepeat()) return;
  const Qt::KeyboardModifiers released = modifierOfKey(e.key());
  if (released) {
    out.push_back({ModifiersChanged{ModifierBits(e.modifiers() & ~released)}, t});
    return;
  }
  auto it = std::find(down_.begin(), down_.end(), e.key());
  if (it == down_.end()) return;
  down_.erase(it);
  out.push_back({KeyUp{LogicalKey(e.key(), e.modifiers()), ModifierBits(e.modifiers())}, t});
}

void InputTranslator::press(const QMouseEvent& e, int button, TimePoint t, std::vector<InputEvent>& out) {
  const int n = clicks_.press(button, e.position(), e.timestamp());
  held_ |= 1u << button;
  out.push_back({PointerDown{pointer_, button, n, ModifierBits(e.modifiers())}, t});
}

void InputTranslator::mouse(const QMouseEvent& e, TimePoint t, std::vector<InputEvent>& out) {
  pointer_ = pointOf(e.position());
  inside_ = true;
  const int button = ButtonOf(e.button());
  switch (e.type()) {
    case QEvent::MouseButtonPress:
      if (button >= 0) press(e, button, t, out);
      break;
    case QEvent::MouseButtonDblClick:
      // Qt widgets get a double click in place of the second press; where the press
      // came too, the counter has already seen it.
      if (button >= 0 && !(held_ & (1u << button))) press(e, button, t, out);
      break;
    case QEvent::MouseButtonRelease:
      if (button >= 0 && (held_ & (1u << button))) {
        held_ &= ~(1u << button);
        out.push_back({PointerUp{pointer_, button, ModifierBits(e.modifiers())}, t});
      }
      break;
    case QEvent::MouseMove: out.push_back({PointerMove{pointer_, ModifierBits(e.modifiers())}, t}); break;
    default: break;
  }
}

void InputTranslator::wheel(const QWheelEvent& e, TimePoint t, std::vector<InputEvent>& out) {
  pointer_ = pointOf(e.position());
  inside_ = true;
  // Qt's deltas are positive when the content should move down (towards the start);
  // the kit's positive dy scrolls towards the end.
  float dx, dy;
  if (!e.pixelDelta().isNull()) {
    dx = -float(e.pixelDelta().x());
    dy = -float(e.pixelDelta().y());
  } else {
    const float perEighth = float(wheelLines_) * WheelLinePixels / 120.f;
    dx = -float(e.angleDelta().x()) * perEighth;
    dy = -float(e.angleDelta().y()) * perEighth;
  }
  if (dx == 0 && dy == 0) return;
  out.push_back({Wheel{pointer_, dx, dy, ModifierBits(e.modifiers())}, t});
}

void InputTranslator::leave(TimePoint t, std::vector<InputEvent>& out) {
  inside_ = false;
  out.push_back({PointerLeave{}, t});
}

}  // namespace kestrava::kit::qt
