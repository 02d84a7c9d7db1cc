/*
 * Edits the screen's rows in place: glyphs, erases, scrolls and resizes. A row holds real cells
 * only up to its written end, so code that indexes cells directly first calls touch or checks the
 * size. Edits that may cut through a wide character call splitPair or blankCell, so that no half
 * stays behind alone. Combining marks live in a list beside the cells, and a cell's marked flag
 * says whether to look there, so the two are changed together.
 */
#include "term/grid.h"

#include <algorithm>
#include <utility>

namespace kestrava::term {

// Returns a copy, so reading past the written end gives a blank in the fill without growing the
// row.
GridCell Row::at(int col) const {
  if (size_t(col) < cells.size()) return cells[size_t(col)];
  return GridCell{0, fill, 1, false};
}

// May grow the vector, which invalidates references to cells taken earlier.
GridCell& Row::touch(int col) {
  if (size_t(col) < cells.size()) return cells[size_t(col)];
  // Text mostly goes on at the written end: one cell more.
  if (size_t(col) == cells.size()) return cells.emplace_back(GridCell{0, fill, 1, false});
  // With 3 cells written, touch(7) makes 8: columns 3 to 7 become real blanks in the current fill.
  cells.resize(size_t(col) + 1, GridCell{0, fill, 1, false});
  return cells[size_t(col)];
}

void Row::clear(Pen f) {
  cells.clear();
  marks.clear();
  fill = f;
  wrapped = false;
}

const Marks* Row::marksAt(int col) const {
  for (const Marks& m : marks)
    if (m.col == col) return &m;
  return nullptr;
}

// Old marks go first, so a column has one entry at most. The cell's marked flag is left to the
// caller.
void Row::setMarks(int col, const char32_t* more) {
  dropMarks(col, col + 1);
  Marks m;
  m.col = col;
  for (int i = 0; i < Cell::MaxChars - 1 && more[i]; ++i) m.more[i] = more[i];
  marks.push_back(m);
}

void Row::dropMarks(int from, int to) {
  std::erase_if(marks, [&](const Marks& m) { return m.col >= from && m.col < to; });
}

void Row::toCell(int col, Cell& out) const {
  const GridCell g = at(col);
  out = Cell{};
  out.chars[0] = g.ch;
  // The flag spares unmarked cells the search through the row's list.
  if (g.marked)
    if (const Marks* m = marksAt(col))
      for (int i = 0; i < Cell::MaxChars - 1; ++i) out.chars[i + 1] = m->more[i];
  out.width = g.width;
  out.bold = g.pen.flags & PenBold, out.italic = g.pen.flags & PenItalic;
  out.underline = g.pen.flags & PenUnderline, out.reverse = g.pen.flags & PenReverse;
  out.strike = g.pen.flags & PenStrike;
  out.fg = g.pen.fg, out.bg = g.pen.bg;
}

Grid::Grid(int rows, int cols) : rows_(rows), cols_(cols), ring_(size_t(rows)) {}

namespace {

// Blanks a cell as an erase does, keeping its pen.
void blankCell(Row& row, int col) {
  GridCell& g = row.touch(col);
  if (g.marked) row.dropMarks(col, col + 1);
  g.ch = 0;
  g.width = 1;
  g.marked = false;
}

// A cell about to change: the other half of a wide character it belongs to goes blank.
void splitPair(Row& row, int col, int cols) {
  if (size_t(col) >= row.cells.size()) return;  // a blank of the fill
  const GridCell& g = row.cells[size_t(col)];
  // Copied because blankCell may grow the row and leave g dangling. Only the partner is blanked,
  // the cell itself being the caller's to overwrite: for a pair in columns 3 and 4, a write to 4
  // blanks 3.
  const uint8_t width = g.width;
  if (width == 0 && col > 0) blankCell(row, col - 1);
  if (width == 2 && col + 1 < cols) blankCell(row, col + 1);
}

// Whether col is a narrow cell without marks, or the row's written end.
bool narrowOver(const Row& row, int col) {
  if (size_t(col) == row.cells.size()) return true;
  if (size_t(col) > row.cells.size()) return false;
  const GridCell& g = row.cells[size_t(col)];
  return g.width == 1 && !g.marked;
}

}  // namespace

void Grid::put(int r, int c, const uint32_t* chars, int width, const Pen& pen) {
  if (r < 0 || r >= rows_ || c < 0 || c >= cols_) return;
  Row& rw = row(r);
  // A wide glyph in the last column has no room for its right half and is stored with width 1.
  const bool wide = width == 2 && c + 1 < cols_;
  if (!wide && chars[0] != 0 && chars[1] == 0 && narrowOver(rw, c)) {
    // Most glyphs: one column at the row's written end or over a plain one. Written field
    // by field: a whole cell built on the stack and copied stalls on its narrow stores.
    GridCell& g = size_t(c) == rw.cells.size() ? rw.cells.emplace_back() : rw.cells[size_t(c)];
    g.ch = char32_t(chars[0]);
    g.pen = pen;
    // marked needs no write: narrowOver has ruled out a marked cell, and an appended one starts
    // unmarked.
    g.width = 1;
    return;
  }
  splitPair(rw, c, cols_);
  if (wide) splitPair(rw, c + 1, cols_);
  // Grows the row to the last column needed before the reference below is taken, as growing later
  // would invalidate it.
  rw.touch(wide ? c + 1 : c);
  GridCell& cell = rw.cells[size_t(c)];
  const bool hadMarks = cell.marked;
  cell = GridCell{char32_t(chars[0]), pen, uint8_t(wide ? 2 : 1), chars[0] != 0 && chars[1] != 0};
  if (cell.marked) {
    char32_t more[Cell::MaxChars] = {};
    for (int i = 1; i < Cell::MaxChars && chars[i]; ++i) more[i - 1] = char32_t(chars[i]);
    rw.setMarks(c, more);
  } else if (hadMarks) {
    rw.dropMarks(c, c + 1);
  }
  if (wide) rw.cells[size_t(c) + 1] = GridCell{0, pen, 0, false};
}

void Grid::erase(const Rect& rc, bool selective, const Pen& fill) {
  const int right = std::min(rc.right, cols_);
  for (int r = std::max(0, rc.top); r < std::min(rc.bottom, rows_); ++r) {
    Row& rw = row(r);
    if (rc.left < right) {
      // An edge may fall inside a wide character; its half outside the rectangle is blanked too.
      splitPair(rw, rc.left, cols_);
      splitPair(rw, right - 1, cols_);
    }
    if (!selective && right == cols_) {
      // The row's end becomes its fill: nothing is written.
      if (rc.left == 0) {
        rw.clear(fill);
        continue;
      }
      // The blanks before the erased part must keep the old fill. With 3 cells written and left at
      // 5, columns 3 and 4 become real cells here, before the fill changes.
      if (rw.cells.size() < size_t(rc.left)) rw.touch(rc.left - 1);
      rw.cells.resize(size_t(rc.left));
      rw.dropMarks(rc.left, cols_);
      rw.fill = fill;
      rw.wrapped = false;
      continue;
    }
    for (int c = rc.left; c < right; ++c) {
      if (selective && (rw.at(c).pen.flags & PenProtected)) continue;
      blankCell(rw, c);
      rw.cells[size_t(c)].pen = fill;
    }
    if (right == cols_) rw.wrapped = false;
  }
}

void Grid::scroll(const Rect& rc, int down, int right, const Pen& fill, const std::function<void(Row&)>& pushed) {
  const int top = std::max(0, rc.top), bottom = std::min(rc.bottom, rows_);
  if (top >= bottom || (down == 0 && right == 0)) return;
  if (rc.left > 0 || rc.right < cols_ || right != 0) return moveCells({top, bottom, rc.left, std::min(rc.right, cols_)}, down, right, fill);
  const int height = bottom - top, n = std::min(std::abs(down), height);
  // Rows are handed over top first, so oldest first, and before anything below clears or moves
  // them. A region that starts at the top but ends above the last row pushes its rows too.
  if (down > 0 && top == 0 && pushed)
    for (int r = 0; r < n; ++r) pushed(row(r));
  if (height == rows_) {
    // The whole screen: the ring turns.
    top_ = (top_ + (down > 0 ? n : rows_ - n)) % rows_;
    // The rows that left at one end now stand at the other and are cleared for reuse. With 5 rows,
    // top_ 4 and down 2, top_ becomes (4 + 2) % 5 = 1 and rows 4 and 3 are cleared.
    for (int i = 0; i < n; ++i) row(down > 0 ? rows_ - 1 - i : i).clear(fill);
    return;
  }
  if (down > 0) {
    // Swapping moves no cells, only the rows' storage. Going upwards in r matters: A B C D by one
    // becomes B C D A, and the A is then cleared.
    for (int r = top; r + n < bottom; ++r) std::swap(row(r), row(r + n));
    for (int r = bottom - n; r < bottom; ++r) row(r).clear(fill);
  } else {
    // The mirror image, from the bottom up, so that each row is moved on before its place is
    // taken.
    for (int r = bottom - 1; r - n >= top; --r) std::swap(row(r), row(r - n));
    for (int r = top; r < top + n; ++r) row(r).clear(fill);
  }
}

// A scroll of part of the rows' width, or sideways: cell by cell through a copy.
void Grid::moveCells(const Rect& rc, int down, int right, const Pen& fill) {
  const int h = rc.bottom - rc.top, w = rc.right - rc.left;
  if (w <= 0) return;
  // Source and target overlap, so everything is read before the first write.
  std::vector<Cell> moved(size_t(h) * size_t(w));
  for (int r = 0; r < h; ++r) {
    for (int c = 0; c < w; ++c) {
      Cell& out = moved[size_t(r) * size_t(w) + size_t(c)];
      // Positive amounts read from further down or right, which moves the content up or left: with
      // down 1, row 0 takes row 1.
      const int sr = r + down, sc = c + right;
      if (sr < 0 || sr >= h || sc < 0 || sc >= w) {
        out = Cell{};
        out.bg = fill.bg;
        out.fg = fill.fg;
        continue;
      }
      row(rc.top + sr).toCell(rc.left + sc, out);
    }
  }
  for (int r = 0; r < h; ++r) {
    Row& rw = row(rc.top + r);
    splitPair(rw, rc.left, cols_);
    splitPair(rw, rc.right - 1, cols_);
    // Makes every column up to the region's right edge real, so the loop can index cells directly.
    rw.touch(rc.right - 1);
    rw.dropMarks(rc.left, rc.right);
    for (int c = 0; c < w; ++c) {
      const Cell& in = moved[size_t(r) * size_t(w) + size_t(c)];
      GridCell& g = rw.cells[size_t(rc.left + c)];
      g.ch = in.chars[0];
      g.width = in.width;
      g.pen.fg = in.fg, g.pen.bg = in.bg;
      g.pen.flags = uint8_t((in.bold ? PenBold : 0) | (in.italic ? PenItalic : 0) | (in.underline ? PenUnderline : 0) |
                            (in.reverse ? PenReverse : 0) | (in.strike ? PenStrike : 0));
      g.marked = in.chars[0] != 0 && in.chars[1] != 0;
      if (g.marked) rw.setMarks(rc.left + c, in.chars + 1);
    }
    // A wide character cut by the region's edge is no character any more.
    if (rw.cells[size_t(rc.left)].width == 0) blankCell(rw, rc.left);
    if (rw.cells[size_t(rc.right - 1)].width == 2) blankCell(rw, rc.right - 1);
  }
}

void Grid::resize(int rows, int cols) {
  // Puts the top row at index 0, so that resizing the ring adds or removes rows at the bottom of
  // the screen.
  std::rotate(ring_.begin(), ring_.begin() + top_, ring_.end());
  top_ = 0;
  ring_.resize(size_t(rows));
  for (Row& rw : ring_) {
    if (rw.cells.size() > size_t(cols)) {
      rw.cells.resize(size_t(cols));
      rw.dropMarks(cols, cols_ > cols ? cols_ : cols + 1);
      // The cut may take a right half away: a pair in columns 7 and 8 cut to 8 columns leaves a
      // lone left half in 7, which goes blank.
      if (rw.cells.back().width == 2) blankCell(rw, cols - 1);
      rw.wrapped = false;
    }
  }
  rows_ = rows, cols_ = cols;
}

void Grid::clear(const Pen& fill) {
  for (Row& rw : ring_) rw.clear(fill);
}

}  // namespace kestrava::term
