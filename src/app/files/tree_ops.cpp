// The project tree's operations: its visible rows, the Shift-click range, the row and
// header menus, expanding everything, and deleting to the trash or for good.
#include <algorithm>
#include <filesystem>

#include "app/app.h"
#include "app/shell/paths.h"
#include "app/views/tree_line.h"
#include "base/format.h"
#include "base/log.h"
#include "i18n/catalog.h"
#include "sys/launcher.h"
#include "sys/path.h"
#include "sys/trash.h"

namespace kestrava::app {
namespace {

namespace fs = std::filesystem;

// Works on the project tree through paths: sel and selAnchor hold the selection, open holds a flag
// for each folder, and the rows are derived from these and the directory entries. A row's menu
// settles its targets when it is built. Deleting then runs from deletePaths, which asks, to
// trashPaths or removePaths, and ends in afterDelete, which posts the closing of documents, the
// clean-up of the selection and the refresh.
constexpr int kExpandDepth = 10;  // expand all opens folders down to 11 levels below the root

menuEntry entry(std::string_view key, std::function<void()> action, bool disabled = false) {
  menuEntry e;
  e.label = std::string(i18n::T(key));
  e.action = std::move(action);
  e.disabled = disabled;
  return e;
}

menuEntry divider() {
  menuEntry e;
  e.divider = true;
  return e;
}

// Follows links, so a link to a folder counts as a folder. A path that cannot be read counts as
// not a folder.
bool isDir(const std::string& p) {
  std::error_code ec;
  return fs::is_directory(fs::status(p, ec));
}

}  // namespace

// True when path is one of the targets or lies below one. The character after the prefix must be a
// slash: "/a/b/c" is under "/a/b", but "/a/bc" is not. The root is a case of its own, because it
// already ends in the slash that the test looks for.
bool underAny(std::string_view path, const std::vector<std::string>& targets) {
  const std::string p = sys::CleanPath(path);
  for (const std::string& t : targets) {
    const std::string c = sys::CleanPath(t);
    if (p == c) return true;
    if (c == "/" ? p.starts_with("/") : p.size() > c.size() && p.starts_with(c) && p[c.size()] == '/') return true;
  }
  return false;
}

// Asking about an unknown folder records it as closed. The flag lives in a shared cell, so the
// returned reference does not depend on where the map keeps its entry.
bool& App::folderOpen(const std::string& path) {
  auto& cell = open[path];
  if (!cell) cell = std::make_shared<bool>(false);
  return *cell;
}

void App::visibleUnder(const std::string& folder, std::vector<std::string>& out) {
  for (const dirEntry& e : entries(folder)) {
    if (e.dir ? hiddenTreeFolder(e.name) : hiddenTreeFile(e.name)) continue;
    out.push_back(childPath(folder, e.name));
    // The path is copied because the recursion appends to out, which may move its strings while
    // the callee still holds its folder by reference.
    if (e.dir && folderOpen(out.back())) visibleUnder(std::string(out.back()), out);
  }
}

std::vector<std::string> App::visiblePaths() {
  std::vector<std::string> out;
  if (!root.empty()) visibleUnder(sys::CleanPath(root), out);
  return out;
}

// Selects the rows between the anchor and the clicked one, in either direction. With rows A, B, C,
// D, anchor D and a click on B, the indexes are 3 and 1, and B to D are selected. The anchor
// stays, so the next Shift-click starts from it again. If either row is not visible, the clicked
// path alone becomes selection and anchor.
void App::selectRange(const std::string& path, const std::vector<std::string>& visible) {
  const std::string anchor = sys::CleanPath(selAnchor), clicked = sys::CleanPath(path);
  ptrdiff_t a = -1, c = -1;
  for (size_t i = 0; i < visible.size() && (a < 0 || c < 0); i++) {
    if (a < 0 && !selAnchor.empty() && visible[i] == anchor) a = ptrdiff_t(i);
    if (c < 0 && visible[i] == clicked) c = ptrdiff_t(i);
  }
  sel.clear();
  if (a < 0 || c < 0) {
    sel[path] = true;
    selAnchor = path;
    return;
  }
  for (ptrdiff_t i = std::min(a, c); i <= std::max(a, c); i++) sel.emplace_hint(sel.end(), visible[size_t(i)], true);
}

// A menu on a selected row acts on the whole selection; on an unselected row it acts on that row
// alone and leaves the selection as it is.
std::vector<std::string> App::targetsFor(const std::string& path) {
  const auto it = sel.find(path);
  if (it == sel.end() || !it->second) return {path};
  std::vector<std::string> out;
  for (const auto& [p, on] : sel)
    if (on) out.push_back(p);
  return out;
}

std::vector<menuEntry> App::treeEntries(const std::string& path, bool folder) {
  // New entries go into a folder, or beside a file.
  const std::string dir = folder ? path : sys::DirName(path);
  const std::vector<std::string> targets = targetsFor(path);
  const bool one = targets.size() == 1;
  std::vector<menuEntry> m;
  m.push_back(entry("file.new", [this, dir] { beginNew(dir, false); }));
  m.push_back(entry("file.newFolder", [this, dir] { beginNew(dir, true); }));
  m.push_back(divider());
  if (!folder && one) m.push_back(entry("file.open", [this, path] { Go([this, path] { OpenFile(path); }); }));
  if (one) m.push_back(entry("file.rename", [this, path, folder] { BeginRename(path, folder); }));
  // The history entries concern the clicked path alone, so they stay for a file even within a
  // larger selection; for a folder they need a single target.
  if (!folder || one) {
    m.push_back(divider());
    m.push_back(entry("file.gitHistory", [this, path, folder] { OpenGitLog(path, folder); }));
    m.push_back(entry("file.localHistory", [this, path, folder] { OpenHistoryView(path, folder, true); }));
  }
  // The hook is copied into the action, so the work started by Go does not read App's member.
  m.push_back(entry("file.explorer", [reveal = revealInFileManager, path] {
    // Asking the file manager may take seconds: never on the UI thread.
    Go([reveal, path] {
      auto r = reveal ? reveal(path) : sys::RevealInFileManager(path);
      if (!r) Logf("在文件管理器中显示失败：%v", r.error());
    });
  }));
  m.push_back(divider());
  menuEntry del = entry("file.delete", [this, targets] { deletePaths(targets); });
  if (!one) del.label = Sprintf(i18n::T("file.deleteN"), int64_t(targets.size()));
  m.push_back(std::move(del));
  m.push_back(divider());
  m.push_back(entry("file.refresh", [this] { Refresh(); }));
  return m;
}

// Only a selection of exactly one path counts. A folder is used itself, a file gives its parent,
// and with none, several, or a path that no longer exists the project root is used.
std::string App::newEntryFolder() {
  std::vector<std::string> chosen;
  for (const auto& [p, on] : sel)
    if (on) chosen.push_back(p);
  if (chosen.size() != 1) return root;
  std::error_code ec;
  const auto st = fs::status(chosen[0], ec);
  if (ec || !fs::exists(st)) return root;
  return fs::is_directory(st) ? chosen[0] : sys::DirName(chosen[0]);
}

std::vector<menuEntry> App::addEntries() {
  const std::string dir = newEntryFolder();
  return {entry("file.new", [this, dir] { beginNew(dir, false); }),
          entry("file.newFolder", [this, dir] { beginNew(dir, true); })};
}

void App::ExpandAll() {
  if (root.empty()) return;
  auto run = [this] { expandDir(root, 0); };
  // With a window the work is posted and runs later; without one it is done at once.
  if (win)
    post(run);
  else
    run();
}

// Marks folders as open whether or not they are on screen, and skips hidden ones with all that
// lies below them. Paths are built from the cleaned folder, as in visiblePaths, so both use the
// same keys in open.
void App::expandDir(const std::string& folder, int depth) {
  if (depth > kExpandDepth) return;
  const std::string base = sys::CleanPath(folder);
  for (const dirEntry& e : entries(folder)) {
    if (!e.dir || hiddenTreeFolder(e.name)) continue;
    const std::string p = childPath(base, e.name);
    folderOpen(p) = true;
    expandDir(p, depth + 1);
  }
}

void App::deletePaths(const std::vector<std::string>& targets) {
  if (targets.empty() || !win) return;
  bool anyDir = false;
  // Stops at the first folder found; one is enough to choose the wording that mentions folders.
  for (const std::string& t : targets)
    if ((anyDir = isDir(t))) break;
  std::string msg = targets.size() == 1
                        ? Sprintf(i18n::T(anyDir ? "file.delDir" : "file.delOne"), sys::BaseName(targets[0]))
                        : Sprintf(i18n::T(anyDir ? "file.delNDir" : "file.delN"), int64_t(targets.size()));
  msg += i18n::T("file.delHint");
  kit::qt::MessageBoxOptions o;
  o.window = win->shell();
  o.kind = kit::qt::MessageKind::Warning;
  o.title = std::string(i18n::T("file.delTitle"));
  o.message = std::move(msg);
  // The order of the buttons fixes the numbers below: 0 is the trash, 1 is for good, 2 is cancel.
  // The default is the trash, which can be undone.
  o.buttons = {std::string(i18n::T("file.toTrash")), std::string(i18n::T("file.forever")),
               std::string(i18n::T("palette.cancel"))};
  o.defaultIndex = 0;
  o.cancelIndex = 2;
  o.destructiveIndex = 1;
  // The answer arrives in a callback, so the targets are captured by copy. An error or the cancel
  // index deletes nothing.
  win->message(std::move(o), [this, targets](Result<int> r) {
    if (r && *r == 0) trashPaths(targets);
    if (r && *r == 1) removePaths(targets);
  });
}

// The error carries how many targets were moved before the failure. With A, B, C and a count of 1,
// only A is cleaned up, and B and C stay selected for another try.
void App::trashPaths(const std::vector<std::string>& targets) {
  auto r = trashSeam ? trashSeam(targets) : sys::MoveToTrash(targets);
  if (r) {
    afterDelete(targets, true);
    return;
  }
  // The targets before the failing one did go: their documents close and they leave the selection.
  const std::vector<std::string> gone(targets.begin(), targets.begin() + ptrdiff_t(r.error().moved));
  if (!gone.empty()) afterDelete(gone, false);
  alert(std::string(i18n::T("file.trashFail")), r.error().error.Text() + std::string(i18n::T("file.trashRetry")));
}

void App::removePaths(const std::vector<std::string>& targets) {
  for (const std::string& t : targets) {
    // With a hook set, its result replaces the real removal; otherwise the Ok only lets the next
    // step run.
    Result<void> r = removeSeam ? removeSeam(t) : Ok();
    if (r && !removeSeam) {
      std::error_code ec;
      fs::remove_all(t, ec);  // removes a link itself, never what it points to
      if (ec) r = Fail(Sprintf("删除 %s 失败：%s", t, ec.message()));
    }
    // A failure is written to the output panel, which is brought up, and the loop goes on with the
    // remaining targets.
    if (!r) {
      appendOut(r.error().Text());
      panel = true;
      panelTab = 0;
    }
  }
  afterDelete(targets, true);
}

void App::afterDelete(const std::vector<std::string>& targets, bool all) {
  post([this, targets, all] {
    // The paths are gathered first, so that docs is not being iterated while removeDoc runs.
    // underAny also catches documents inside a deleted folder.
    std::vector<std::string> closing;
    for (const auto& d : docs)
      if (underAny(d->path, targets)) closing.push_back(d->path);
    for (const std::string& p : closing) removeDoc(p);
    if (all) {
      sel.clear();
      selAnchor.clear();
    } else {
      // After a partial run only the paths that went leave the selection, and the anchor is kept.
      for (const std::string& t : targets) sel.erase(t);
    }
    Refresh();
    refresh();
  });
}

}  // namespace kestrava::app
