#pragma once
// The options a code editor takes from the settings in effect: one value, so that every
// editor the workbench makes (documents, diffs) is set up the same way.
#include "editor/core/state.h"
#include "kit/text_style.h"
#include "settings/settings.h"

namespace kestrava::app {

struct editorOptions {
  kit::Font font;  // only the family and the size; the rest stays at its defaults
  float lineHeight = 0;
  int tabSize = 0;
  editor::IndentStyle indent = editor::IndentDefault;
  bool softWrap = false;
};

// Spaces when the record says so, otherwise the syntax language decides (never tabs).
editorOptions editorOptionsOf(const settings::settings& s);
void setEditorOptions(editor::State& st, const editorOptions& o);

}  // namespace kestrava::app
