#pragma once
// Grapheme-cluster stepping for caret motion and deletion. Clusters follow a small set of
// rules (combining marks, variation selectors, skin tones, tags, zero-width joiners, flag
// pairs, CR LF) rather than the full Unicode segmentation, so that a step never has to
// look further than the cluster itself; a line break is always a cluster of its own.
#include <cstdint>

#include "rope/rope.h"

namespace kestrava::editor {

// Mn, Me, Mc, the variation selectors, the skin-tone modifiers and the tag characters.
// The zero-width joiner is not one of them: it has a rule of its own.
bool extends(char32_t r);
// How many regional indicators end at off in a row.
int64_t regionalBefore(const rope::Text& text, int64_t off);

// The end of the cluster that starts at off, and the start of the cluster that ends at off.
int64_t graphemeRight(const rope::Text& text, int64_t off);
int64_t graphemeLeft(const rope::Text& text, int64_t off);

}  // namespace kestrava::editor
