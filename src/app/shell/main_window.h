#pragma once
// The main window as the workbench object uses it: posting to the UI thread, the title,
// the caption theme, the icon, message boxes, and what the workbench's own title bar and
// edges ask of the frameless window. The program's window is a shell window;
// tests use a recording stand-in (testing/headless_app.h), so every operation that needs
// a window runs without a display.
//
// Thread contract: post, postAfter, message, close and quit may be called from any thread,
// ask from a background thread only; the rest on the UI thread.
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "base/clock.h"
#include "base/error.h"
#include "kit/qt/shell.h"

namespace kestrava::app {

class MainWindow {
 public:
  virtual ~MainWindow() = default;

  // Runs fn on the UI thread in call order, then draws a new frame.
  virtual void post(std::function<void()> fn) = 0;
  // Runs fn on the UI thread once, d from now.
  virtual void postAfter(Duration d, std::function<void()> fn) = 0;

  virtual void setTitle(const std::string& title) = 0;
  virtual void setDocumentEdited(bool edited) = 0;
  virtual void setCaptionTheme(kit::qt::CaptionTheme theme) = 0;
  virtual Result<void> setIconPng(std::span<const unsigned char> png) = 0;
  // Shows the window, and raises and activates it (a window manager may refuse).
  virtual void show() = 0;
  virtual void focus() = 0;
  // A message box modal to this window, answered on the UI thread; never blocks.
  virtual void message(kit::qt::MessageBoxOptions options, std::function<void(Result<int>)> done) = 0;
  // A message box that blocks its caller until answered: background tasks only.
  virtual Result<int> ask(kit::qt::MessageBoxOptions options) = 0;
  // A close request, as the window's own close button makes it (the guards may refuse it).
  virtual void close() = 0;
  // A quit request, as the quit menu role makes it.
  virtual void quit() = 0;

  // What a window manager's frame would do; the workbench draws that frame itself.
  virtual void minimize() = 0;
  virtual void toggleMaximize() = 0;
  virtual bool maximized() const = 0;
  virtual void toggleFullScreen() = 0;
  // While the primary button is held.
  virtual void startMove() = 0;
  virtual void startResize(kit::qt::ResizeEdge edge) = 0;

  // The shell window behind it; a default handle for a stand-in.
  virtual kit::qt::ShellWindow shell() const = 0;
};

// The main window over a shell window made by the caller.
std::shared_ptr<MainWindow> ShellMainWindow(kit::qt::ShellWindow w);

}  // namespace kestrava::app
