// The application menu's six menus: each item's catalogue key, accelerator and the one
// operation its click calls. The operations check their own preconditions, so no item is
// ever disabled or ticked.
#include "app/app.h"
#include "app/shell/log_file.h"
#include "i18n/catalog.h"
#include "sys/launcher.h"

namespace kestrava::app {
namespace {

using Item = kit::AppMenuItem;
using editor::Command;

// The label is looked up here, once, so it keeps the language that was set when the menu was
// built. An empty accel means the item can only be clicked, even where its label mentions a key.
Item item(std::string_view key, std::string accel, std::function<void()> fn) {
  Item i;
  i.label = std::string(i18n::T(key));
  i.accelerator = std::move(accel);
  i.onClick = std::move(fn);
  return i;
}

Item separator() {
  Item i;
  i.kind = Item::Kind::Separator;
  return i;
}

// Takes the finished label, not a catalogue key, and sets no onClick: the role alone tells the kit
// what the item does.
Item role(Item::Role r, std::string label) {
  Item i;
  i.role = r;
  i.label = std::move(label);
  return i;
}

Item menu(std::string_view key, std::vector<Item> items) {
  Item i;
  i.label = std::string(i18n::T(key));
  i.submenu = std::move(items);
  return i;
}

}  // namespace

// Looks up the labels in the current language, which is why menuItems keeps the result and a
// language change needs menuCache cleared. The callbacks capture this, so neither the returned
// items nor copies of them may be clicked after the App is gone.
std::vector<kit::AppMenuItem> App::buildMenu() {
  // With an active document: the callback does nothing without one.
  auto withDoc = [this](std::function<void(Doc&)> fn) {
    // doc() is asked at click time, not while building, so a cached menu acts on the document that
    // is active at that moment.
    return [this, fn = std::move(fn)] {
      if (Doc* d = doc()) fn(*d);
    };
  };
  // Two routes for editor commands: pending hands the command to RunEditorCmd, while edit goes
  // through editCommand, which runs it on the active document's state at once and then refreshes.
  auto pending = [this](Command c) { return [this, c] { RunEditorCmd(c); }; };
  auto edit = [this](Command c) { return [this, c] { editCommand(c); }; };

  std::vector<Item> file = {
      item("menu.file.openFolder", "CmdOrCtrl+O", [this] { Go([this] { OpenFolderDialog(); }); }),
      separator(),
      item("menu.file.save", "CmdOrCtrl+S", [this] { Save(); }),
      item("menu.file.saveAll", "CmdOrCtrl+Alt+S", [this] { SaveAll(); }),
      separator(),
      item("menu.file.closeTab", "CmdOrCtrl+W", withDoc([this](Doc& d) {
             const std::string path = d.path;  // taken on the UI thread, before the task
             // The task gets its own copy of the path, because the reference d is only good for
             // the duration of the click.
             Go([this, path] { CloseDoc(path); });
           })),
      separator(),
      item("menu.file.recent", "CmdOrCtrl+R", [this] { OpenRecent(); }),
      item("menu.file.settings", "CmdOrCtrl+,", [this] { OpenSettings(); }),
      separator(),
      role(Item::Role::Quit, std::string(i18n::T("menu.file.quit"))),
  };
  // Several items have no accelerator because keyHook takes their key inside the code editor:
  // Ctrl+F, Ctrl+H, F3, Shift+F3, Ctrl+Period, Alt+Enter and Ctrl+T. The chords for undo, redo,
  // cut, copy, paste and select all are listed again in acceleratorAllowed, which refuses them
  // while a text field has the focus so that the field edits itself. Change one of these here and
  // that list has to follow.
  std::vector<Item> editMenu = {
      item("menu.edit.quickOpen", "CmdOrCtrl+P", [this] { OpenQuick(); }),
      item("menu.edit.gotoSymbol", "", [this] { OpenSymbols(); }),
      item("menu.edit.definition", "CmdOrCtrl+F12", withDoc([this](Doc& d) { definition(d, d.st.Cursor()); })),
      item("menu.edit.search", "CmdOrCtrl+Shift+F", [this] { OpenSearch(); }),
      separator(),
      item("menu.edit.localHistory", "", withDoc([this](Doc& d) { OpenHistoryView(d.path, false, true); })),
      separator(),
      item("menu.edit.find", "", pending(Command::Find)),
      item("menu.edit.replace", "", pending(Command::FindReplace)),
      item("menu.edit.findNext", "", pending(Command::FindNext)),
      item("menu.edit.findPrev", "", pending(Command::FindPrevious)),
      separator(),
      item("menu.edit.foldToggle", "", pending(Command::ToggleFold)),
      item("menu.edit.foldAll", "", pending(Command::FoldAll)),
      item("menu.edit.unfoldAll", "", pending(Command::UnfoldAll)),
      separator(),
      item("menu.edit.rename", "F2", [this] { RenameSymbol(); }),
      item("menu.edit.references", "Shift+F2", [this] { FindReferences(); }),
      item("menu.edit.codeAction", "", [this] { CodeActions(); }),
      separator(),
      item("menu.edit.undo", "CmdOrCtrl+Z", edit(Command::Undo)),
      item("menu.edit.redo", "CmdOrCtrl+Shift+Z", edit(Command::Redo)),
      separator(),
      item("menu.edit.cut", "CmdOrCtrl+X", edit(Command::Cut)),
      item("menu.edit.copy", "CmdOrCtrl+C", edit(Command::Copy)),
      item("menu.edit.paste", "CmdOrCtrl+V", edit(Command::Paste)),
      separator(),
      item("menu.edit.selectAll", "CmdOrCtrl+A", edit(Command::SelectAll)),
      item("menu.edit.comment", "CmdOrCtrl+/", edit(Command::ToggleComment)),
      separator(),
      item("menu.edit.format", "CmdOrCtrl+Alt+L", [this] { FormatCurrent(); }),
  };
  // The same function key serves several items through its modifiers: F9 continues, Shift+F9
  // starts debugging and Ctrl+F9 builds. A new accelerator must differ from the others in key or
  // modifiers, which menu_test.cpp checks over all six menus.
  std::vector<Item> run = {
      item("menu.run.build", "Ctrl+F9", [this] { RunBuild(); }),
      item("menu.run.configs", "", [this] { OpenRunConfigs(); }),
      separator(),
      item("menu.run.run", "Shift+F10", [this] { RunProgram(); }),
      item("menu.run.testTree", "Ctrl+Shift+F10", [this] { RunTestAction(); }),
      item("menu.run.testPkg", "", [this] { runCurrentPackageTests(); }),
      item("menu.run.testCursor", "", [this] { runTestAtCursor(); }),
      item("menu.run.coverage", "", [this] { RunCoverage(); }),
      separator(),
      item("menu.run.debug", "Shift+F9", [this] { StartDebug(); }),
      item("menu.run.continue", "F9", [this] { DebugContinue(); }),
      item("menu.run.stepOver", "F8", [this] { DebugNext(); }),
      item("menu.run.stepIn", "F7", [this] { DebugStepIn(); }),
      item("menu.run.stepOut", "Shift+F8", [this] { DebugStepOut(); }),
      separator(),
      item("menu.run.stop", "Ctrl+F2",
           [this] {
             // The debugger comes first: with a debug session and a task both running, one click
             // ends the session only, and the task is reached by a click made once debugging() is
             // false.
             if (debugging())
               StopDebug();
             else
               StopTask();
           }),
      separator(),
      item("menu.run.modTidy", "", [this] { RunModTidy(); }),
      item("menu.run.restartLSP", "", [this] { restartLSP(); }),
      item("menu.run.preheatDocs", "", [this] { PreheatDocs(); }),
      separator(),
      item("menu.run.clearOutput", "", [this] { ClearOutput(); }),
  };
  // Dark and light are two items with a fixed target instead of one toggle, as no item shows a
  // tick. The full-screen label is chosen by IsChinese rather than from the catalogue, so every
  // language other than Chinese gets the English text.
  std::vector<Item> view = {
      item("menu.view.sidebar", "Alt+1", [this] { ToggleSidebar(); }),
      item("menu.view.inlays", "", [this] { toggleInlayHints(); }),
      item("menu.view.panel", "Alt+0", [this] { TogglePanel(); }),
      item("menu.view.newTerminal", "",
           [this] {
             // The same two calls in the same order as keyHook makes for Ctrl+Shift+Backquote;
             // keep both places in step.
             ToggleTerminal();
             newTerm();
           }),
      item("menu.view.closeTerm", "", [this] { closeTerm(currentTerm()); }),
      item("menu.view.terminal", "Alt+F12", [this] { ToggleTerminal(); }),
      item("menu.view.refreshTree", "CmdOrCtrl+Shift+R", [this] { Refresh(); }),
      item("menu.view.minimap", "CmdOrCtrl+Shift+M", [this] { ToggleMinimap(); }),
      item("menu.view.preview", "CmdOrCtrl+Shift+V", [this] { TogglePreview(); }),
      item("menu.view.openExternal", "", withDoc([this](Doc& d) {
             // A failure is shown to the user, with the error's own text below the translated
             // title.
             if (auto r = openExternal(d.path); !r) alert(std::string(i18n::T("viewer.openFailed")), r.error().Text());
           })),
      separator(),
      item("menu.view.dark", "", [this] { SetLight(false); }),
      item("menu.view.light", "", [this] { SetLight(true); }),
      separator(),
      role(Item::Role::ToggleFullScreen, i18n::IsChinese() ? "切换全屏" : "Toggle Full Screen"),
  };
  std::vector<Item> git = {
      item("menu.git.refresh", "F5", [this] { refreshGit(); }),
      item("menu.git.diff", "", [this] { OpenDiff(""); }),
      item("menu.git.closeDiff", "", [this] { CloseDiff(); }),
      separator(),
      item("menu.git.commit", "CmdOrCtrl+Enter", [this] { OpenCommit(); }),
      item("menu.git.pull", "", [this] { gitPull(); }),
      item("menu.git.push", "", [this] { gitPush(); }),
  };
  // No self-updater here, so Help has no check-for-updates item.
  std::vector<Item> help = {
      item("menu.help.about", "", [this] { About(); }),
      separator(),
      item("menu.help.openLog", "",
           [] {
             // logPath() is read at click time and stays empty until SetupLog has opened a file;
             // without one the click does nothing.
             if (!logPath().empty()) (void)sys::OpenWithDefaultApp(logPath());
           }),
      item("menu.help.showLog", "",
           [] {
             if (!logPath().empty()) (void)sys::RevealInFileManager(logPath());
           }),
  };
  // The order here is the order of the menu bar, and the tests address the menus by these
  // positions.
  return {menu("menu.file", std::move(file)), menu("menu.edit", std::move(editMenu)),
          menu("menu.run", std::move(run)),   menu("menu.view", std::move(view)),
          menu("menu.git", std::move(git)),   menu("menu.help", std::move(help))};
}

}  // namespace kestrava::app
