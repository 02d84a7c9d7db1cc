#pragma once
// Line-oriented edits: delete, move, duplicate and join lines, transpose, indent and
// outdent, the Tab key's indentation, line and block comments, sorting, reversing and
// de-duplicating lines, and case conversion. Each is one undo step through the edit
// pipeline and answers whether it changed the text. UI thread only.
#include <string>
#include <string_view>
#include <vector>

#include "editor/core/commands.h"
#include "editor/core/editor.h"
#include "editor/view/line_span.h"
#include "editor/view/spans.h"

namespace kestrava::editor {

// The lines of all selections, in order, with spans that overlap or touch merged.
std::vector<lineSpan> selLines(const Editor& e);

bool deleteLines(Editor& e);
// Moves the covered lines one line up (-1) or down (+1); every line keeps its own break form.
bool moveLines(Editor& e, int dir);
// Duplicates the covered lines; the selections stay on the upper copy or go to the lower one.
bool duplicateLines(Editor& e, bool up);
bool joinLines(Editor& e);
// Swaps the grapheme clusters around every caret.
bool transpose(Editor& e);
// Indents (+1) or outdents (-1) the covered lines.
bool indentLines(Editor& e, int dir);
// The Tab key's own indentation: the lines of a selection, else a tab stop at every caret.
bool tab(Editor& e);
bool toggleComment(Editor& e);
bool toggleBlockComment(Editor& e);
// Sorts, sorts ignoring case, reverses or de-duplicates the covered lines (or the whole
// document for a caret or a selection within one line).
bool manipulateLines(Editor& e, Command c);
// Converts the case of the selections, carets widened to their words first.
bool convertCase(Editor& e, Command c);
// A text in upper, lower, title, snake, kebab, camel or Pascal case.
std::string convertCase(std::string_view text, Command c);

}  // namespace kestrava::editor
