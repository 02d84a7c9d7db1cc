/*
 * Applies an accepted completion or inline suggestion to the text. Both functions copy what they
 * are about to insert, clear the offer from the editor, and then hand the edits to the shared edit
 * functions.
 */
#include "editor/core/assist_insert.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "editor/core/assist.h"
#include "editor/core/snippet_session.h"
#include "editor/core/typing.h"

namespace kestrava::editor {

bool acceptCompletion(Editor& e) {
  completions& c = e.complete;
  if (!c.shown || c.filtered.empty()) return false;
  // A copy, because the list is closed below while the text and snippet are still needed.
  const Completion item = c.items[size_t(c.filtered[size_t(c.selected)])];
  const std::string text = item.Snippet           ? item.Snippet->text
                           : !item.Insert.empty() ? item.Insert
                                                  : item.Label;
  // Read before the close, while c.at still marks the start of the word.
  const std::string typed = e.slice(c.at, e.sels[e.primary()].head);
  c.close();
  // A caret with the same word typed before it gets that word replaced; other selections
  // are replaced as they are.
  std::vector<Edit> edits;
  const int64_t n = int64_t(typed.size());
  for (const sel& s : e.sels) {
    // With "fm" typed, a caret at 7 after "fm" replaces 5..7, while one at 15 after "zz" inserts
    // at 15.
    const int64_t from = s.head - n >= 0 && e.slice(s.head - n, s.head) == typed ? s.head - n : s.start();
    edits.push_back({from, s.end(), text});
  }
  if (item.Snippet) return insertSnippet(e, *item.Snippet, edits);
  const std::vector<sel> old = e.sels;
  auto carets = [&](const offsetMap& map) -> std::optional<std::vector<sel>> {
    std::vector<sel> out;
    for (const sel& s : old) {
      // Passing true puts the caret behind the inserted text; the selection keeps its id.
      const int64_t at = map(s.end(), true);
      out.push_back({at, at, -1, s.id});
    }
    return out;
  };
  apply(e, edits, editKind::editOther, carets);
  return true;
}

bool acceptSuggestion(Editor& e) {
  if (e.sels.size() != 1 || !e.sels[0].empty() || e.suggestion.empty()) return false;
  const int64_t at = e.sels[0].head;
  const auto& in = e.view.inlays;
  // A suggestion standing at another offset is refused.
  if (std::none_of(in.begin(), in.end(),
                   [&](const inlay& i) { return i.kind == inlaySuggestion && i.at == at; }))
    return false;
  // Copied first, since the next call empties e.suggestion.
  const std::string text = e.suggestion;
  setSuggestion(e, at, "");
  return replaceEach(e, editKind::editOther, false, [&](size_t, const sel&) { return text; });
}

}  // namespace kestrava::editor
