/*
 * Keeps lines that left the screen in a compact form: one code point per column, pens as runs, and
 * the marks as they were. push packs a Row, while rowAt and pop rebuild one. The store grows to
 * limit_ lines, then turns into a ring in which first_ is the oldest.
 */
#include "term/scrollback.h"

#include <algorithm>

namespace kestrava::term {
namespace {
// One past the last Unicode code point, so no real character can be taken for it.
constexpr char32_t kRightHalf = 0x110000;
}

void Scrollback::push(const Row& row) {
  if (limit_ == 0) return;
  Line* line;
  if (lines_.size() < limit_) {
    lines_.emplace_back();
    line = &lines_.back();
    ++count_;
  } else {
    // The oldest line's storage takes the new one.
    line = &lines_[first_];
    first_ = (first_ + 1) % lines_.size();
    ++dropped_;
  }
  // Blank cells in the fill's pen at the end are the fill's anyway.
  size_t end = row.cells.size();
  while (end > 0 && row.cells[end - 1].ch == 0 && row.cells[end - 1].width == 1 && row.cells[end - 1].pen == row.fill) --end;
  line->chars.resize(end);
  line->runs.clear();
  for (size_t c = 0; c < end; ++c) {
    const GridCell& g = row.cells[c];
    line->chars[c] = g.width == 0 ? kRightHalf : g.ch;
    // A run starts only where the pen changes: pens A A B give runs at columns 0 and 2.
    if (line->runs.empty() || !(line->runs.back().pen == g.pen)) line->runs.push_back({uint16_t(c), g.pen});
  }
  line->marks = row.marks;
  line->fill = row.fill;
  line->wrapped = row.wrapped;
}

void Scrollback::rowAt(size_t i, Row& out) const {
  const Line& line = slot(i);
  out.cells.resize(line.chars.size());
  // Columns and runs both ascend, so one forward pass finds each cell's pen.
  size_t run = 0;
  for (size_t c = 0; c < line.chars.size(); ++c) {
    while (run + 1 < line.runs.size() && line.runs[run + 1].col <= c) ++run;
    GridCell& g = out.cells[c];
    const char32_t ch = line.chars[c];
    g.ch = ch == kRightHalf ? 0 : ch;
    g.width = ch == kRightHalf ? 0 : 1;
    g.pen = line.runs[run].pen;
    g.marked = false;
    // Width 2 is not stored; a right half restores it on the cell before.
    if (ch == kRightHalf && c > 0) out.cells[c - 1].width = 2;
  }
  out.marks = line.marks;
  for (const Marks& m : out.marks)
    if (size_t(m.col) < out.cells.size()) out.cells[size_t(m.col)].marked = true;
  out.fill = line.fill;
  out.wrapped = line.wrapped;
}

bool Scrollback::pop(Row& row, int cols) {
  if (count_ == 0) return false;
  rowAt(count_ - 1, row);
  if (row.cells.size() > size_t(cols)) {
    row.cells.resize(size_t(cols));
    row.dropMarks(cols, int(row.cells.size()) + cols + 1);
    // A wide character that lost its right half to the cut becomes a blank in its own pen.
    if (!row.cells.empty() && row.cells.back().width == 2) row.cells.back() = GridCell{0, row.cells.back().pen, 1, false};
  }
  // In order again (a resize is rare), then the newest goes.
  std::rotate(lines_.begin(), lines_.begin() + long(first_), lines_.end());
  first_ = 0;
  lines_.pop_back();
  --count_;
  return true;
}

size_t Scrollback::bytes() const {
  size_t n = lines_.capacity() * sizeof(Line);
  // Capacities, not sizes, as reused lines keep their storage.
  for (const Line& l : lines_) n += l.chars.capacity() * sizeof(char32_t) + l.runs.capacity() * sizeof(PenRun) + l.marks.capacity() * sizeof(Marks);
  return n;
}

void Scrollback::clear() {
  lines_.clear();
  first_ = count_ = 0;
}

}  // namespace kestrava::term
