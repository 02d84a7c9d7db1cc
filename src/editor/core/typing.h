#pragma once
// The edit pipeline and the edits of typing: every editor operation hands its edits to
// applyEnds, the one road to the buffer, with an optional rule for the selections after.
// On top of it: typed text with closing pairs, backspace and deletions over motions, copy,
// cut and paste with one piece per caret, and undo and redo that put the selections back.
// UI thread only; the buffer lock is held only inside applyEnds and undo.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/core/editor.h"
#include "editor/core/steps.h"
#include "editor/document/history.h"
#include "editor/document/snapshot.h"
#include "editor/syntax/tokens.h"

namespace kestrava::editor {

// Moves an offset of the text before an edit into the text after it; `after` puts an
// offset at an insertion point behind the inserted text.
using offsetMap = std::function<int64_t(int64_t offset, bool after)>;
// The selections after an edit, computed from the mapping; none keeps the mapped ones.
using selRule = std::function<std::optional<std::vector<sel>>(const offsetMap& map)>;
// The same, also given the text right after the edit, which the selections it returns are in;
// another writer's edit before the sync moves them like every other selection.
using placeRule = std::function<std::optional<std::vector<sel>>(const offsetMap& map, const rope::Text& after)>;
// One line-end code string per edit, given the buffer's codes.
using codeFn = std::function<std::vector<std::string>(const lineEnds& ends)>;

// Applies the edits as one undo step of `kind` when the view is at the buffer's version;
// otherwise marks the editor stale (the caller is inside retry) and returns false. True when
// the edits changed the text, or changed nothing and the rule set selections.
bool applyEnds(Editor& e, const std::vector<Edit>& edits, const codeFn& codes, editKind kind,
               const selRule& rule);
// applyEnds with a rule that reads the text after the edit.
bool applyPlaced(Editor& e, const std::vector<Edit>& edits, const codeFn& codes, editKind kind,
                 const placeRule& rule);
// applyEnds without codes: new line breaks take the form of their neighbours.
bool apply(Editor& e, const std::vector<Edit>& edits, editKind kind, const selRule& rule);
// Selections of the text at `version` moved to the view's version.
std::vector<sel> followSels(Buffer& b, std::vector<sel> sels, uint64_t version, const rope::Text& text,
                            uint64_t viewVersion, const rope::Text& viewText);

// Replaces every selection by fn(index, selection); each becomes a caret `back` bytes before
// the end of its text, or selects it when `select` is set.
bool replaceEach(Editor& e, editKind kind, bool select, FnRef<std::string(size_t, const sel&)> fn,
                 int64_t back = 0);

// Typed text at every selection, with closing pairs and the outdent after a typed closer.
bool insert(Editor& e, std::string_view text);
// One typed code point as a pair: typed over its closer, auto-closed, or wrapped around the
// selections. True when handled.
bool autoPair(Editor& e, std::string_view text);
// Re-indents the lines whose typed closer ends a block.
void outdentTyped(Editor& e, std::string_view text);
// Asks for completions after a word character or a member access; closes the list otherwise.
void afterTyping(Editor& e, std::string_view text);
// The token kind of the character before an offset, as the line's layout has it.
syntax::TokenKind tokenAt(Editor& e, int64_t offset);

// A line break with indentation at every selection.
bool newline(Editor& e);
// An empty, indented line above the first or below the last line of every selection.
bool newlineAround(Editor& e, bool above);
// Deletes backwards at every selection.
bool backspace(Editor& e);
// Deletes from every caret to the motion's target; non-empty selections go whole.
bool deleteMove(Editor& e, const motion& m);
// Sorted; deletions that touch or overlap merged.
std::vector<Edit> mergeEdits(std::vector<Edit> edits);
std::vector<Edit> mergeDeletes(Editor& e, std::vector<Edit> edits);

// What the editors of this process copied last: the clipboard text, one piece per
// selection, and which pieces are whole lines copied at an empty caret.
struct clipboard {
  std::string text;
  std::vector<std::string> pieces;
  std::vector<bool> lines;
};
clipboard& lastCopy();

// Copies the selections (a caret copies its line) and with `cut` deletes them.
bool copy(Editor& e, bool cut);
// Inserts text at every selection; a copy of as many pieces as selections goes piece by piece.
bool paste(Editor& e, std::string_view text);
// Undoes or redoes one step of the buffer; this editor's own steps bring their selections back.
bool undo(Editor& e, bool redo);

}  // namespace kestrava::editor
