#pragma once
// The workbench's two editor themes, one per look. The editor completes a copy of the
// theme it is handed, so the kept values are shared by all editors and never changed.
// Thread contract: made once on first use; read-only afterwards.
#include "editor/view/theme.h"

namespace kestrava::look {

// A new dark editor theme.
editor::Theme oneDarkVivid();
// A new light editor theme.
editor::Theme oneLight();
// The kept light theme when light is true, else the kept dark one.
const editor::Theme& codeTheme(bool light);

}  // namespace kestrava::look
