// The application loop, its windows and their endings.
#include "kit/qt/shell.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QWindow>

#include "kit/qt/qt_shaper.h"
#include "kit/qt/shell_internal.h"

namespace kestrava::kit::qt {

using detail::ShellWindowCore;

namespace {

// The shell of the running loop. The mutex guards the application pointer and the UI
// thread's id (read from any thread); the rest is the UI thread's.
struct ShellState {
  std::mutex mu;
  QApplication* app = nullptr;
  std::thread::id ui;

  // Lent by reference to each window Create makes, so Run resets it only after the windows are
  // destroyed.
  std::unique_ptr<QtShaper> shaper;
  std::vector<std::function<void(QuitEvent&)>> beforeQuit;
  std::vector<std::function<void()>> willQuit;
  std::vector<std::shared_ptr<ShellWindowCore>> windows;  // open, in the order made
  std::vector<std::unique_ptr<QtWindow>> closed;          // hidden, destroyed on the next turn
  // quitting is set while an ending is under way: it turns a second quit away and keeps
  // closeWindow from starting mainClosed. willQuitRan makes the will-quit listeners run once per
  // Run.
  bool quitting = false, willQuitRan = false;
  std::vector<std::string> offered;
  std::string locale = "zh-Hans";
  std::unique_ptr<QTranslator> translator;
};

// Built on first use, so listeners and locales can be registered before Run has made the
// application.
ShellState& S() {
  static ShellState s;
  return s;
}

// The kit's frames know Chinese by another code than the shell: "zh-Hans" becomes "zh-CN", "en"
// stays.
std::string kitLocale(const std::string& shell) { return shell == "en" ? "en" : "zh-CN"; }

// Brings Qt's default locale, its translator and the open windows in line with the stored locale.
// It runs when the loop starts and on each SetLocale during it.
void applyLocale() {
  ShellState& s = S();
  const bool en = s.locale == "en";
  QLocale::setDefault(en ? QLocale(QLocale::English, QLocale::UnitedStates)
                         : QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China));
  if (s.translator) QCoreApplication::removeTranslator(s.translator.get());
  s.translator.reset();
  // Qt's built-in texts are English, so only Chinese needs a translator. If the file does not
  // load, none is kept and the built-in texts stay.
  if (!en) {
    auto t = std::make_unique<QTranslator>();
    if (t->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
      QCoreApplication::installTranslator(t.get());
      s.translator = std::move(t);
    }
  }
  for (auto& w : s.windows) {
    w->widget->kit().setLocale(kitLocale(s.locale));
    w->services.redraw();
  }
}

// Reached from quitNow, mainClosed and the end of Run; the flag is set before the listeners run,
// so a nested call returns at once.
void willQuitOnce() {
  ShellState& s = S();
  if (s.willQuitRan) return;
  s.willQuitRan = true;
  detail::CancelDialogs(nullptr);
  // Loops over a copy, since a listener may register another and move the vector's storage. One
  // added here is not called.
  for (auto& fn : std::vector(s.willQuit)) fn();
}

// Takes the list into a local first, so the widgets are destroyed as this function returns, when
// the shared list is already empty.
void reapClosed() {
  std::vector<std::unique_ptr<QtWindow>> doomed = std::move(S().closed);
  S().closed.clear();
}

// closeWindow and mainClosed call each other; the quitting flag ends the recursion.
void mainClosed();

// Raises the close event; unless it was vetoed (and a veto counts), hides the window,
// runs the closed listeners and destroys it on the next turn. Answers whether it closed.
bool closeWindow(std::shared_ptr<ShellWindowCore> c, bool vetoable) {
  if (!c->widget) return true;
  CloseEvent e;
  for (auto& fn : std::vector(c->onClose)) fn(e);
  if (e.vetoed() && vetoable) return false;
  if (!c->widget) return true;  // a listener closed it meanwhile
  ShellState& s = S();
  c->widget->hide();
  // From here valid() answers false, while the hidden widget stays reachable through the core
  // until the closed listeners have run.
  c->open = false;
  detail::CancelDialogs(c->widget.get());
  std::erase(s.windows, c);
  for (auto& fn : std::vector(c->onClosed)) fn();
  // Moving the widget out leaves the core's pointer null, which is how handles and posted closures
  // see that the window is gone. Destruction waits because the close may have come from the
  // widget's own event handler.
  s.closed.push_back(std::move(c->widget));
  detail::PostToUi(reapClosed);
  if (c->main && !s.quitting) mainClosed();
  return true;
}

// The main window is gone: the application ends. There is no window left to keep, so
// a veto of this before-quit is not honoured.
void mainClosed() {
  ShellState& s = S();
  // Set before the other windows close, so that closing one that is also marked main does not
  // enter here again.
  s.quitting = true;
  QuitEvent q;
  for (auto& fn : std::vector(s.beforeQuit)) fn(q);
  // closeWindow erases from s.windows, so the loop needs a copy.
  for (auto& w : std::vector(s.windows)) closeWindow(w, false);
  willQuitOnce();
  QCoreApplication::exit(0);
}

// Asks the before-quit listeners, then each window, and exits the loop only if none vetoed. A veto
// clears quitting, so that a later Quit starts afresh.
void quitNow() {
  ShellState& s = S();
  // A listener that calls Quit during an ending lands here and changes nothing.
  if (s.quitting) return;
  s.quitting = true;
  QuitEvent q;
  for (auto& fn : std::vector(s.beforeQuit)) fn(q);
  if (q.vetoed()) {
    s.quitting = false;
    return;
  }
  // The main window last: the others' listeners may still need it.
  std::vector<std::shared_ptr<ShellWindowCore>> order = s.windows;
  // Keeps creation order within each group: main, a, b becomes a, b, main.
  std::stable_partition(order.begin(), order.end(), [](const auto& w) { return !w->main; });
  for (auto& w : order) {
    if (!closeWindow(w, true)) {
      s.quitting = false;
      return;
    }
  }
  willQuitOnce();
  QCoreApplication::exit(0);
}

// Runs fn on the window now on the UI thread; from another thread through the window's
// posted closures, so in call order with Services::post. Nothing once the window is gone.
void onWindow(const std::shared_ptr<ShellWindowCore>& c, std::function<void(ShellWindowCore&)> fn) {
  if (!c) return;
  if (Shell::OnUiThread()) {
    if (c->widget) fn(*c);
    return;
  }
  // The closure shares ownership of the core, so c stays valid until it runs; the widget may have
  // closed by then and is checked again.
  c->services.post([c, fn = std::move(fn)] {
    if (c->widget) fn(*c);
  });
}

// A role-less item's chord is the menu's before any element sees it, unless the filter
// leaves it to them.
bool takePlain(ShellWindowCore& c, const KeyDown& k) {
  // Returns true when the chord was taken, even for an item without a callback, and false when no
  // plain item has it or the filter declines.
  const Chord chord{k.mods, k.key};
  const MenuAccelerators::Entry* e = c.accelerators.plain(chord);
  if (!e || (c.filter && !c.filter(chord))) return false;
  if (e->onClick) e->onClick();
  return true;
}

// Role items act on keys that no element took.
void takeRoles(ShellWindowCore& c, const std::vector<KeyDown>& keys) {
  for (const KeyDown& k : keys) {
    const MenuAccelerators::Entry* e = c.accelerators.role({k.mods, k.key});
    if (!e) continue;
    if (e->role == AppMenuItem::Role::Quit) quitNow();
    // A quit from an earlier key in the list may have closed this window, hence the widget check.
    // The exclusive or flips only the full-screen bit and keeps the other states.
    if (e->role == AppMenuItem::Role::ToggleFullScreen && c.widget)
      c.widget->setWindowState(c.widget->windowState() ^ Qt::WindowFullScreen);
  }
}

Qt::Edges edgesOf(ResizeEdge e) {
  switch (e) {
    case ResizeEdge::Left: return Qt::LeftEdge;
    case ResizeEdge::Right: return Qt::RightEdge;
    case ResizeEdge::Top: return Qt::TopEdge;
    case ResizeEdge::Bottom: return Qt::BottomEdge;
    case ResizeEdge::TopLeft: return Qt::TopEdge | Qt::LeftEdge;
    case ResizeEdge::TopRight: return Qt::TopEdge | Qt::RightEdge;
    case ResizeEdge::BottomLeft: return Qt::BottomEdge | Qt::LeftEdge;
    case ResizeEdge::BottomRight: return Qt::BottomEdge | Qt::RightEdge;
  }
  // Reached only by a value outside the enum; it names no edge.
  return {};
}

// Clears what belongs to one Run, so the next starts without old listeners or flags. The chosen
// and offered locales are kept.
void resetAfterRun() {
  ShellState& s = S();
  s.beforeQuit.clear();
  s.willQuit.clear();
  s.quitting = s.willQuitRan = false;
  SetDialogScript({});
}

}  // namespace

namespace detail {

// Holds the mutex while posting, so Run cannot withdraw the application between the check and the
// call. The queued connection means fn never runs inside this call, even on the UI thread. False
// means no loop took it; true is no promise that it runs, since Run drops what is still queued at
// the end.
bool PostToUi(std::function<void()> fn) {
  ShellState& s = S();
  std::lock_guard lock(s.mu);
  if (!s.app) return false;
  QMetaObject::invokeMethod(s.app, std::move(fn), Qt::QueuedConnection);
  return true;
}

QtWindow* WidgetOf(const ShellWindow& w) {
  const auto& c = ShellWindowCore::of(w);
  return c ? c->widget.get() : nullptr;
}

}  // namespace detail

// Sets up the shared state, runs the loop and takes everything down in reverse dependency order.
// The application object lives on this stack frame, so all that needs it must be gone before the
// return.
int Shell::Run(int argc, char** argv, std::function<void()> ready) {
  ShellState& s = S();
  QApplication app(argc, argv);
  app.setQuitOnLastWindowClosed(false);  // the shell decides when the application ends
  s.shaper = std::make_unique<QtShaper>();
  {
    std::lock_guard lock(s.mu);
    s.app = &app;
    s.ui = std::this_thread::get_id();
  }
  applyLocale();
  // Queued rather than called, so ready runs once exec is processing events and a Quit inside it
  // can end the loop.
  QMetaObject::invokeMethod(
      &app,
      [ready = std::move(ready)] {
        if (ready) ready();
      },
      Qt::QueuedConnection);
  const int status = app.exec();
  {
    // Withdrawn first, so that no thread can post after the queue is emptied below.
    std::lock_guard lock(s.mu);
    s.app = nullptr;
  }
  // Requests posted but not run are dropped, so that their callers get their answers.
  QCoreApplication::removePostedEvents(&app);
  detail::DestroyDialogs();
  // Does nothing when the ending already ran the listeners.
  willQuitOnce();
  // Catches windows still open, such as one made by a will-quit listener; vetoes no longer count.
  for (auto& w : std::vector(s.windows)) closeWindow(w, false);
  s.windows.clear();
  // The queued reapClosed may have been dropped with the other posted events, so the hidden
  // widgets are destroyed here, before the shaper they refer to.
  reapClosed();
  s.shaper.reset();
  if (s.translator) QCoreApplication::removeTranslator(s.translator.get());
  s.translator.reset();
  resetAfterRun();
  return status;
}

void Shell::Quit() {
  if (OnUiThread()) {
    quitNow();
    return;
  }
  detail::PostToUi(quitNow);
}

// Listeners may be added before Run; resetAfterRun drops them when it returns.
void Shell::OnBeforeQuit(std::function<void(QuitEvent&)> fn) { S().beforeQuit.push_back(std::move(fn)); }
void Shell::OnWillQuit(std::function<void()> fn) { S().willQuit.push_back(std::move(fn)); }

// Checked only by later SetLocale calls; the current locale stays even if it is not in the list.
void Shell::SetOfferedLocales(std::vector<std::string> locales) { S().offered = std::move(locales); }

Result<void> Shell::SetLocale(const std::string& locale) {
  ShellState& s = S();
  if (locale != "en" && locale != "zh-Hans") return Fail("unknown locale \"" + locale + "\"");
  if (!s.offered.empty() && std::find(s.offered.begin(), s.offered.end(), locale) == s.offered.end())
    return Fail("locale \"" + locale + "\" is not offered");
  s.locale = locale;
  // Before the loop runs the code is only stored, and Run applies it.
  if (s.app) applyLocale();
  return Ok();
}

std::string Shell::Locale() { return S().locale; }

bool Shell::OnUiThread() {
  ShellState& s = S();
  std::lock_guard lock(s.mu);
  // The application check matters because the stored thread id outlives the loop.
  return s.app && s.ui == std::this_thread::get_id();
}

ShellWindow ShellWindow::Create(ShellWindowOptions o) {
  ShellState& s = S();
  if (!Shell::OnUiThread()) return {};
  auto c = std::make_shared<ShellWindowCore>();
  ViewFn view = o.view ? std::move(o.view) : [](kit::Frame&) {};
  c->widget = std::make_unique<QtWindow>(
      std::move(view), *s.shaper,
      o.nativeFrame ? QtWindow::Decoration::System : QtWindow::Decoration::Frameless);
  QtWindow& w = *c->widget;
  if (o.nativeFrame) {
    Qt::WindowFlags f = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                        Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint;
    if (o.minimizable) f |= Qt::WindowMinimizeButtonHint;
    // A window of fixed size gets no maximize button, whatever maximizable says.
    if (o.maximizable && o.resizable) f |= Qt::WindowMaximizeButtonHint;
    w.setWindowFlags(f);
  }
  w.setTitle(o.title);
  // Rounds fractions up so the content is not cut: 1000.2 wide becomes 1001.
  w.resize(int(std::ceil(o.size.w)), int(std::ceil(o.size.h)));
  w.setMinimumContentSize(o.minimumSize);
  // Must follow the resize, since it freezes the size the widget has now.
  if (!o.resizable) w.setFixedSize(w.size());
  w.kit().setLocale(kitLocale(s.locale));
  // The core owns the widget and the widget holds these hooks, so a shared pointer in them would
  // form a cycle.
  std::weak_ptr<ShellWindowCore> weak = c;
  w.setKeyHooks(
      [weak](const KeyDown& k) {
        auto c = weak.lock();
        return c && takePlain(*c, k);
      },
      [weak](const std::vector<KeyDown>& keys) {
        if (auto c = weak.lock()) takeRoles(*c, keys);
      });
  w.setCloseRequest([weak] {
    if (auto c = weak.lock()) closeWindow(c, true);
  });
  // Copied into the core so that handles can still hand them out when the widget is gone.
  c->services = w.services();
  s.windows.push_back(c);
  return c->handle();
}

bool ShellWindow::valid() const { return core_ && core_->open; }

// Marks this window without unmarking another, so closing any marked window ends the application.
void ShellWindow::SetMain() const {
  if (core_ && core_->widget) core_->main = true;
}

bool ShellWindow::IsMain() const { return core_ && core_->main; }

void ShellWindow::Show() const {
  onWindow(core_, [](ShellWindowCore& c) { c.widget->show(); });
}

void ShellWindow::Focus() const {
  onWindow(core_, [](ShellWindowCore& c) {
    c.widget->show();
    c.widget->raise();
    c.widget->activateWindow();
  });
}

void ShellWindow::Close() const {
  // closeWindow needs an owning pointer, as it erases the shell's own while it works.
  onWindow(core_, [](ShellWindowCore& c) { closeWindow(c.shared_from_this(), true); });
}

void ShellWindow::SetTitle(std::string title) const {
  onWindow(core_, [title = std::move(title)](ShellWindowCore& c) { c.widget->setTitle(title); });
}

void ShellWindow::SetDocumentEdited(bool edited) const {
  onWindow(core_, [edited](ShellWindowCore& c) { c.widget->setDocumentEdited(edited); });
}

void ShellWindow::SetMinimumSize(Size size) const {
  onWindow(core_, [size](ShellWindowCore& c) { c.widget->setMinimumContentSize(size); });
}

void ShellWindow::Minimize() const {
  onWindow(core_, [](ShellWindowCore& c) { c.widget->showMinimized(); });
}

void ShellWindow::ToggleMaximize() const {
  onWindow(core_, [](ShellWindowCore& c) {
    c.widget->setWindowState(c.widget->windowState() ^ Qt::WindowMaximized);
  });
}

void ShellWindow::ToggleFullScreen() const {
  onWindow(core_, [](ShellWindowCore& c) {
    c.widget->setWindowState(c.widget->windowState() ^ Qt::WindowFullScreen);
  });
}

void ShellWindow::StartMove() const {
  onWindow(core_, [](ShellWindowCore& c) { c.widget->startMove(); });
}

void ShellWindow::StartResize(ResizeEdge edge) const {
  onWindow(core_, [edge](ShellWindowCore& c) {
    // Qt has no native window handle until one is created, so a resize before that is ignored.
    if (QWindow* h = c.widget->windowHandle()) h->startSystemResize(edgesOf(edge));
  });
}

// Made from another thread, the change is queued, so an immediate GetCaptionTheme may still answer
// the old value.
void ShellWindow::SetCaptionTheme(CaptionTheme t) const {
  onWindow(core_, [t](ShellWindowCore& c) { c.caption = t; });
}

bool ShellWindow::IsMaximized() const { return core_ && core_->widget && core_->widget->isMaximized(); }
bool ShellWindow::IsFullScreen() const { return core_ && core_->widget && core_->widget->isFullScreen(); }
bool ShellWindow::IsVisible() const { return core_ && core_->widget && core_->widget->isVisible(); }
CaptionTheme ShellWindow::GetCaptionTheme() const { return core_ ? core_->caption : CaptionTheme::Dark; }

Result<void> ShellWindow::SetIconPng(std::span<const unsigned char> png) const {
  if (!core_ || !core_->widget) return Fail("the window is closed");
  if (!core_->widget->setIconPng(png)) return Fail("the icon is no PNG image");
  return Ok();
}

Result<void> ShellWindow::SavePng(const std::string& path) const {
  if (!core_ || !core_->widget) return Fail("the window is closed");
  if (!core_->widget->savePng(path)) return Fail("cannot write " + path);
  return Ok();
}

Window* ShellWindow::Kit() const { return core_ && core_->widget ? &core_->widget->kit() : nullptr; }

kit::Services ShellWindow::Services() const { return core_ ? core_->services : kit::Services{}; }

// After the window has closed the listener is still stored but no longer called.
void ShellWindow::OnClose(std::function<void(CloseEvent&)> fn) const {
  if (core_) core_->onClose.push_back(std::move(fn));
}

void ShellWindow::OnClosed(std::function<void()> fn) const {
  if (core_) core_->onClosed.push_back(std::move(fn));
}

Result<void> ShellWindow::SetMenuBar(std::vector<AppMenuItem> items) const {
  if (!core_) return Fail("no window");
  // Replaces the old table even when some items fail, so an error here does not mean the menu was
  // refused. Two errors A and B are reported as "A; B".
  core_->accelerators = MenuAccelerators(items);
  const auto& errors = core_->accelerators.errors();
  if (errors.empty()) return Ok();
  std::string text = errors.front().Text();
  for (size_t i = 1; i < errors.size(); i++) text += "; " + errors[i].Text();
  return Fail(text);
}

void ShellWindow::SetAcceleratorFilter(std::function<bool(Chord)> fn) const {
  if (core_) core_->filter = std::move(fn);
}

}  // namespace kestrava::kit::qt
