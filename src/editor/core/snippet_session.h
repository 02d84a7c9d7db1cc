#pragma once
// Inserting snippets and stepping through their tab stops, as functions over the editor.
#include <vector>

#include "editor/core/editor.h"
#include "editor/core/snippet.h"

namespace kestrava::editor {

// The selections of the session's current stop: one per occurrence, each with a fresh id;
// the first at the primary site gets one more, so it is the primary selection.
std::vector<sel> sessionSelections(Editor& e, const snippetSession& s);

// Inserts a snippet at every range (one edit per selection, in selection order; only Start
// and End are used) and starts a tab-stop run when the snippet has stops besides the final
// one. False when read-only, given more edits than selections, or nothing was applied.
bool insertSnippet(Editor& e, const Snippet& snippet, const std::vector<Edit>& edits);

// Tab (forwards) or Shift+Tab in a running session; false when there is none or the
// selections left it (the key then does its ordinary job).
bool stepSnippet(Editor& e, bool backwards);

}  // namespace kestrava::editor
