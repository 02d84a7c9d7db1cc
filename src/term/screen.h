#pragma once
// A copy of a terminal's visible screen: cells with their characters and attributes, and the
// cursor. A plain value: whoever holds one may read it on any thread.
#include <cstdint>
#include <string>
#include <vector>

namespace kestrava::term {

struct CellColor {
  enum Kind : uint8_t { Default, Indexed, Rgb };
  Kind kind = Default;
  uint8_t index = 0;      // the palette entry, for Indexed
  uint8_t r = 0, g = 0, b = 0;  // the colour itself, for Indexed (from the palette) and Rgb
  friend bool operator==(const CellColor&, const CellColor&) = default;
};

struct Cell {
  static constexpr int MaxChars = 6;
  char32_t chars[MaxChars] = {};  // the base character and its combining marks; 0 ends them
  // Columns the character takes: 1, 2 for a wide character, 0 for the right half of one.
  uint8_t width = 1;
  bool bold = false, italic = false, underline = false, reverse = false, strike = false;
  CellColor fg, bg;

  bool empty() const { return chars[0] == 0; }
  std::string text() const;  // UTF-8; "" for an empty cell
};

// A place among a terminal's lines: lines are numbered from the first the terminal ever
// had (so a number keeps its line while older ones are dropped), columns from 0.
struct CellPos {
  int64_t line = 0;
  int col = 0;
  friend auto operator<=>(const CellPos&, const CellPos&) = default;
};

struct Screen {
  int rows = 0, cols = 0;
  std::vector<Cell> cells;  // row by row
  int cursorRow = 0, cursorCol = 0;  // a row past the last when scrolled back over it
  bool cursorVisible = true;
  int64_t topLine = 0;  // the first row's line number
  int back = 0;         // rows of scroll-back shown above the screen
  int scrollback = 0;   // lines that can be scrolled back to (none on the alternate screen)
  bool altScreen = false;
  bool mouse = false;   // the program asked for mouse reports
  uint64_t fed = 0;     // counts the reads fed in: changes when the program printed

  const Cell& at(int row, int col) const { return cells[size_t(row) * size_t(cols) + size_t(col)]; }
  // A row's characters, an empty cell as a space, trailing spaces removed.
  std::string line(int row) const;
  // Every row's line, joined by "\n".
  std::string text() const;
};

}  // namespace kestrava::term
