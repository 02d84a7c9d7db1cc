/*
 * Clears the completion list when it closes and carries its two offsets through edits.
 */
#include "editor/view/completion.h"

namespace kestrava::editor {

void completions::close() {
  shown = false;
  items.clear();
  filtered.clear();
  scores.clear();
  selected = 0;
  prefix.clear();
  scrollTo = false;
  request = false;
}

void completions::moved(const changeList& changes) {
  // The two offsets stick to opposite sides, so text typed where both stand, at the start of a
  // word, ends up between them as part of the word.
  at = mapOffset(at, changes, Stick::Before);
  caret = mapOffset(caret, changes, Stick::After);
}

}  // namespace kestrava::editor
