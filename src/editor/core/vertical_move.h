#pragma once
// Vertical caret motion at many carets in one command (Editor::verticalMove moves one): the
// carets' lines are found by one cursor over the text, which walks on from caret to caret
// when they come in order, instead of a descent from the root for each.
#include <cstdint>
#include <string>
#include <utility>

#include "rope/line_cursor.h"

namespace kestrava::editor {

class Editor;

class verticalMotion {
 public:
  explicit verticalMotion(Editor& e);
  // As Editor::verticalMove. The text and the view stay as they are between calls.
  std::pair<int64_t, double> move(int64_t offset, int n, double goal);

 private:
  Editor& e_;
  rope::LineCursor lines_;
  std::string scratch_;  // a line that spans leaves
};

}  // namespace kestrava::editor
