#pragma once
// The lines that scrolled off the top of a terminal's screen, the oldest dropped past a
// limit. A line keeps a code point per column and its pens as runs (about four bytes a
// cell), its combining marks and whether it wraps into the next.
//
// Thread contract: none; one thread at a time.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "term/grid.h"

namespace kestrava::term {

class Scrollback {
 public:
  explicit Scrollback(size_t limit) : limit_(limit) {}
  size_t size() const { return count_; }
  // Lines dropped for the limit since the start: the oldest kept line's number.
  uint64_t dropped() const { return dropped_; }
  void push(const Row& row);
  // The newest line taken back into row, cols wide; false when there is none.
  bool pop(Row& row, int cols);
  // Line i (0: the oldest kept) as a row.
  void rowAt(size_t i, Row& out) const;
  size_t bytes() const;  // memory held, roughly
  void clear();

 private:
  struct PenRun {
    uint16_t col;
    Pen pen;
  };
  struct Line {
    std::vector<char32_t> chars;  // per column; kRightHalf for the right half of a wide one
    std::vector<PenRun> runs;     // each pen from its column on
    std::vector<Marks> marks;
    Pen fill;
    bool wrapped = false;
  };
  Line& slot(size_t i) { return lines_[(first_ + i) % lines_.size()]; }
  const Line& slot(size_t i) const { return lines_[(first_ + i) % lines_.size()]; }

  size_t limit_;
  std::vector<Line> lines_;  // a ring once it holds limit_ lines
  size_t first_ = 0, count_ = 0;
  uint64_t dropped_ = 0;
};

}  // namespace kestrava::term
