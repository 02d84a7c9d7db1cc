/*
 * Turns copied cells into UTF-8, from one cell through a line to the whole screen, where blank
 * rows stay as empty lines.
 */
#include "term/screen.h"

#include "base/utf8.h"

namespace kestrava::term {

std::string Cell::text() const {
  std::string out;
  for (char32_t c : chars) {
    if (c == 0) break;
    utf8::AppendRune(out, c);
  }
  return out;
}

std::string Screen::line(int row) const {
  std::string out;
  for (int c = 0; c < cols; ++c) {
    const Cell& cell = at(row, c);
    // The left half has already given the character for both columns.
    if (cell.width == 0) continue;
    out += cell.empty() ? std::string(" ") : cell.text();
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::string Screen::text() const {
  std::string out;
  for (int r = 0; r < rows; ++r) {
    if (r) out += '\n';
    out += line(r);
  }
  return out;
}

}  // namespace kestrava::term
