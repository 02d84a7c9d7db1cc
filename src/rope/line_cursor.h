#pragma once
// Line lookups at many places of one version of a text, as a command over many carets
// makes them. Each lookup starts from the leaf of the one before instead of the root and
// counts on from where that one stopped in it, so lookups in rising order cost about one
// pass over the leaves they touch.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rope/rope.h"

namespace kestrava::rope {

class LineCursor {
 public:
  explicit LineCursor(Text t);

  // As Text::LineOf, LineStart and LineEnd.
  int64_t LineOf(int64_t offset);
  int64_t LineStart(int64_t line);
  int64_t LineEnd(int64_t line);
  // LineStart and LineEnd of one line.
  std::pair<int64_t, int64_t> Span(int64_t line);
  // Bytes [from, to), both clamped: a view into the text when they lie in one leaf, else
  // their copy in scratch.
  std::string_view Bytes(int64_t from, int64_t to, std::string& scratch);

 private:
  // A node on the way down from the root, with the bytes and line breaks before it.
  struct frame {
    const Node* n;
    int64_t off, lines;
  };

  // Climbs from the current leaf while `holds` is false for the node, then descends by
  // `left` (true: the left child) to a leaf.
  template <class Holds, class Left>
  void seek(Holds holds, Left left);
  // The leaf holding byte offset, in [0, Len); seekByte when it is not the current one.
  void toByte(int64_t offset);
  void seekByte(int64_t offset);
  // The leaf holding line break k, counted from 1, in [1, Lines]; the same.
  void toBreak(int64_t k);
  void seekBreak(int64_t k);
  // The breaks in the first i bytes of the current leaf.
  int64_t breaksBefore(size_t i);

  Text t_;
  std::vector<frame> path_;  // from the root to the current leaf
  // Within the current leaf: the breaks counted in its first at_ bytes.
  size_t at_ = 0;
  int64_t counted_ = 0;
};

}  // namespace kestrava::rope
