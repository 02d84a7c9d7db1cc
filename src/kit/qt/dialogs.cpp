// Message boxes and the open dialog: asked from any thread, shown on the UI thread
// without a nested event loop, each answering its own caller once.
#include <condition_variable>
#include <optional>

#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include "kit/qt/qt_text.h"
#include "kit/qt/shell_internal.h"

namespace kestrava::kit::qt {

using detail::Reply;

namespace {

using Paths = std::vector<std::string>;

// SetDialogScript may be called on one thread while a request on the UI thread reads the script,
// hence the lock beside it.
struct Scripts {
  std::mutex mu;
  DialogScript script;
};

Scripts& scripts() {
  static Scripts s;
  return s;
}

// The dialogs open now (UI thread).
std::vector<QPointer<QDialog>>& openDialogs() {
  static std::vector<QPointer<QDialog>> v;
  return v;
}

// A caller's wait for an answer given on the UI thread.
template <class T>
class Waiter {
 public:
  void set(T v) {
    std::lock_guard lock(mu_);
    value_ = std::move(v);
    cv_.notify_all();
  }
  // Returns at once if the answer came first, since the predicate is checked before sleeping. The
  // value is moved out, so a waiter serves a single wait.
  T wait() {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return value_.has_value(); });
    return std::move(*value_);
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::optional<T> value_;
};

QMessageBox::Icon iconOf(MessageKind k) {
  switch (k) {
    case MessageKind::Error: return QMessageBox::Critical;
    case MessageKind::Warning: return QMessageBox::Warning;
    case MessageKind::Info: return QMessageBox::Information;
  }
  return QMessageBox::NoIcon;
}

// Window-modal to the options' window while it is open; the dialog goes with it, and
// its caller then gets the fallback.
QWidget* parentOf(const ShellWindow& w) { return detail::WidgetOf(w); }

void openBox(const MessageBoxOptions& o, Reply<Result<int>> reply) {
  auto* box = new QMessageBox(parentOf(o.window));
  detail::KeepDialog(box);
  box->setIcon(iconOf(o.kind));
  box->setWindowTitle(ToQString(o.title));
  box->setText(ToQString(o.message));
  if (!o.detail.empty()) box->setInformativeText(ToQString(o.detail));
  const std::vector<std::string> labels = o.buttons.empty() ? std::vector<std::string>{"OK"} : o.buttons;
  std::vector<QPushButton*> buttons;
  // One role for all, so that the order on screen and for Tab is the order given.
  for (const std::string& l : labels)
    buttons.push_back(box->addButton(ToQString(l), QMessageBox::ActionRole));
  // An index outside the list gives null, which leaves that role unset: with two buttons, -1 and 2
  // both do, while 0 and 1 pick a button.
  const auto at = [&](int i) { return i >= 0 && size_t(i) < buttons.size() ? buttons[size_t(i)] : nullptr; };
  if (QPushButton* b = at(o.defaultIndex)) box->setDefaultButton(b);
  if (QPushButton* b = at(o.cancelIndex)) box->setEscapeButton(b);
  const int cancel = o.cancelIndex;
  // The answer is the clicked button's place in the list as given: with Save, Discard, Cancel, a
  // click on Discard replies 1. If none of these was clicked, cancelIndex is passed on as it is,
  // even when out of range.
  QObject::connect(box, &QMessageBox::finished, box, [box, buttons, cancel, reply] {
    const auto it = std::find(buttons.begin(), buttons.end(), box->clickedButton());
    reply(it == buttons.end() ? cancel : int(it - buttons.begin()));
    box->deleteLater();
  });
  // Covers a box deleted before it finishes, for example with its parent window. The handler
  // captures no pointer to the box, which is half gone by then. The deleteLater above leads here
  // too, so reply has to ignore a second call.
  QObject::connect(box, &QObject::destroyed, [reply, cancel] { reply(cancel); });
  box->open();
}

QString filterText(const NameFilter& f) {
  QString patterns;
  for (const std::string& p : f.patterns) patterns += (patterns.isEmpty() ? "" : " ") + ToQString(p);
  return ToQString(f.label) + " (" + patterns + ")";
}

void openPicker(const OpenDialogOptions& o, Reply<Result<Paths>> reply) {
  auto* d = new QFileDialog(parentOf(o.window), ToQString(o.title), ToQString(o.startFolder));
  detail::KeepDialog(d);
  d->setOption(QFileDialog::DontUseNativeDialog);
  d->setAcceptMode(QFileDialog::AcceptOpen);
  if (o.foldersOnly) {
    d->setFileMode(QFileDialog::Directory);
    d->setOption(QFileDialog::ShowDirsOnly);
  } else {
    d->setFileMode(o.multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  }
  if (o.showHidden) d->setFilter(d->filter() | QDir::Hidden);
  if (!o.buttonLabel.empty()) d->setLabelText(QFileDialog::Accept, ToQString(o.buttonLabel));
  QStringList filters;
  for (const NameFilter& f : o.filters) filters << filterText(f);
  if (!filters.isEmpty()) d->setNameFilters(filters);
  // Cancelling is a successful answer with an empty list, not an error, so callers tell it by the
  // list being empty.
  QObject::connect(d, &QFileDialog::finished, d, [d, reply](int result) {
    Paths paths;
    if (result == QDialog::Accepted)
      for (const QString& f : d->selectedFiles()) paths.push_back(ToUtf8(f));
    reply(std::move(paths));
    d->deleteLater();
  });
  QObject::connect(d, &QObject::destroyed, [reply] { reply(Paths{}); });
  d->open();
}

// On the UI thread: the script's answer or the real dialog. A caller on the UI thread
// itself (later true) gets the script's answer on the next turn, never inside its call.
template <class Options, class T>
void ask(const Options& o, Reply<Result<T>> reply, bool later,
         std::function<Result<T>(const Options&)> DialogScript::*member,
         void (*real)(const Options&, Reply<Result<T>>)) {
  // Copied under the lock and called after its release, so a script may itself call
  // SetDialogScript without deadlock, and a slow one holds up no other thread.
  std::function<Result<T>(const Options&)> scripted;
  {
    std::lock_guard lock(scripts().mu);
    scripted = scripts().script.*member;
  }
  if (!scripted) return real(o, std::move(reply));
  Result<T> answer = scripted(o);
  if (!later) return reply(std::move(answer));
  detail::PostToUi([reply, answer = std::move(answer)] { reply(answer); });
}

template <class Options, class T>
void askAsync(Options o, std::function<void(Result<T>)> k, T fallback,
              std::function<Result<T>(const Options&)> DialogScript::*member,
              void (*real)(const Options&, Reply<Result<T>>)) {
  Reply<Result<T>> reply(std::move(k), std::move(fallback));
  // Already on the UI thread, so the request is handled within this call: a real dialog is opened
  // before it returns, and only a scripted answer is put off.
  if (Shell::OnUiThread()) return ask(o, reply, true, member, real);
  // Without a loop there is no UI thread to answer on: the continuation is dropped.
  if (!detail::PostToUi([o = std::move(o), reply, member, real] { ask(o, reply, false, member, real); }))
    reply.drop();
}

template <class Options, class T>
Result<T> askBlocking(const Options& o, T fallback, const char* what,
                      std::function<Result<T>(const Options&)> DialogScript::*member,
                      void (*real)(const Options&, Reply<Result<T>>)) {
  // Waiting here would never end: the answer is produced by work posted to this same thread.
  if (Shell::OnUiThread())
    return Fail(std::string(what) + " would block the UI thread; ask with the asynchronous form there");
  // Shared between this frame and the reply, so the waiter lives until the later of the two is
  // done with it.
  auto waiter = std::make_shared<Waiter<Result<T>>>();
  Reply<Result<T>> reply([waiter](Result<T> r) { waiter->set(std::move(r)); }, std::move(fallback));
  // The options are copied into the posted work. If posting fails, nothing would ever call set, so
  // an error is returned instead of waiting.
  if (!detail::PostToUi([o, reply, member, real] { ask(o, reply, false, member, real); })) {
    reply.drop();
    return Fail(std::string(what) + ": the application shell is not running");
  }
  return waiter->wait();
}

}  // namespace

namespace detail {

void KeepDialog(QDialog* d) {
  auto& v = openDialogs();
  std::erase_if(v, [](const QPointer<QDialog>& p) { return p.isNull(); });
  v.emplace_back(d);
}

// Rejects the visible dialogs whose direct parent is the given widget, or all visible ones when it
// is null. It walks a copy, since finished handlers run inside reject and may open a dialog, which
// changes the list.
void CancelDialogs(const QWidget* of) {
  for (QPointer<QDialog> d : std::vector(openDialogs()))
    if (d && d->isVisible() && (!of || d->parentWidget() == of)) d->reject();
}

void DestroyDialogs() {
  // The list is emptied before the deletes, as their destroyed signals answer callers, whose code
  // may register a new dialog. A dialog already deleted along with an earlier one reads as null
  // here, and deleting null does nothing.
  std::vector<QPointer<QDialog>> v = std::move(openDialogs());
  openDialogs().clear();
  for (QPointer<QDialog>& d : v) delete d.data();
}

}  // namespace detail

Result<int> MessageBox(const MessageBoxOptions& o) {
  return askBlocking<MessageBoxOptions, int>(o, o.cancelIndex, "a message box", &DialogScript::messageBox,
                                             openBox);
}

void MessageBoxAsync(MessageBoxOptions o, std::function<void(Result<int>)> k) {
  const int cancel = o.cancelIndex;
  askAsync<MessageBoxOptions, int>(std::move(o), std::move(k), cancel, &DialogScript::messageBox, openBox);
}

Result<std::vector<std::string>> OpenDialog(const OpenDialogOptions& o) {
  return askBlocking<OpenDialogOptions, Paths>(o, {}, "an open dialog", &DialogScript::openDialog,
                                               openPicker);
}

void OpenDialogAsync(OpenDialogOptions o, std::function<void(Result<std::vector<std::string>>)> k) {
  askAsync<OpenDialogOptions, Paths>(std::move(o), std::move(k), {}, &DialogScript::openDialog, openPicker);
}

// Affects requests that reach ask from now on; one that has already copied its function keeps it.
// A member left empty brings back the real dialog for that kind.
void SetDialogScript(DialogScript script) {
  std::lock_guard lock(scripts().mu);
  scripts().script = std::move(script);
}

}  // namespace kestrava::kit::qt
