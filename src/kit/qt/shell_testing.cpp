/*
 * Builds Qt key and mouse events and sends them straight to a window's widget, whose handlers have
 * run when the send returns. Frames the input asked for arrive as posted events, and are flushed
 * after a key release or a whole click, not after a lone key press. The widget is looked up anew
 * on each call.
 */
#include "kit/qt/shell_testing.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>

#include "kit/qt/key_map.h"
#include "kit/qt/qt_text.h"
#include "kit/qt/shell_internal.h"

namespace kestrava::kit::qt {

namespace {

void sendKey(const ShellWindow& w, QEvent::Type type, Key key, Mods mods, std::string_view text) {
  QtWindow* q = detail::WidgetOf(w);
  if (!q) return;
  // The event can live on the stack because sendEvent delivers it before returning and does not
  // take ownership.
  QKeyEvent e(type, QtKeyOf(key), QtModifiers(mods), ToQString(text));
  QCoreApplication::sendEvent(q, &e);
}

}  // namespace

void PressKey(const ShellWindow& w, Key key, Mods mods, std::string_view text) {
  SendKeyPress(w, key, mods, text);
  SendKeyRelease(w, key, mods, text);
}

void SendKeyPress(const ShellWindow& w, Key key, Mods mods, std::string_view text) {
  sendKey(w, QEvent::KeyPress, key, mods, text);
}

void SendKeyRelease(const ShellWindow& w, Key key, Mods mods, std::string_view text) {
  sendKey(w, QEvent::KeyRelease, key, mods, text);
  RunPendingFrames(w);
}

void Click(const ShellWindow& w, Point at) {
  QtWindow* q = detail::WidgetOf(w);
  if (!q) return;
  const QPointF local(at.x, at.y), global = q->mapToGlobal(local);
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    // Qt reports the buttons held after the event, so a press carries the left button and a
    // release carries none.
    QMouseEvent e(type, local, global, Qt::LeftButton,
                  type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(q, &e);
  }
  RunPendingFrames(w);
}

void SetView(const ShellWindow& w, ViewFn view) {
  QtWindow* q = detail::WidgetOf(w);
  if (!q) return;
  q->kit().setView(std::move(view));
  q->services().redraw();
}

void RunPendingFrames(const ShellWindow& w) {
  // Delivers only what is posted to this widget; events for other objects stay queued.
  if (QtWindow* q = detail::WidgetOf(w)) QCoreApplication::sendPostedEvents(q);
}

void OnPainted(const ShellWindow& w, std::function<void()> fn) {
  if (QtWindow* q = detail::WidgetOf(w)) q->setPaintedHook(std::move(fn));
}

void ProcessEventsUntil(const std::function<bool()>& done) {
  while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
}

}  // namespace kestrava::kit::qt
