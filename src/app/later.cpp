// Operations the start-up and shutdown steps call whose features are built later. Each is
// empty here until its feature's file defines it (and its definition leaves this file).
#include <algorithm>
#include <filesystem>

#include "app/app.h"
#include "app/views/bottom_card.h"
#include "app/views/tool_rail.h"
#include "i18n/catalog.h"
#include "editor/element/element.h"
#include "settings/recent.h"
#include "sys/path.h"

namespace kestrava::app {


// Language servers and their features in the editor
void App::complete(Doc&, const editor::CompletionRequest&) {}
void App::hover(Doc&, const editor::HoverRequest&) {}
void App::definition(Doc&, int64_t) {}
void App::renderCompletions(kit::Frame&, kit::Element&, editor::CompletionMenu*) {}
void App::renderHover(kit::Frame&, kit::Element&, editor::HoverCard*) {}
void App::CodeActions() {}
void App::OpenSymbols() {}
void App::loadPHPExe() {}
void App::migratePHPCommand() {}
void App::applyEdits(Doc&, const std::vector<lsp::TextEdit>&) {}

// Run configurations, terminals, breakpoints and coverage
void App::ToggleBreakpoint(const std::string&, int) {}
bool App::hasCoverage() { return false; }
void App::coverBackgrounds(Doc&) {}

// The diff view
void App::closeDiffView() {}


// Terminals, debugging and tasks
void App::StopDebug() {}

// Documentation translation
void App::loadTranslations() {}

// Operations the application menu calls, by the feature that will own them.
void App::RenameSymbol() {}
void App::FindReferences() {}
void App::FormatCurrent() {}
void App::PreheatDocs() {}
void App::RunCoverage() {}
void App::StartDebug() {}
void App::DebugContinue() {}
void App::DebugNext() {}
void App::DebugStepIn() {}
void App::DebugStepOut() {}
bool App::debugging() { return false; }
void App::OpenHistoryView(const std::string&, bool, bool) {}
void App::OpenDiff(const std::string&) {}
void App::CloseDiff() {}

// Views that take the editor's place, and what the editor area calls around the editor
void App::historyView(kit::Frame&) {}
void App::renderDiff(kit::Frame&) {}

// Outline
void App::outlineView(kit::Frame&) {}

// The new-entry and rename dialogs of the tree.
void App::beginNew(const std::string&, bool) {}
void App::BeginRename(const std::string&, bool) {}

// The bottom panel's pages: until each lands, its empty page with the page's name.
void App::debugView(kit::Frame& f) { panelEmpty(f, panelPageName(2)); }
void App::breakpointView(kit::Frame& f) { panelEmpty(f, panelPageName(4)); }
void App::coverageView(kit::Frame& f) { panelEmpty(f, panelPageName(6)); }
std::string App::debugTabLabel() { return std::string(i18n::T("panel.debug")); }
std::string App::coverStatText(const std::string&) { return {}; }

// Status texts of git
std::string App::diffStatText(const std::string&) { return {}; }

// Go to symbol and code actions in the palette
void App::scheduleSymbols(const std::string&) {}
void App::applyAction(int64_t) {}

// Dialogs of the project tree
void App::newEntryDialog(kit::Frame&) {}
void App::renameEntryDialog(kit::Frame&) {}

// The language-server pages of the settings dialog
void App::settingsLangGroup(kit::Frame&, const settingsNav&) {}
void App::settingsLangPage(kit::Frame&, const lsp::Language&) {}

// Symbol rename
void App::renameDialog(kit::Frame&) {}

// Run configurations and breakpoint conditions
void App::breakpointCondDialog(kit::Frame&) {}


}  // namespace kestrava::app
