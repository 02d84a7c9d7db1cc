#pragma once
// The application shell on Qt, reached without any Qt header: the application loop and
// its endings, top-level windows running kit views, the menu bar's accelerators, message
// boxes and the open dialog.
//
// Thread contract. One thread runs Shell::Run; it is the UI thread while the loop runs.
// No Qt widget is touched off that thread: a call marked "any thread" made elsewhere is
// posted to the UI thread as a closure and returns at once; a call marked "UI thread"
// must be made there. Listeners, continuations and menu callbacks run on the UI thread,
// never inside a view pass. A handle of a window that is gone (closed, or the loop has
// ended) does nothing and answers false, an error or an empty value.
//
// Endings. Shell::Quit raises before-quit (a listener may veto), then the close event of
// each window, the main one last (any listener may veto; windows whose close passed stay
// closed). When nothing vetoed: will-quit, once, then the windows are destroyed and Run
// returns. When the main window has closed, the shell quits the same way and closes the
// other windows (a veto of that before-quit is not honoured: no window is left to keep);
// closing another window only closes it. Questions still open when their window closes
// or the application ends are answered with their cancel index.
#include <chrono>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/error.h"
#include "kit/app_menu.h"
#include "kit/geometry.h"
#include "kit/keys.h"
#include "kit/services.h"
#include "kit/window.h"

namespace kestrava::kit::qt {

namespace detail {
struct ShellWindowCore;
}

// Raised by Shell::Quit before anything closes.
class QuitEvent {
 public:
  void veto() { vetoed_ = true; }
  bool vetoed() const { return vetoed_; }

 private:
  bool vetoed_ = false;
};

// Raised before a window closes (its own close button, ShellWindow::Close, an ending).
class CloseEvent {
 public:
  void veto() { vetoed_ = true; }
  bool vetoed() const { return vetoed_; }

 private:
  bool vetoed_ = false;
};

class Shell {
 public:
  // Makes the application, calls ready on the UI thread once the loop runs, and runs the
  // loop until an ending passes; answers the exit status (0). Listeners and the dialog
  // script are dropped when it returns. Main thread, one Run at a time.
  static int Run(int argc, char** argv, std::function<void()> ready);
  // Asks to quit, as the "quit" menu role does. Any thread.
  static void Quit();
  // UI thread. A before-quit listener may veto; will-quit listeners run once, before the
  // windows are destroyed.
  static void OnBeforeQuit(std::function<void(QuitEvent&)> fn);
  static void OnWillQuit(std::function<void()> fn);

  // The UI languages the program offers ("en", "zh-Hans"); empty: any of the two.
  static void SetOfferedLocales(std::vector<std::string> locales);
  // "en" or "zh-Hans": Qt's default locale, which the shell's own dialogs use (their
  // standard buttons are translated when Qt's translations are installed), and the
  // locale of every window's frames ("en" or "zh-CN"). An unknown or unoffered code is
  // an error and changes nothing. UI thread.
  static Result<void> SetLocale(const std::string& locale);
  static std::string Locale();  // "zh-Hans" until set; UI thread

  // Whether the calling thread is the UI thread of a running loop. Any thread.
  static bool OnUiThread();
};

// The edges and corners a frameless window is resized from.
enum class ResizeEdge : unsigned char {
  Left,
  Right,
  Top,
  Bottom,
  TopLeft,
  TopRight,
  BottomLeft,
  BottomRight
};

// The look of the caption buttons the workbench draws itself (a frameless window has no
// native ones): only recorded here and read back by the title bar.
enum class CaptionTheme : unsigned char { Dark, Light };

struct ShellWindowOptions {
  std::string title;
  Size size{1000, 700};
  Size minimumSize{0, 0};
  bool resizable = true;
  bool minimizable = true;
  bool maximizable = true;
  // Keeps the system's title bar and frame (the About window); otherwise the window is
  // frameless and its owner draws the title bar.
  bool nativeFrame = false;
  ViewFn view;
};

// A top-level window: a cheap copyable handle, copies compare equal. Made hidden; Show
// shows it. The last handle going does not close the window: the shell owns it until it
// has closed.
class ShellWindow {
 public:
  ShellWindow() = default;  // no window
  // UI thread (elsewhere, or before the loop runs, a default handle).
  static ShellWindow Create(ShellWindowOptions options);

  // False for a default handle and once the window is closed. Any thread.
  bool valid() const;
  explicit operator bool() const { return valid(); }
  friend bool operator==(const ShellWindow& a, const ShellWindow& b) { return a.core_ == b.core_; }

  // The window whose closing ends the application. UI thread.
  void SetMain() const;
  bool IsMain() const;

  // Any thread; from another thread they go in the window's posted closures, in call
  // order with Services().post.
  void Show() const;
  void Focus() const;  // raise and activate; a window manager may refuse, which is no error
  void Close() const;  // raises the close event; a close nothing vetoed hides the window at once
  void SetTitle(std::string title) const;
  void SetDocumentEdited(bool edited) const;  // the unsaved-changes mark next to the title
  void SetMinimumSize(Size s) const;
  void Minimize() const;
  void ToggleMaximize() const;
  void ToggleFullScreen() const;
  // From the workbench's own title bar, while the primary button is held.
  void StartMove() const;
  void StartResize(ResizeEdge edge) const;
  void SetCaptionTheme(CaptionTheme t) const;

  // UI thread.
  bool IsMaximized() const;
  bool IsFullScreen() const;
  bool IsVisible() const;
  CaptionTheme GetCaptionTheme() const;
  Result<void> SetIconPng(std::span<const unsigned char> png) const;  // an error for bytes that are no image
  Result<void> SavePng(const std::string& path) const;                // the window's picture (tests)
  // The kit window: its last frame answers modalOpen() and textFieldFocused(). Null
  // when the window is gone.
  Window* Kit() const;

  // The kit services of the window (redraw, post, postAfter); safe from any thread and
  // after the window is gone (they then do nothing). Any thread.
  kit::Services Services() const;

  // UI thread. A close listener may veto; closed listeners run after the window is
  // hidden and before it is destroyed.
  void OnClose(std::function<void(CloseEvent&)> fn) const;
  void OnClosed(std::function<void()> fn) const;

  // The menu bar: installed for its accelerators and roles, never shown. Replaces the
  // one before; an empty list installs none. Items whose accelerator does not parse get
  // no chord and are named in the error; the rest are installed. UI thread.
  Result<void> SetMenuBar(std::vector<AppMenuItem> items) const;
  // Asked before a role-less item's chord is taken from the keys; false leaves the key
  // to the window's elements. None: every such chord is taken. UI thread.
  void SetAcceleratorFilter(std::function<bool(Chord)> fn) const;

 private:
  friend struct detail::ShellWindowCore;
  explicit ShellWindow(std::shared_ptr<detail::ShellWindowCore> c) : core_(std::move(c)) {}
  std::shared_ptr<detail::ShellWindowCore> core_;
};

enum class MessageKind : unsigned char { Error, Warning, Info };

struct MessageBoxOptions {
  ShellWindow window;  // the box is modal to it; none: to the application
  MessageKind kind = MessageKind::Info;
  std::string title, message, detail;
  // In the order shown and reached with Tab; none: one "OK".
  std::vector<std::string> buttons;
  int defaultIndex = 0;  // the button Enter presses
  // The answer when the box is closed or Escape is pressed, and when the shell ends or
  // the window goes before the box was answered; -1 when none is given.
  int cancelIndex = -1;
  // The button that destroys something (-1 for none); carried for shells that mark it,
  // Qt's boxes show it as any other, in its place.
  int destructiveIndex = -1;
};

// From a background thread: opens the box on the UI thread and blocks the caller only,
// until it is answered; the pressed button's index. On the UI thread it answers an error
// at once (it would deadlock); an error too when no loop runs.
Result<int> MessageBox(const MessageBoxOptions& options);
// Any thread: opens the box without blocking; the continuation gets the answer on the UI
// thread, after the call returned. Several boxes may be open at once.
void MessageBoxAsync(MessageBoxOptions options, std::function<void(Result<int>)> continuation);

struct NameFilter {
  std::string label;                  // "Go files"
  std::vector<std::string> patterns;  // "*.go"
};

struct OpenDialogOptions {
  ShellWindow window;  // the dialog is modal to it; none: to the application
  std::string title;
  std::string buttonLabel;  // "" for the dialog's own
  bool foldersOnly = false;
  bool multiple = false;  // several files may be chosen (files only)
  bool showHidden = false;
  std::string startFolder;  // "" for the current folder
  std::vector<NameFilter> filters;
};

// The chosen paths, absolute; Cancel (and an ending before an answer) gives an empty
// list, not an error. Threads as for MessageBox and MessageBoxAsync.
Result<std::vector<std::string>> OpenDialog(const OpenDialogOptions& options);
void OpenDialogAsync(OpenDialogOptions options,
                     std::function<void(Result<std::vector<std::string>>)> continuation);

// Replaces the answers of every message box or open dialog (tests): the function of the
// kind asked gets the options on the UI thread, and no dialog shows. An empty function
// leaves that kind to the real dialogs. Any thread.
struct DialogScript {
  std::function<Result<int>(const MessageBoxOptions&)> messageBox;
  std::function<Result<std::vector<std::string>>(const OpenDialogOptions&)> openDialog;
};
void SetDialogScript(DialogScript script);

}  // namespace kestrava::kit::qt
