#pragma once
// The emulator's own screen store under libvterm's state layer: rows of cells kept in a
// ring, so that scrolling the whole screen moves no cell, and a row's blank end kept as
// one fill pen, so that erasing a row writes none. Whatever libvterm's state asks (glyphs,
// erases, scrolls, resizes) lands here.
//
// Thread contract: none; one thread at a time.
#include <cstdint>
#include <functional>
#include <vector>

#include "term/screen.h"

namespace kestrava::term {

enum PenFlag : uint8_t { PenBold = 1, PenItalic = 2, PenUnderline = 4, PenReverse = 8, PenStrike = 16, PenProtected = 32 };

struct Pen {
  CellColor fg, bg;
  uint8_t flags = 0;
  friend bool operator==(const Pen&, const Pen&) = default;
  // What an erase leaves: the pen's background only.
  Pen blank() const { return {CellColor{}, bg, 0}; }
};

// The combining marks after a cell's first character.
struct Marks {
  int col = 0;
  char32_t more[Cell::MaxChars - 1] = {};
};

struct GridCell {
  char32_t ch = 0;  // 0: blank
  Pen pen;
  uint8_t width = 1;  // 1, 2 for a wide character's left half, 0 for its right half
  bool marked = false;  // has Marks in its row
};

struct Row {
  std::vector<GridCell> cells;  // the written start; the rest are blanks in fill
  Pen fill;
  bool wrapped = false;  // its text goes on in the next row
  std::vector<Marks> marks;

  GridCell at(int col) const;
  GridCell& touch(int col);  // the cell, its blanks before it made real
  void clear(Pen fill);
  const Marks* marksAt(int col) const;
  void setMarks(int col, const char32_t* more);  // more: 0-ended, at most MaxChars-1
  void dropMarks(int from, int to);
  void toCell(int col, Cell& out) const;  // one cell as the screen copy shows it
};

struct Rect {
  int top, bottom, left, right;  // rows [top, bottom), columns [left, right)
};

class Grid {
 public:
  Grid(int rows, int cols);
  int rows() const { return rows_; }
  int cols() const { return cols_; }
  Row& row(int r) { return ring_[slot(r)]; }
  const Row& row(int r) const { return ring_[slot(r)]; }

  // A glyph of width columns at (r, c); a wide character half overwritten loses its other half.
  void put(int r, int c, const uint32_t* chars, int width, const Pen& pen);
  void erase(const Rect& rc, bool selective, const Pen& fill);
  // Content inside rc moves up by down rows (down < 0: down) and left by right columns;
  // what is uncovered is erased. Rows leaving the top of the whole screen go to pushed first.
  void scroll(const Rect& rc, int down, int right, const Pen& fill, const std::function<void(Row&)>& pushed);
  // Cuts or extends each row and the ring; rows leave or join at the bottom.
  void resize(int rows, int cols);
  void clear(const Pen& fill);

 private:
  // r in [0, rows): no division on the path of every glyph.
  size_t slot(int r) const { return size_t(top_ + r < rows_ ? top_ + r : top_ + r - rows_); }
  void moveCells(const Rect& rc, int down, int right, const Pen& fill);
  int rows_, cols_;
  std::vector<Row> ring_;
  int top_ = 0;
};

}  // namespace kestrava::term
