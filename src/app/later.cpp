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

// Documentation translation
void App::loadTranslations() {}
std::string App::docTranslation(const std::string& text) { return text; }
void App::PreheatDocs() {}

// The diff and history views, which take the editor's place
void App::OpenHistoryView(const std::string&, bool, bool) {}
void App::OpenDiff(const std::string&) {}
void App::CloseDiff() {}
void App::closeDiffView() {}
void App::historyView(kit::Frame&) {}
void App::renderDiff(kit::Frame&) {}
std::string App::diffStatText(const std::string&) { return {}; }

}  // namespace kestrava::app
