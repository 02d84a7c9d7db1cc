#pragma once
// Find and replace inside one editor. The finder searches the editor's view of the text on
// the UI thread: from scratch when the query, an option or the text changed, and after
// edits of plain searches only the edited lines again (the editor's sync calls `moved`).
// Replacing goes through the edit pipeline, so read-only editors replace nothing.
// Every match list holds at most `maxMatches` matches. UI thread only.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/fn_ref.h"
#include "editor/core/commands.h"
#include "editor/core/editor.h"

namespace kestrava::editor {

inline constexpr size_t maxMatches = 100000;

// Called with a match [start, end) in document offsets and, for a regular expression, its
// group offset pairs (-1 for a group that took no part); returns whether to go on.
using matchFn = FnRef<bool(int64_t start, int64_t end, std::span<const int64_t> subs)>;

// Opens the bar, with the replace row when `replace` is set; a one-line selection, or the
// word at a caret when the query is empty, becomes the query.
void show(finder& f, Editor& e, bool replace);
// The bar's step before and after it is built: searches, and when the query was typed or the
// bar just opened, selects the match nearest the primary selection.
void update(finder& f, Editor& e);
// Brings the matches up to date with the query, the options and the text.
void search(finder& f, Editor& e);
// Reports the accepted matches of the query in `text`, which stands at document offset
// `base`; `lowered` is the text with A-Z lowered, or empty to lower it here when needed.
// Uses the pattern compiled by the last search from scratch.
void scan(finder& f, const Editor& e, std::string_view text, std::string_view lowered, int64_t base,
          matchFn fn);
// Searches the dirty lines again and patches the matches.
void searchLines(finder& f, Editor& e);
// The first match starting at or after x; 0 when none does (the search wraps).
int nearest(const finder& f, int64_t x);
// Selects the next (direction > 0) or previous match, wrapping; false without matches.
bool step(finder& f, Editor& e, int direction);
// Replaces the match that is the primary selection and selects the next one; when the
// selection is no match, only selects the next one. False when nothing changed.
bool replaceOne(finder& f, Editor& e);
// Replaces every match, not only those kept in the list, as one undo step.
bool replaceAll(finder& f, Editor& e);
// The replacement text of match i: the expanded template in regular-expression mode, else
// the replacement as it stands. `source` is textForReplacing's answer.
std::string replacement(const finder& f, std::string_view source, size_t i);
// The whole text when templates expand against it, else empty.
std::string_view textForReplacing(finder& f, Editor& e);
// The status line in the UI locale: "invalid", "noResults", "matches" or "matchesMore";
// empty for an empty query.
std::string status(const finder& f, std::string_view locale);
// Makes every match a selection (the last one primary) and closes the bar.
bool selectAll(finder& f, Editor& e);

// The find commands (find, findReplace, findNext, findPrevious, useSelectionForFind,
// findInSelection); false for any other command.
bool runFind(Editor& e, Command c);

}  // namespace kestrava::editor
