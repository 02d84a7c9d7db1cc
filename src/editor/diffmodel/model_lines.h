#pragma once
// How the diff model cuts a text into lines for the line diff, in either line-ending mode.
// Pure functions of immutable texts: the background job calls them too.
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "diff/lines.h"
#include "diff/scratch.h"
#include "rope/rope.h"

namespace kestrava::editor {

// The number of lines: breaks + 1 with eol off; with eol on a final break ends the last line
// instead of starting an empty one, and the empty text has none.
int64_t modelCount(bool eol, const rope::Text& t);
// Lines of a text as views: with eol off without their breaks, with eol on each with its own.
// A view points into the text's leaves, or into `joined` for a line that runs from one leaf
// into the next, so it stays valid while both the text and this record live. Fresh memory
// faulted in page by page costs more than the diff itself, so the text is not copied and
// the list of views is mapped in one call.
struct textLines {
  diff::bigVector<std::string_view> views;
  std::deque<std::string> joined;  // a deque keeps its strings in place as it grows
};
// Lines i to j - 1 into `out`. None for the empty text.
void sliceLines(bool eol, const rope::Text& t, int64_t i, int64_t j, textLines& out);
// The line diff of two whole texts.
std::vector<diff::Hunk> compareTexts(bool eol, const rope::Text& oldText, const rope::Text& newText);

}  // namespace kestrava::editor
