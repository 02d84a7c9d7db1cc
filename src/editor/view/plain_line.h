#pragma once
// A line that vertical caret motion measures by its widths alone, without a layout
// (view::plainOf in plain_line.cpp): printable ASCII and tabs, which its layout would show
// as one row shaped whole in a face as monospaced as the regular one.
#include <cstdint>
#include <string_view>

namespace kestrava::editor {

struct plainLine {
  int line = 0;
  int64_t start = 0;      // in the text
  std::string_view text;  // without the break; the caller's bytes
  int tabSize = 4;
  int64_t cols = 0;  // the length of the display text

  // The display offsets of the layout, whose display text expands the tabs.
  int64_t toDisp(int64_t offset) const;
  int64_t fromDisp(int64_t d) const;
};

}  // namespace kestrava::editor
