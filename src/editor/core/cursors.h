#pragma once
// Commands that make or reshape several selections at once: occurrences of the selected
// text, carets added above and below, and selection growth by syntax with its way back.
// None of them edits the text; each returns true when it changed the selections.
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>

namespace kestrava::editor {

class Editor;

// At most this many selections come from selectAllMatches, the primary included.
inline constexpr size_t maxMatchSels = 100000;

// The first accepted occurrence of needle starting in [from, end), then, wrapping around, in
// [0, from); -1 when none. With `whole`, occurrences inside longer words are refused.
int64_t searchFwd(std::string_view text, std::string_view needle, int64_t from, bool whole,
                  std::string_view wordChars, const std::function<bool(int64_t)>& accept = {});
// The same backwards: starts in [0, from) from the nearest down, then [from, end) from the end.
int64_t searchBack(std::string_view text, std::string_view needle, int64_t from, bool whole,
                   std::string_view wordChars, const std::function<bool(int64_t)>& accept = {});

// On a caret: selects the word under it and switches whole-word matching on. On a
// selection: adds the next (prev: previous) occurrence of its text as the new primary.
bool selectNext(Editor& e, bool prev);
// Selects every occurrence of the primary selection's text (of the word at a caret).
bool selectAllMatches(Editor& e);
// Adds a caret one row above (dir -1) or below (+1) the outermost caret, or takes back the
// caret added last when the direction turns.
bool addCursor(Editor& e, int dir);
// Grows every selection to the next enclosing unit: word, string, bracket inside, bracket
// pair, lines, the whole text.
bool selectLarger(Editor& e);
// Takes the last growth step of each selection back.
bool selectSmaller(Editor& e);

// The next unit around [s, e).
std::pair<int64_t, int64_t> larger(Editor& ed, int64_t s, int64_t e);
// The inside of the string token run on one line that holds [s, e).
std::optional<std::pair<int64_t, int64_t>> stringAround(Editor& ed, int64_t s, int64_t e);

}  // namespace kestrava::editor
