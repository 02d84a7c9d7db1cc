#pragma once
// The editor's side of completion, hover and inlay hints. The editor knows nothing about
// language servers: it asks its host through the OnCompletion and OnHover callbacks and
// shows what the host hands back. UI thread only.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "editor/core/editor.h"
#include "editor/syntax/tokens.h"
#include "editor/view/completion.h"
#include "editor/view/inlays.h"

namespace kestrava::editor {

// How well a candidate matches a typed pattern, and whether it does at all.
struct fuzzyMatch {
  int score = 0;
  bool matched = false;
  friend bool operator==(const fuzzyMatch&, const fuzzyMatch&) = default;
};

// Pattern characters found in order in the candidate, ignoring case; early, consecutive
// and word-start matches score higher, and a shorter candidate wins among equal matches.
fuzzyMatch fuzzyScore(std::string_view candidate, std::string_view pattern);

// The icon glyph of a completion kind and the token kind whose colour paints it.
std::string_view Icon(CompletionKind k);
syntax::TokenKind Token(CompletionKind k);

// Re-filters the list by a prefix: matching items, best first, the host's order among equals.
void filter(completions& c, std::string_view prefix);

// Where the word ending at an offset starts (word characters and the language's own).
int64_t wordStartBefore(const Editor& e, int64_t offset);

// Asks the host for completions at the primary caret; true when the request was handled
// (sent, or answered by filtering the list already shown).
bool requestCompletions(Editor& e, bool explicitly);
// Shows the host's items for the primary caret; they replace the text from `start` (the
// word before the caret when `start` is negative or past the caret).
void showCompletions(Editor& e, int64_t start, std::vector<Completion> items);
// Whether the list is shown with rows; closes it when the caret left the place it was for.
bool completing(Editor& e);
// Moves the selected row by one, wrapping around.
void stepCompletion(Editor& e, int by);

// Gathers the diagnostics at an offset and asks the host once per offset.
bool requestHover(Editor& e, int64_t offset);

// Replaces the inlay hints; the suggestion and a diff side's end marker stay.
void setInlays(Editor& e, std::vector<Inlay> list);
// Orders inlays by offset, keeping the order of equal offsets.
void sortInlays(std::vector<inlay>& list);
// Replaces the inline suggestion; an empty text removes it.
void setSuggestion(Editor& e, int64_t offset, std::string text);

}  // namespace kestrava::editor
