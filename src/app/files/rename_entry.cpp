// Renaming and moving a project-tree entry: the dialog, the rename that never replaces
// another entry, and the workbench following it (documents, watches, language servers, the
// tree's expansion and selection).
#include "app/files/rename_entry.h"

#include <sys/stat.h>

#include "app/app.h"
#include "app/files/new_entry.h"
#include "app/views/dialog.h"
#include "base/unicode.h"
#include "base/utf8.h"
#include "files/go_move.h"
#include "i18n/catalog.h"
#include "look/ui_scale.h"
#include "lsp/uri.h"
#include "sys/no_replace.h"
#include "sys/path.h"

namespace kestrava::app {
namespace {

using i18n::T;

// Runes are compared after lowercasing, and each side advances by its own decoded size, since the
// two cases of a letter can take different numbers of UTF-8 bytes.
bool equalFold(std::string_view a, std::string_view b) {
  while (!a.empty() && !b.empty()) {
    const utf8::Decoded x = utf8::DecodeRune(a), y = utf8::DecodeRune(b);
    if (unicode::ToLower(x.rune) != unicode::ToLower(y.rune)) return false;
    a.remove_prefix(size_t(x.size));
    b.remove_prefix(size_t(y.size));
  }
  // Both sides must run out together: "a.go" against "A.gob" leaves a "b" over and is unequal.
  return a.empty() && b.empty();
}

bool exists(const std::string& path) {
  struct stat st;
  // lstat does not follow a symlink, so a dangling link still counts as a taken name.
  return lstat(path.c_str(), &st) == 0;
}

void renameBody(App& a, kit::Frame& f) {
  f.key("renName").element([&](kit::Element box) {
    // Focused in the first pass that builds it, each time the dialog opens.
    bool& built = box.state<bool>();
    kit::TextFieldOptions opts;
    opts.focus = !built;
    auto field = f.key("renField")
                     .textField(a.renEntry.name, opts)
                     .fillWidth()
                     .fontSize(look::uiText(13))
                     .padding(5, 8)
                     .radius(6)
                     .border(1, a.th.border)
                     .background(a.th.background)
                     .accessibleName(T(a.renEntry.isDir ? "dialog.renameFolder" : "dialog.renameFile"));
    built = true;
    if (field.submitted()) a.confirmRenameEntry();
  }).fillWidth();
  f.key("renHint").text(T("rename.entryHint")).fontSize(look::uiText(10)).textColor(a.th.textMuted).singleLine();
}

}  // namespace

void App::BeginRename(const std::string& path, bool dir) {
  if (path.empty()) return;
  renEntry = {.open = true, .dlg = true, .path = path, .isDir = dir, .name = sys::BaseName(path)};
  refresh();
}

void App::renameEntryDialog(kit::Frame& f) {
  if (!renEntry.open) return;
  auto close = [this] { renEntry.open = false; };
  dialogSpec d;
  d.title = T(renEntry.isDir ? "dialog.renameFolder" : "dialog.renameFile");
  d.subtitle = sys::DirName(renEntry.path);
  d.width = 460;
  d.body = [&] { renameBody(*this, f); };
  d.buttons = {{.label = std::string(T("dialog.ok")), .primary = true, .disabled = false,
                .click = [this] { confirmRenameEntry(); }},
               {.label = std::string(T("dialog.cancel")), .primary = false, .disabled = false, .click = close}};
  d.onClose = close;
  showDialog(f, renEntry.open, renEntry.dlg, d);
  // Open is false here only if this very pass closed the dialog, as a submit in the name field
  // does; the early return above keeps later passes from asking for the focus again.
  if (!renEntry.open) focusEditorSoon();
}

void App::confirmRenameEntry() {
  const std::string name(trimSpace(renEntry.name));
  const std::string old = sys::CleanPath(renEntry.path);
  // Closed before any check, so every return below, with or without an alert, leaves the dialog
  // shut.
  renEntry.open = false;
  if (name.empty()) return;
  // "/" is the only separator here; an absolute name is the target itself.
  const std::string target = sys::CleanPath(name.starts_with("/") ? name : sys::JoinPath(sys::DirName(old), name));
  // With old "/w/a/x.go", typing "../other/x.go" gives "/w/other/x.go", while "x.go" gives old
  // itself and ends here without touching the disk.
  if (target == old) return refresh();
  auto rename = [this](const std::string& from, const std::string& to) {
    return renSeams.rename ? renSeams.rename(from, to) : sys::RenameNoReplace(from, to);
  };
  // Planned while the files still stand at their old paths; the edits are written only after the
  // entry has moved.
  const goMovePlan plan = planGoMoveEdits(old, target);
  // Only a case-insensitive file system's one file goes through a temporary name; anywhere
  // else a target differing in case is another entry, which must not be replaced.
  const bool sameFile = renSeams.sameFile ? renSeams.sameFile(old, target) : sys::SameFile(old, target);
  // In this case exists(target) would find the entry itself and refuse, so the rename takes two
  // steps: a.go, a.go.renaming, A.go.
  if (equalFold(old, target) && sameFile) {
    // The temporary name never replaces anything either: a taken one gets a number.
    std::string tmp = old + ".renaming";
    Result<void> first = rename(old, tmp);
    // Another name is tried only while the failure is explained by a taken one, from ".renaming1"
    // up to ".renaming99"; any other error leaves the loop at once and is reported.
    for (int n = 1; !first && exists(tmp) && n < 100; n++) {
      tmp = old + ".renaming" + std::to_string(n);
      first = rename(old, tmp);
    }
    if (!first) return alert("重命名失败", first.error().Text());
    if (auto second = rename(tmp, target); !second) {
      (void)rename(tmp, old);
      return alert("重命名失败", second.error().Text());
    }
  } else {
    // This check gives the readable message; the rename below still refuses a target that appears
    // in between.
    if (exists(target)) return alert("重命名失败", "目标已存在：" + sys::BaseName(target));
    if (auto r = rename(old, target); !r) return alert("重命名失败", r.error().Text());
  }
  // The documents, watches and tree still use the old path at this point, so a failed edit needs
  // only the entry moved back on disk.
  if (auto w = applyGoMoveEdits(plan, renSeams.writeGo); !w) {
    if (auto back = rename(target, old); !back)
      return alert("移动失败", "同步 import 时出错：" + w.error().Text() + "；移回原处失败：" + back.error().Text());
    return alert("移动失败", "已回滚文件移动；同步 import 时出错：" + w.error().Text());
  }
  afterRename(old, target);
  syncGoMoveBuffers(plan);
  refresh();
}

// Expects the entry to stand at newPath already. For a move of /w/a to /w/b, a document at
// /w/a/sub/s.go becomes /w/b/sub/s.go and one at /w/main.go is left alone.
void App::afterRename(const std::string& oldPath, const std::string& newPath) {
  for (const auto& d : std::vector(docs)) {
    const files::remapped to = files::remapPath(d->path, oldPath, newPath);
    if (!to.moved) continue;
    stopWatch(*d);
    if (d->opened) {
      // The close must come before uri changes, because the server knows the document by its old
      // URI.
      renSeams.lspClose ? renSeams.lspClose(*d) : lspClose(*d);
      d->opened = false;
    }
    d->path = to.path;
    d->uri = lsp::PathToURI(to.path);
    renSeams.lspOpen ? renSeams.lspOpen(*d) : lspOpen(*d);
    startWatch(*d);
  }
  if (const files::remapped a = files::remapPath(active, oldPath, newPath); a.moved) active = a.path;
  // A moved folder's flag wins over one left at its new path.
  std::map<std::string, std::shared_ptr<bool>> expanded;
  for (auto& [path, flag] : open)
    if (!files::remapPath(path, oldPath, newPath).moved) expanded[path] = flag;
  for (auto& [path, flag] : open)
    if (const files::remapped to = files::remapPath(path, oldPath, newPath); to.moved) expanded[to.path] = flag;
  // The shared flags themselves are carried over, so whoever holds a pointer to one keeps seeing
  // the folder's state.
  open = std::move(expanded);
  Refresh();
  if (!sel.empty()) {
    std::map<std::string, bool> moved;
    // Relies on remapPath returning an unmoved path as it was, so those selections are kept.
    for (const auto& [path, on] : sel) moved[files::remapPath(path, oldPath, newPath).path] = on;
    sel = std::move(moved);
  }
  syncTitle();
  saveSession();
  refreshGit();
}

}  // namespace kestrava::app
