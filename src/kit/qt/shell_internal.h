#pragma once
// What the shell's files share: the window behind a handle, posting to the UI thread and
// answers that are given once, also when their request is dropped. Not for use outside
// src/kit/qt (tests included).
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include <QDialog>

#include "kit/app_menu.h"
#include "kit/qt/qt_window.h"
#include "kit/qt/shell.h"

namespace kestrava::kit::qt::detail {

struct ShellWindowCore : std::enable_shared_from_this<ShellWindowCore> {
  std::unique_ptr<QtWindow> widget;  // none once closed
  std::atomic<bool> open{true};
  kit::Services services;
  std::vector<std::function<void(CloseEvent&)>> onClose;
  std::vector<std::function<void()>> onClosed;
  MenuAccelerators accelerators;
  std::function<bool(Chord)> filter;
  CaptionTheme caption = CaptionTheme::Dark;
  bool main = false;

  ShellWindow handle() { return ShellWindow(shared_from_this()); }
  static const std::shared_ptr<ShellWindowCore>& of(const ShellWindow& w) { return w.core_; }
};

// The widget of a window that is open, or null. UI thread.
QtWindow* WidgetOf(const ShellWindow& w);

// Runs fn on the UI thread of the running loop, later; false (and fn dropped) when no
// loop runs. Any thread.
bool PostToUi(std::function<void()> fn);

// Dialogs open on the UI thread. Those of a window that closes, and all when the
// application ends, are cancelled, so that their callers get the cancel answer at once;
// any still there when the loop has ended are destroyed.
void KeepDialog(QDialog* d);
void CancelDialogs(const QWidget* of);  // null: every dialog
void DestroyDialogs();

// An answer given at most once. When the last copy goes unanswered (the request was
// dropped: the loop ended, its window was destroyed) it answers the fallback.
template <class T>
class Reply {
 public:
  Reply(std::function<void(T)> fn, T fallback)
      : s_(std::make_shared<State>(std::move(fn), std::move(fallback))) {}

  void operator()(T value) const {
    std::function<void(T)> fn;
    {
      std::lock_guard lock(s_->mu);
      fn = std::exchange(s_->fn, {});
    }
    if (fn) fn(std::move(value));
  }
  // Gives up without answering, also on the last copy's end.
  void drop() const {
    std::lock_guard lock(s_->mu);
    s_->fn = {};
  }

 private:
  struct State {
    State(std::function<void(T)> f, T fb) : fn(std::move(f)), fallback(std::move(fb)) {}
    ~State() {
      if (fn) fn(std::move(fallback));
    }
    std::mutex mu;
    std::function<void(T)> fn;
    T fallback;
  };
  std::shared_ptr<State> s_;
};

}  // namespace kestrava::kit::qt::detail
