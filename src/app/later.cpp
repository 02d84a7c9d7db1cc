// Operations the start-up and shutdown steps call whose features are built later. Each is
// empty here until its feature's file defines it (and its definition leaves this file).
#include "app/app.h"

namespace kestrava::app {

// Workspace and documents
void App::syncTitle() {}

// Session and last workspace
void App::saveSession() {}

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

// Single-instance hand-over and the command line: until it lands, every start is the first.
bool ClaimSingleInstance(std::string_view, const std::vector<std::string>&) { return true; }
void App::watchSecondInstance() {}
void App::openFromArgs(const std::vector<std::string>&) {}

}  // namespace kestrava::app
