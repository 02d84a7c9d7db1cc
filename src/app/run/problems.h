#pragma once
// The workspace check's state and the texts the problems page shows and copies.
#include <deque>
#include <string>
#include <vector>

#include "kit/element.h"
#include "kit/frame.h"
#include "task/output_line.h"
#include "task/problem.h"

namespace kestrava::app {

// The last go vet run over the workspace.
struct wsCheckState {
  bool on = false;                  // a check is running
  std::vector<task::Problem> items;  // the last finished check's rows, in go vet's order
  std::string err;                  // the trimmed output of the last check that failed without rows
};

// A panel list's row i: a click selects it as the list's own rows do (the row takes the
// pointer from the list's box), and a secondary press on it sets secondary. Answers whether
// it was clicked, selected before or not.
bool panelListRow(kit::Element row, kit::ListState& st, int i, bool& secondary);

// The row as the page shows it: "[source] " when there is one, the base name, ":", the line,
// two blanks and the message.
std::string problemLineText(const task::Problem& p);
// The texts joined with "\n", without a final one.
std::string outLinesText(const std::deque<task::OutLine>& lines);
std::string problemLinesText(const std::vector<task::Problem>& rows);

}  // namespace kestrava::app
