// Operations the start-up and shutdown steps call whose features are built later. Each is
// empty here until its feature's file defines it (and its definition leaves this file).
#include "app/app.h"

namespace kestrava::app {

// Unsaved-changes guard: until it lands, a switch goes ahead and a modified tab stays.
void App::switchRoot(const std::string& folder, std::function<void()> then) {
  setRoot(folder);
  if (then) then();
}
void App::askCloseModified(const std::string&) {}

// Session and last workspace
void App::saveSession() {}
void App::restoreSession(const std::string&) {}
void App::applyPendingCursor() {}
void App::openLastWorkspace() {}

// Language servers and their features in the editor
void App::closeWorkspaceLSP() {}
void App::ensureWorkspaceLSP() {}
void App::ensureLSP(Doc&) {}
void App::lspOpen(Doc&) {}
void App::lspClose(Doc&) {}
void App::complete(Doc&, const editor::CompletionRequest&) {}
void App::hover(Doc&, const editor::HoverRequest&) {}
void App::definition(Doc&, int64_t) {}
void App::renderCompletions(kit::Frame&, kit::Element&, editor::CompletionMenu*) {}
void App::renderHover(kit::Frame&, kit::Element&, editor::HoverCard*) {}
void App::CodeActions() {}
void App::OpenSymbols() {}
void App::loadPHPExe() {}
void App::migratePHPCommand() {}

// Editor context menu
void App::attachEditorMenu(Doc&, kit::MenuBuilder&) {}

// Run configurations, terminals, breakpoints and coverage
void App::loadConfig() {}
void App::resetTerminal() {}
void App::ToggleTerminal() {}
void App::clearBreakpoints() {}
void App::ToggleBreakpoint(const std::string&, int) {}
bool App::hasCoverage() { return false; }
void App::coverBackgrounds(Doc&) {}

// Git, local history and the diff view
void App::resetGit() {}
void App::refreshGit() {}
void App::collectPending() {}
void App::closeDiffView() {}

// Viewers: until they land, no picture decodes (a viewer shows the file's information).
bool App::decodeViewer(Doc&) { return false; }

// Watching open files on disk
void App::startWatch(Doc&) {}
void App::stopWatch(Doc&) {}

// Local history
void App::snapshotDirtyOnExit() {}

// Terminals, debugging and tasks
void App::closeTermViews() {}
void App::StopDebug() {}
void App::StopTask() {}

// Language servers
void App::closeAllLSP() {}

// Documentation translation
void App::loadTranslations() {}

// Application menu
std::vector<kit::AppMenuItem> App::Menu() { return {}; }

// Unsaved-changes guard: until it lands, every ending passes.
void App::guardClose(kit::qt::CloseEvent&) {}
void App::guardQuit(kit::qt::QuitEvent&) {}

}  // namespace kestrava::app
