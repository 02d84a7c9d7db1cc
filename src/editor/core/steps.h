#pragma once
// How carets step over the ranges the editor shows as something else (replacements.h):
// invisible ranges are passed, a range a caret reaches goes whole, and hidden lines are
// left. Without replacements and folds these are the plain motion and its range.
#include <cstdint>
#include <functional>
#include <utility>

#include "editor/core/editor.h"
#include "editor/view/replacements.h"

namespace kestrava::editor {

// Where a motion takes one selection's head.
using motion = std::function<int64_t(const sel& s)>;

// The offset stepped over invisible ranges that touch it, forwards or backwards.
passed passHidden(const Editor& e, int64_t offset, bool forward);
// Where a caret moving from `from` to `to` lands when `to` falls inside a range.
int64_t overReplacements(const Editor& e, int64_t from, int64_t to);
// An offset carried out of hidden lines: moving forwards (or from a span at the top) to
// the start of the line after the span, otherwise to the end of the line before it.
int64_t overFolds(const Editor& e, int64_t from, int64_t to);
// The new head of one selection for a motion, carried out of hidden ranges and lines.
int64_t stepTo(const Editor& e, const sel& s, const motion& m);
// The range a deletion removes for one caret moved by the motion.
std::pair<int64_t, int64_t> deletion(const Editor& e, const sel& s, const motion& m);

}  // namespace kestrava::editor
