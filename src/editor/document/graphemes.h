#pragma once
// Grapheme clusters for caret motion and deletion, and for where display rows may end
// (wrapping, shaped pieces). Clusters follow a small set of rules (combining marks,
// variation selectors, skin tones, tags, zero-width joiners, flag pairs, CR LF) rather
// than the full Unicode segmentation, so that a step never has to look further than the
// cluster itself; a line break is always a cluster of its own.
#include <cstdint>
#include <string_view>

#include "rope/rope.h"

namespace kestrava::editor {

// Mn, Me, Mc, the variation selectors, the skin-tone modifiers and the tag characters.
// The zero-width joiner is not one of them: it has a rule of its own.
bool extends(char32_t r);
// How many regional indicators end at off in a row.
int64_t regionalBefore(const rope::Text& text, int64_t off);

// The cluster boundaries met in one pass over a line from a boundary (a display row, say):
// the rules of graphemeRight over text without line breaks.
class clusterScan {
 public:
  // Takes the next code point; whether a cluster begins at it.
  bool next(char32_t r);

 private:
  char32_t prev_ = 0;
  int64_t regionals_ = 0;  // how many regional indicators in a row end with prev_
  bool first_ = true;
};

// Whether a cluster may begin at byte i of s, a character boundary, by the same rules; both
// ends of s are boundaries.
bool graphemeBoundary(std::string_view s, int64_t i);

// The end of the cluster that starts at off, and the start of the cluster that ends at off.
int64_t graphemeRight(const rope::Text& text, int64_t off);
int64_t graphemeLeft(const rope::Text& text, int64_t off);

}  // namespace kestrava::editor
