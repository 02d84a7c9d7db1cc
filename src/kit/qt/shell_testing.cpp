#include "kit/qt/shell_testing.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QKeyEvent>

#include "kit/qt/key_map.h"
#include "kit/qt/qt_text.h"
#include "kit/qt/shell_internal.h"

namespace kestrava::kit::qt {

void PressKey(const ShellWindow& w, Key key, Mods mods, std::string_view text) {
  QtWindow* q = detail::WidgetOf(w);
  if (!q) return;
  const int code = QtKeyOf(key);
  const Qt::KeyboardModifiers m = QtModifiers(mods);
  QKeyEvent press(QEvent::KeyPress, code, m, ToQString(text));
  QKeyEvent release(QEvent::KeyRelease, code, m, ToQString(text));
  QCoreApplication::sendEvent(q, &press);
  QCoreApplication::sendEvent(q, &release);
  RunPendingFrames(w);
}

void SetView(const ShellWindow& w, ViewFn view) {
  QtWindow* q = detail::WidgetOf(w);
  if (!q) return;
  q->kit().setView(std::move(view));
  q->services().redraw();
}

void RunPendingFrames(const ShellWindow& w) {
  if (QtWindow* q = detail::WidgetOf(w)) QCoreApplication::sendPostedEvents(q);
}

void ProcessEventsUntil(const std::function<bool()>& done) {
  while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
}

}  // namespace kestrava::kit::qt
