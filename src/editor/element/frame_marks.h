#pragma once
// The marks that every visible line and the gutter read in one frame, worked out once per
// frame, and the indent guides they hold. UI thread only.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "editor/core/editor.h"
#include "editor/syntax/tokens.h"
#include "editor/view/diagnostic.h"
#include "editor/view/marks.h"
#include "editor/view/rows.h"

namespace kestrava::editor {

// The indent guide around the primary caret: level -1 for none.
struct guideSpan {
  int level = -1;
  int first = 0, last = 0;
  friend bool operator==(const guideSpan&, const guideSpan&) = default;
};

// What every visible line and the gutter read in one frame.
struct frameMarks {
  int first = 0, last = 0;               // visible lines, inclusive
  int64_t from = 0, to = 0;              // their bytes: the first's start to the last's end
  std::span<const diffRange> matches;    // the find matches touching the lines
  std::optional<diffRange> current;      // the current find match
  std::vector<TextBackground> textBgs;   // touching the lines, in the options' order
  std::vector<const Diagnostic*> diags;  // touching the lines, by Start
  std::string occurrence;                // text to highlight elsewhere; empty for none
  syntax::Range open, close;             // the bracket pair around the caret
  bool brackets = false;
  std::vector<int> caretLines;  // sorted, unique
  guideSpan guide;
  bool caretOn = false;

  // Reused from line to line.
  std::vector<rowRect> rects;
  runColors runs;
  // The leading blanks of the lines asked for in this frame, in columns; -1: a blank line.
  std::unordered_map<int, int> blanks;

  bool caretLine(int line) const;
};

// The width of a line's leading blanks in columns; a blank line takes the larger indent of
// the nearest non-blank lines above and below (each looked for up to 49 lines away).
int lineIndent(Editor& e, int line);
// The same, with the lines read kept in the frame's marks.
int lineIndent(Editor& e, frameMarks& m, int line);
guideSpan activeGuide(Editor& e, frameMarks& m, int line);

}  // namespace kestrava::editor
