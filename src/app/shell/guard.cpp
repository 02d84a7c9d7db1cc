// The unsaved-changes question before the main window closes, the application quits or
// the workspace is switched. The question blocks a background task, never the UI thread;
// every answer is handled in a closure posted back.
#include "app/app.h"
#include "base/format.h"
#include "i18n/catalog.h"
#include "sys/path.h"

namespace kestrava::app {
namespace {

// These are positions in the buttons list of askUnsaved, so the two must be kept in the same
// order.
constexpr int kSaveAll = 0, kDiscard = 1, kCancel = 2;

}  // namespace

// The shared pointers keep each document alive while the question is open, even if its tab is
// closed meanwhile.
std::vector<std::shared_ptr<Doc>> App::dirtyDocs() {
  std::vector<std::shared_ptr<Doc>> out;
  for (const auto& d : docs)
    if (d->buf->Modified()) out.push_back(d);
  return out;
}

int App::askUnsaved(size_t count, const std::string& detail) {
  if (!win) return kCancel;
  kit::qt::MessageBoxOptions o;
  o.kind = kit::qt::MessageKind::Warning;
  o.title = std::string(i18n::T("unsaved.title"));
  o.message = Sprintf(i18n::T("unsaved.msg"), int64_t(count));
  o.detail = detail;
  o.buttons = {std::string(i18n::T("unsaved.saveAll")), std::string(i18n::T("unsaved.discard")),
               std::string(i18n::T("palette.cancel"))};
  o.defaultIndex = kSaveAll;
  o.cancelIndex = kCancel;
  const Result<int> r = win->ask(o);
  // A failed question or an unexpected index counts as cancel, so texts are dropped only on an
  // explicit answer.
  return r && (*r == kSaveAll || *r == kDiscard) ? *r : kCancel;
}

// Stops at the first failed write. Documents written before it stay saved, and the caller must
// then give up the ending or the switch.
bool App::saveDocs(const std::vector<std::shared_ptr<Doc>>& list) {
  for (const auto& d : list) {
    // A document closed while the question was open is not written.
    if (std::find(docs.begin(), docs.end(), d) == docs.end() || !d->buf->Modified()) continue;
    if (auto r = writeDocFile(*d); !r) {
      alert("保存失败", Sprintf("%s\n%s", d->path, r.error().Text()));
      return false;
    }
  }
  if (win) syncTitle();
  return true;
}

// Both guards: true lets the ending pass.
bool App::guardEnding(std::function<void()> again) {
  // Set by the closures in guardClose and guardQuit once the user has agreed, so the repeated
  // event passes without another question.
  if (allowExit) return true;
  // While one question is open, a further close or quit is refused without asking again.
  if (exitPending) return false;
  auto dirty = dirtyDocs();
  if (dirty.empty()) return true;
  exitPending = true;
  exitAfterConfirm(std::move(dirty), std::move(again));
  return false;
}

void App::guardClose(kit::qt::CloseEvent& e) {
  // The event cannot wait for an answer, so it is vetoed now and the close is repeated later.
  // allowExit must be set first: after a discard the buffers are still modified, and the repeated
  // close would ask again.
  if (!guardEnding([this] {
        allowExit = true;
        if (win) win->close();
      }))
    e.veto();
}

void App::guardQuit(kit::qt::QuitEvent& e) {
  if (!guardEnding([this] {
        allowExit = true;
        if (win) win->quit();
      }))
    e.veto();
}

void App::exitAfterConfirm(std::vector<std::shared_ptr<Doc>> list, std::function<void()> again) {
  const std::string hint(i18n::T("unsaved.exitHint"));
  Go([this, list = std::move(list), again = std::move(again), hint] {
    const int answer = askUnsaved(list.size(), hint);
    post([this, list, again, answer] {
      // Cleared before the answer is looked at, so after a cancel or a failed save the next close
      // asks again.
      exitPending = false;
      if (answer == kSaveAll && !saveDocs(list)) return;
      if (answer == kSaveAll || answer == kDiscard) again();
    });
  });
}

// With nothing modified the switch is done on return. Otherwise it happens after the answer, so
// work that needs the new root belongs in then, which is skipped when the switch is cancelled or a
// save fails.
void App::switchRoot(const std::string& folder, std::function<void()> then) {
  auto dirty = dirtyDocs();
  if (dirty.empty()) {
    setRoot(folder);
    if (then) then();
    return;
  }
  const std::string hint(i18n::T("unsaved.switchHint"));
  Go([this, dirty = std::move(dirty), folder, hint, then = std::move(then)] {
    const int answer = askUnsaved(dirty.size(), hint);
    post([this, dirty, folder, answer, then] {
      if (answer == kSaveAll && !saveDocs(dirty)) return;
      if (answer != kSaveAll && answer != kDiscard) return;
      // Discarded texts are no unsaved documents any more: none comes back after a crash.
      std::vector<std::string> dropped;
      for (const auto& d : dirty)
        if (d->pendingListed) dropped.push_back(d->path);
      dropPendingAsync(std::move(dropped));
      setRoot(folder);
      if (then) then();
    });
  });
}

void App::askCloseModified(const std::string& path) {
  Go([this, path] {
    kit::qt::MessageBoxOptions o;
    o.kind = kit::qt::MessageKind::Warning;
    o.title = std::string(i18n::T("unsaved.title"));
    o.message = sys::BaseName(path) + " 有未保存的更改。";
    o.buttons = {std::string(i18n::T("dialog.save")), std::string(i18n::T("unsaved.discard")),
                 std::string(i18n::T("dialog.cancel"))};
    o.defaultIndex = 0;
    o.cancelIndex = 2;
    // Without a window, or when the question fails, the answer is 2, cancel, and the tab stays.
    const Result<int> r = win ? win->ask(o) : Result<int>(2);
    const int answer = r ? *r : 2;
    post([this, path, answer] {
      // Looked up again by path, since the document may have been closed while the question was
      // open.
      auto d = find(path);
      if (!d) return;
      if (answer == 0) {
        // A failed write returns before removeDoc, so the tab and its unsaved text remain.
        if (auto w = writeDocFile(*d); !w) {
          alert("保存失败", w.error().Text());
          return;
        }
        syncTitle();
        removeDoc(d->path);
      } else if (answer == 1) {
        removeDoc(d->path);
      }
    });
  });
}

}  // namespace kestrava::app
