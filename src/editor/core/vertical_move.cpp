// Vertical caret motion (Editor::verticalMove): rows down and up through wrapped and hidden
// lines with a goal x. A line outside the rows last shown is measured by its widths where
// they tell (view::plainOf), so that moving thousands of carets lays out none of their lines.
#include "editor/core/vertical_move.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "editor/core/editor.h"
#include "editor/view/lines.h"

namespace kestrava::editor {

namespace {

// A line as vertical motion reads it: its layout, or its plain measure.
class motionLine {
 public:
  motionLine(Editor& e, rope::LineCursor& lines, std::string& scratch)
      : v_(e.view), shown_(e.shown), lines_(lines), scratch_(scratch) {}

  // Measures a line outside the rows shown by its widths where they tell, else lays it out.
  void at(int line) {
    p_.reset();
    if (line < shown_.from || line > shown_.to) {
      const auto [start, end] = lines_.Span(line);
      // a longer line is never plain
      if (end - start <= pieceBytes) p_ = v_.plainOf(line, start, lines_.Bytes(start, end, scratch_));
    }
    if (!p_) l_ = &v_.line(line);
  }

  int64_t start() const { return p_ ? p_->start : l_->start; }
  int rows() const { return p_ ? 1 : int(l_->rows.size()); }
  int64_t toDisp(int64_t offset) const { return p_ ? p_->toDisp(offset) : l_->toDisp(offset, true); }
  int64_t fromDisp(int64_t d) const { return p_ ? p_->fromDisp(d) : l_->fromDisp(d); }
  int rowOf(int64_t d) const { return p_ ? 0 : l_->rowOf(d); }
  double x(int row, int64_t d) const { return p_ ? v_.plainX(*p_, d) : v_.xOf(*l_, row, d); }
  int64_t dispAt(int row, double x) const { return p_ ? v_.plainDispAt(*p_, x) : v_.dispAt(*l_, row, x); }

 private:
  view& v_;
  lineSpan shown_;
  rope::LineCursor& lines_;
  std::string& scratch_;  // the bytes of the line read last, when they span leaves
  const lineLayout* l_ = nullptr;
  std::optional<plainLine> p_;
};

}  // namespace

verticalMotion::verticalMotion(Editor& e) : e_(e), lines_(e.view.text) {}

std::pair<int64_t, double> verticalMotion::move(int64_t offset, int n, double goal) {
  const view& v = e_.view;
  offset = std::clamp<int64_t>(offset, 0, v.text.Len());
  int line = int(lines_.LineOf(offset));
  motionLine l(e_, lines_, scratch_);
  l.at(line);
  const int64_t d = l.toDisp(offset - l.start());
  int row = l.rowOf(d);
  if (goal < 0) goal = l.x(row, d);
  const int lines = int(v.text.LineCount());
  for (; n > 0; --n) {
    if (row + 1 < l.rows()) {
      ++row;
      continue;
    }
    int next = line + 1;
    if (next < lines && v.heights.isHidden(next)) next = v.heights.hiddenSpan(next).to + 1;
    if (next >= lines) return {v.text.Len(), goal};
    line = next;
    l.at(line);
    row = 0;
  }
  for (; n < 0; ++n) {
    if (row > 0) {
      --row;
      continue;
    }
    int prev = line - 1;
    if (prev >= 0 && v.heights.isHidden(prev)) prev = v.heights.hiddenSpan(prev).from - 1;
    if (prev < 0) return {0, goal};
    line = prev;
    l.at(line);
    row = l.rows() - 1;
  }
  return {l.start() + l.fromDisp(l.dispAt(row, goal)), goal};
}

std::pair<int64_t, double> Editor::verticalMove(int64_t offset, int n, double goal) {
  return verticalMotion(*this).move(offset, n, goal);
}

}  // namespace kestrava::editor
