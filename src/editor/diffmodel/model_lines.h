#pragma once
// How the diff model cuts a text into lines for the line diff, in either line-ending mode.
// Pure functions of immutable texts: the background job calls them too.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "diff/lines.h"
#include "rope/rope.h"

namespace kestrava::editor {

// The number of lines: breaks + 1 with eol off; with eol on a final break ends the last line
// instead of starting an empty one, and the empty text has none.
int64_t modelCount(bool eol, const rope::Text& t);
// Lines i to j - 1 as views into `flat`, which receives their bytes: with eol off without
// their breaks, with eol on each with its own. None for the empty text.
void sliceLines(bool eol, const rope::Text& t, int64_t i, int64_t j, std::string& flat,
                std::vector<std::string_view>& out);
// The line diff of two whole texts.
std::vector<diff::Hunk> compareTexts(bool eol, const rope::Text& oldText, const rope::Text& newText);

}  // namespace kestrava::editor
