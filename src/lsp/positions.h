#pragma once
// Byte offsets of our texts against the protocol's positions, whose columns count UTF-16
// units. Every byte that is not part of valid UTF-8 counts as one character of one unit.
// Thread contract: pure functions; a lineIndex is immutable once built, any thread may read it.
#include <cstdint>
#include <string_view>
#include <vector>

#include "rope/rope.h"

namespace kestrava::lsp {

struct Position {
  int64_t Line = 0;       // from 0
  int64_t Character = 0;  // UTF-16 units from the line start

  bool operator==(const Position&) const = default;
};

struct Range {
  Position Start;
  Position End;  // exclusive

  bool operator==(const Range&) const = default;
};

// UTF-16 units of a text.
int64_t UTF16Len(std::string_view s);
// The byte offset within one line of a UTF-16 column; a column inside a surrogate pair snaps
// back to the pair's start, one past the line gives the line's length.
int64_t UTF16ToByte(std::string_view line, int64_t column);
// The offset is clamped into the text.
Position OffsetToPosition(std::string_view text, int64_t offset);
// A line past the last gives the text's length.
int64_t PositionToOffset(std::string_view text, Position p);

// The same conversions for many positions on one text: line starts are found once (or read
// from the rope), so each conversion only walks its own line.
class lineIndex {
 public:
  // The text must outlive the index.
  explicit lineIndex(std::string_view text);
  explicit lineIndex(rope::Text text);

  int64_t Offset(Position p) const;
  Position PositionOf(int64_t offset) const;

 private:
  int64_t len() const;
  int64_t lineCount() const;
  int64_t lineStart(int64_t line) const;
  int64_t lineEnd(int64_t line) const;  // the "\n" that ends the line, or the text's end
  int64_t lineOf(int64_t offset) const;
  // The bytes [from, to) as a view; rope texts are copied into scratch.
  std::string_view bytes(int64_t from, int64_t to, std::string& scratch) const;

  std::string_view text_;
  std::vector<int64_t> starts_;  // plain texts: the start of every line
  rope::Text rope_;
  bool isRope_ = false;
};

}  // namespace kestrava::lsp
