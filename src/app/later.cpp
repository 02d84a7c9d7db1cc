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
void App::CodeActions() {}
void App::applyAction(int64_t) {}  // code actions in the palette
void App::RenameSymbol() {}
void App::FindReferences() {}
void App::renameDialog(kit::Frame&) {}



}  // namespace kestrava::app
