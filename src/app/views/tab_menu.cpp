// A tab's context menu: close it, those to its left or right, the others, all, or the
// saved ones. Closing several asks one question about their unsaved changes, on a
// background task (a blocking box on the UI thread would run a frame inside this one).
#include <algorithm>

#include "app/app.h"
#include "base/format.h"
#include "i18n/catalog.h"

namespace kestrava::app {
namespace {

// Positions in the button list that closePathsOf builds, and so the answers that ask returns. The
// constants and that list must keep the same order.
constexpr int kSaveAll = 0, kDiscard = 1, kCancel = 2;

menuEntry entry(std::string label, std::function<void()> action) {
  menuEntry e;
  e.label = std::move(label);
  e.action = std::move(action);
  return e;
}

menuEntry divider() {
  menuEntry e;
  e.divider = true;
  return e;
}

}  // namespace

// Returns -1 when no open document has this path, which tabEntries turns into an empty menu.
int64_t App::docIndex(std::string_view path) {
  for (size_t i = 0; i < docs.size(); i++)
    if (docs[i]->path == path) return int64_t(i);
  return -1;
}

std::vector<std::string> App::savedPaths() {
  std::vector<std::string> out;
  for (const auto& d : docs)
    if (!d->buf->Modified()) out.push_back(d->path);
  return out;
}

// The row entries carry half-open index ranges for closePaths. For the middle tab of three, i = 1
// and n = 3, so left is 0 to 1 and right is 2 to 3, one tab each. Rows that would close nothing on
// their side are left out.
std::vector<menuEntry> App::tabEntries(const std::string& path) {
  const int64_t i = docIndex(path);
  if (i < 0) return {};
  const int64_t n = int64_t(docs.size());
  std::vector<menuEntry> out;
  out.push_back(entry(std::string(i18n::T("ctx.tab.close")), [this, path] { CloseDoc(path); }));
  if (i > 0) out.push_back(entry(Sprintf(i18n::T("ctx.tab.closeLeft"), i), [this, i] { closePaths(0, i); }));
  if (i < n - 1)
    out.push_back(entry(Sprintf(i18n::T("ctx.tab.closeRight"), n - i - 1), [this, i, n] { closePaths(i + 1, n); }));
  out.push_back(divider());
  if (n > 1) out.push_back(entry(Sprintf(i18n::T("ctx.tab.closeOthers"), n - 1), [this, path] { closeOthers(path); }));
  out.push_back(entry(Sprintf(i18n::T("ctx.tab.closeAll"), n), [this, n] { closePaths(0, n); }));
  out.push_back(divider());
  if (const size_t saved = savedPaths().size(); saved > 0) {
    out.push_back(entry(Sprintf(i18n::T("ctx.tab.closeSavedN"), int64_t(saved)), [this] { closeSaved(); }));
  } else {
    // With nothing saved the row stays in place but disabled, under a label without a number.
    menuEntry none = entry(std::string(i18n::T("ctx.tab.closeSaved")), {});
    none.disabled = true;
    out.push_back(std::move(none));
  }
  return out;
}

void App::closeOthers(const std::string& path) {
  std::vector<std::string> paths;
  for (const auto& d : docs)
    if (d->path != path) paths.push_back(d->path);
  closePathsOf(std::move(paths));
}

// The list is made when the entry is chosen, not when the menu opened, so a document edited in
// between stays open.
void App::closeSaved() { closePathsOf(savedPaths()); }

// Closes positions from up to but not including to. Both ends are cut to the present tabs, because
// a menu may be older than they are: 2 to 4 with two tabs left selects nothing.
void App::closePaths(int64_t from, int64_t to) {
  from = std::max<int64_t>(from, 0);
  to = std::min<int64_t>(to, int64_t(docs.size()));
  std::vector<std::string> paths;
  for (int64_t i = from; i < to; i++) paths.push_back(docs[size_t(i)]->path);
  closePathsOf(std::move(paths));
}

// Works with paths and not with indexes or documents, since tabs can close or change while the
// question is on screen. An empty list or a missing window ends it without a question.
void App::closePathsOf(std::vector<std::string> paths) {
  if (paths.empty() || !win) return;
  // Removal is posted even when no question is needed, so docs does not change in the pass that
  // chose the entry.
  auto removeAll = [this](const std::vector<std::string>& list) {
    post([this, list] {
      for (const std::string& p : list) removeDoc(p);
    });
  };
  size_t unsaved = 0;
  for (const std::string& p : paths)
    if (auto d = find(p); d && d->buf->Modified()) unsaved++;
  if (unsaved == 0) {
    removeAll(paths);
    return;
  }
  kit::qt::MessageBoxOptions o;
  o.kind = kit::qt::MessageKind::Warning;
  o.title = std::string(i18n::T("unsaved.title"));
  o.message = Sprintf(i18n::T("unsaved.closeMsg"), int64_t(paths.size()), int64_t(unsaved));
  o.buttons = {std::string(i18n::T("unsaved.saveAll")), std::string(i18n::T("unsaved.discard")),
               std::string(i18n::T("palette.cancel"))};
  o.defaultIndex = kSaveAll;
  o.cancelIndex = kCancel;
  // This task only waits for the answer. Documents are looked up, written and removed in posted
  // work, which is why it carries paths and its own copy of the window handle.
  Go([this, w = win, o, paths = std::move(paths), removeAll] {
    const Result<int> r = w->ask(o);
    if (!r || (*r != kSaveAll && *r != kDiscard)) return;  // a failed box closes nothing
    const int answer = *r;
    post([this, answer, paths, removeAll] {
      std::vector<std::string> close;
      for (const std::string& p : paths) {
        auto d = find(p);
        if (!d) continue;  // closed meanwhile
        // Modified is asked again, because the document may have been saved while the box was
        // open. After a discard nothing is written, and each path still open is closed.
        if (answer == kSaveAll && d->buf->Modified()) {
          writeDoc(*d);
          if (d->buf->Modified()) continue;  // the write failed and was alerted: keep it
        }
        close.push_back(d->path);
      }
      // A write that fails keeps only its own tab; the others in the list still close.
      removeAll(close);
    });
  });
}

}  // namespace kestrava::app
