// Opening a folder as the workspace: the one place where workspace-scoped services start.
#include <chrono>
#include <filesystem>

#include "app/app.h"
#include "i18n/catalog.h"
#include "kit/qt/shell.h"
#include "settings/recent.h"
#include "sys/path.h"

namespace kestrava::app {

void App::setRoot(const std::string& folder) {
  saveSession();
  resetLSPForSwitch();
  // The dropped documents' watches go with them; their servers are being closed.
  for (const auto& d : docs) stopWatch(*d);
  root = folder;
  docs.clear();
  active.clear();
  bps.clear();
  open.clear();
  dirs.clear();
  syncTitle();
  loadConfig();
  resetWorkspaceCheck();
  loadPHPExe();
  migratePHPCommand();
  resetTerminal();
  index.resetIndex(root);
  rebuildIndex();
  resetGit();
  refreshGit();
  ensureWorkspaceLSP();
  restoreSession(root);
  collectPending();
  if (!pendingCursor.empty()) after(std::chrono::milliseconds(500), [this] { applyPendingCursor(); });
  settings::addRecent(root);
}

void App::OpenFolder(const std::string& path) {
  const std::string abs = sys::AbsPath(path);
  std::error_code ec;
  if (!std::filesystem::is_directory(abs, ec)) {
    alert("无法打开文件夹", abs + " 不是一个有效目录");
    return;
  }
  post([this, abs] { switchRoot(abs); });
}

void App::OpenFolderDialog() {
  if (!win) return;
  kit::qt::OpenDialogOptions o;
  o.window = win->shell();
  o.title = std::string(i18n::T("welcome.open"));
  o.buttonLabel = std::string(i18n::T("file.open"));
  o.foldersOnly = true;
  o.showHidden = true;
  auto chosen = kit::qt::OpenDialog(o);
  if (!chosen || chosen->empty()) return;
  OpenFolder(chosen->front());
}

void App::Refresh() {
  post([this] {
    dirs.clear();
    // Files made, moved or deleted here or outside: quick open and search see them once
    // the walk has stored its list; until then they keep the one they had.
    if (!root.empty()) rebuildIndex();
  });
}

void App::rebuildIndex() {
  index.buildIndex(root, [](files::indexJob job) { Go([job = std::move(job)] { job(std::stop_token{}); }); });
}

void App::forgetIfGone(const std::string& path) {
  std::error_code ec;
  if (std::filesystem::symlink_status(path, ec).type() == std::filesystem::file_type::not_found)
    index.dropPath(root, relOf(path));
}

}  // namespace kestrava::app
