/*
 * Turns a command number into its text name by indexing one constant table. The table is sized by
 * CommandCount, so a surplus name does not compile, while a missing one would leave an empty name
 * at the end without an error. Names are found by position alone: 0 gives "none", 1 gives
 * "moveLeft". Inserting or moving a command number without the same change here shifts the names
 * that follow it.
 */
#include "editor/commands.h"

#include <array>

namespace kestrava::editor {

namespace {
// Indexed by command number.
constexpr std::array<std::string_view, CommandCount> names = {
    "none", "moveLeft", "moveRight", "moveUp", "moveDown", "moveWordLeft", "moveWordRight",
    "moveSubwordLeft", "moveSubwordRight", "moveLineStart", "moveLineEnd", "moveDocStart",
    "moveDocEnd", "moveParagraphUp", "moveParagraphDown", "movePageUp", "movePageDown",
    "moveToBracket", "selectLeft", "selectRight", "selectUp", "selectDown",
    "selectWordLeft", "selectWordRight", "selectSubwordLeft", "selectSubwordRight",
    "selectLineStart", "selectLineEnd", "selectDocStart", "selectDocEnd",
    "selectParagraphUp", "selectParagraphDown", "selectPageUp", "selectPageDown",
    "selectToBracket", "selectAll", "selectLine", "selectNext", "selectPrevious",
    "selectAllMatches", "addCursorAbove", "addCursorBelow", "selectLarger", "selectSmaller",
    "undoSelection", "redoSelection", "splitSelectionIntoLines", "cancel", "undo", "redo",
    "cut", "copy", "paste", "backspace", "delete", "deleteWordLeft", "deleteWordRight",
    "deleteSubwordLeft", "deleteSubwordRight", "deleteToLineStart", "deleteToLineEnd",
    "cutToLineEnd", "deleteLine", "newline", "newlineAbove", "newlineBelow", "moveLinesUp",
    "moveLinesDown", "duplicateLinesUp", "duplicateLinesDown", "duplicateSelection",
    "joinLines", "transpose", "indent", "outdent", "tab", "backtab", "toggleComment",
    "toggleBlockComment", "sortLines", "sortLinesCaseInsensitive", "reverseLines",
    "uniqueLines", "uppercase", "lowercase", "titleCase", "snakeCase", "kebabCase",
    "camelCase", "pascalCase", "trimTrailingWhitespace", "fold", "unfold", "toggleFold",
    "foldAll", "unfoldAll", "foldRecursive", "unfoldRecursive", "foldSelection",
    "foldLevel1", "foldLevel2", "foldLevel3", "foldLevel4", "foldLevel5", "foldLevel6",
    "foldLevel7", "foldLevel8", "foldLevel9", "find", "findReplace", "findNext",
    "findPrevious", "useSelectionForFind", "findInSelection", "goToLine",
    "scrollCursorCenter", "scrollLineUp", "scrollLineDown", "goToDefinition",
    "showCompletions", "showHover", "nextHunk", "previousHunk", "revertHunk",
    "toggleSoftWrap", "toggleLineNumbers",
};
}  // namespace

// Numbers from CommandCount up have no entry and give "unknown" instead of reading past the table.
// The returned view points at a string literal, so it stays valid for the whole run.
std::string_view String(Command c) {
  // The value is unsigned here, so the single upper bound below is enough.
  auto i = static_cast<uint16_t>(c);
  return i < CommandCount ? names[i] : std::string_view("unknown");
}

}  // namespace kestrava::editor
