// The workbench's items in the code editor's context menu, chosen anew each time the menu
// opens from what is true of the document then; and the workbench's one clipboard writer.
#include "app/views/editor_menu.h"

#include <array>

#include "app/app.h"
#include "app/shell/paths.h"
#include "base/log.h"
#include "i18n/catalog.h"
#include "kit/accelerator.h"
#include "kit/menu.h"
#include "lsp/uri.h"
#include "sys/launcher.h"
#include "sys/path.h"

namespace kestrava::app {
namespace {

// The id is what editorMenuAction and editorMenuShortcut match on, while key only looks up the
// label in the catalog, so a translation can change without touching behaviour.
editorMenuItem item(std::string_view id, std::string_view key, bool enabled) {
  editorMenuItem it;
  it.id = std::string(id);
  it.label = std::string(i18n::T(key));
  it.enabled = enabled;
  return it;
}

editorMenuItem separator() {
  editorMenuItem it;
  it.sep = true;
  return it;
}

}  // namespace

// Builds the list from the caps alone, with no App state read. An item that does not apply stays
// in place but disabled; the two test items are the exception and are left out.
std::vector<editorMenuItem> editorMenuItems(const editorMenuCaps& c) {
  const bool server = c.goFile && c.server;
  // Read-only turns off the items that may change text, while findRefs needs just the server.
  const bool editing = server && !c.readOnly;
  const bool tests = c.testFile && c.inWorkspace;
  std::vector<editorMenuItem> v = {
      item("codeActions", "ctx.editor.codeAction", editing),
      item("findRefs", "ctx.editor.references", server),
      item("rename", "ctx.editor.rename", editing),
      separator(),
      item("format", "ctx.editor.format", editing),
      item("find", "ctx.editor.find", true),
      separator(),
      item("softWrap", "ctx.editor.softWrap", true),
  };
  // Both lines address softWrap through back(), so it has to stay the last entry of the
  // initializer above.
  v.back().toggle = true;
  v.back().checked = c.softWrap;
  if (tests) {
    v.push_back(separator());
    v.push_back(item("runTest", "ctx.editor.testCursor", true));
    v.push_back(item("testPkg", "ctx.editor.testPkg", true));
  }
  v.push_back(separator());
  v.push_back(item("revealTree", "ctx.editor.revealTree", c.inWorkspace));
  v.push_back(item("revealOS", "ctx.editor.revealOS", c.absolute));
  v.push_back(item("history", "ctx.editor.history", c.absolute));
  v.push_back(separator());
  v.push_back(item("copyRel", "ctx.editor.copyRel", c.inWorkspace));
  v.push_back(item("copyAbs", "ctx.editor.copyAbs", c.absolute));
  return compactEditorMenu(v);
}

// Keeps a separator only after a real item, then trims the end: sep, A, sep, sep, B, sep becomes
// A, sep, B.
std::vector<editorMenuItem> compactEditorMenu(const std::vector<editorMenuItem>& items) {
  std::vector<editorMenuItem> out;
  for (const editorMenuItem& it : items)
    if (!it.sep || (!out.empty() && !out.back().sep)) out.push_back(it);
  while (!out.empty() && out.back().sep) out.pop_back();
  return out;
}

// buildEditorMenu uses the chord just for the text beside the label; an id without an entry gets
// an empty text.
std::optional<kit::Chord> editorMenuShortcut(std::string_view id) {
  struct Entry {
    std::string_view id;
    kit::Chord chord;
  };
  static constexpr std::array<Entry, 5> kShortcuts = {{
      {"find", {kit::PrimaryModifier(), kit::Key::F}},
      {"format", {kit::Mods(kit::ModCtrl | kit::ModAlt), kit::Key::L}},
      {"rename", {0, kit::Key::F2}},
      {"findRefs", {kit::ModShift, kit::Key::F2}},
      {"codeActions", {kit::ModAlt, kit::Key::Enter}},
  }};
  for (const Entry& e : kShortcuts)
    if (e.id == id) return e.chord;
  return std::nullopt;
}

// Falls back to the path as given when there is no root, when the path lies outside it, or when
// nothing remains after the root.
std::string menuRelPath(std::string_view root, std::string_view path) {
  if (root.empty() || path.empty() || !within(root, path)) return std::string(path);
  const std::string r = sys::CleanPath(root), p = sys::CleanPath(path);
  // Skips the root and the slash after it: "/w" and "/w/a/b.go" cut 3 characters and leave
  // "a/b.go". The root "/" already ends in its slash, so 1 is cut. The min keeps substr from
  // throwing when the path is no longer than the root.
  const std::string rel = p.substr(r == "/" ? 1 : std::min(p.size(), r.size() + 1));
  return rel.empty() ? std::string(path) : rel;
}

void App::attachEditorMenu(const std::shared_ptr<Doc>& d) {
  // The document owns its State, so the callback holds it weakly.
  d->st.ContextMenu = [this, w = std::weak_ptr<Doc>(d)](kit::MenuBuilder& m) {
    // A document already gone gives a null pointer, which buildEditorMenu answers by adding
    // nothing.
    auto d = w.lock();
    buildEditorMenu(m, d.get());
  };
}

// Read afresh on each call, since the server, the read-only flag and the wrap setting can change
// between two openings.
editorMenuCaps App::editorMenuCap(Doc& d) {
  editorMenuCaps c;
  c.goFile = lsp::IsGoFile(d.path);
  c.testFile = d.path.ends_with("_test.go");
  c.server = lspFor(d) != nullptr;
  c.inWorkspace = !root.empty() && within(root, d.path);
  c.absolute = d.path.starts_with('/');
  c.readOnly = d.st.ReadOnly;
  c.softWrap = set.SoftWrap;
  return c;
}

void App::buildEditorMenu(kit::MenuBuilder& m, Doc* d) {
  if (!d) return;
  // The items live only as long as this loop, so each action copies its id and path instead of
  // referring to them.
  for (const editorMenuItem& it : editorMenuItems(editorMenuCap(*d))) {
    if (it.sep) {
      m.separator();
      continue;
    }
    const auto chord = editorMenuShortcut(it.id);
    // The action finds the document again by path: the menu may outlive its tab.
    m.item(it.label, chord ? kit::AcceleratorText(*chord) : std::string(), it.enabled, it.toggle && it.checked,
           [this, path = d->path, id = it.id] { editorMenuAction(find(path).get(), id); });
  }
}

// Null means the tab was closed while the menu was up, and the choice is dropped. An id that
// matches no branch does nothing, so a new item needs its branch here.
void App::editorMenuAction(Doc* d, std::string_view id) {
  if (!d) return;
  if (id == "codeActions") {
    CodeActions();
  } else if (id == "findRefs") {
    FindReferences();
  } else if (id == "rename") {
    RenameSymbol();
  } else if (id == "format") {
    FormatCurrent();
  } else if (id == "find") {
    RunEditorCmd(editor::Command::Find);
  } else if (id == "softWrap") {
    ToggleSoftWrap();
  } else if (id == "runTest") {
    runTestAtCursor();
  } else if (id == "testPkg") {
    runCurrentPackageTests();
  } else if (id == "revealTree") {
    revealDir(sys::DirName(d->path));
  } else if (id == "revealOS") {
    // Asking the file manager may take seconds: never on the UI thread.
    Go([reveal = revealInFileManager, path = d->path] {
      // The task works on its own copies of the hook and the path, so it touches neither the App
      // nor the document from the other thread. A hook that is set replaces the system call.
      auto r = reveal ? reveal(path) : sys::RevealInFileManager(path);
      if (!r) Logf("在文件管理器中显示失败：%v", r.error());
    });
  } else if (id == "history") {
    OpenHistoryView(d->path, false, true);
  } else if (id == "copyRel") {
    copyToClipboard(menuRelPath(root, d->path));
  } else if (id == "copyAbs") {
    copyToClipboard(d->path);
  }
}

// Empty text leaves the clipboard as it is. The kit's writer serves when no clipboardWrite hook is
// set; a failing hook is logged and not reported to the caller.
void App::copyToClipboard(std::string_view text) {
  if (text.empty()) return;
  if (!clipboardWrite) {
    kit::Services{}.writeClipboard(text);
    return;
  }
  if (auto r = clipboardWrite(text); !r) Logf("写剪贴板失败：%v", r.error());
}

}  // namespace kestrava::app
