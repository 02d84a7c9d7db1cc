#pragma once
// Inclusive line ranges, as folding, search and the hidden-line list hand them around.
#include <vector>

namespace kestrava::editor {

struct lineSpan {
  int from = 0, to = 0;  // both lines included
  friend bool operator==(const lineSpan&, const lineSpan&) = default;
};

// Sorts the spans by `from` and joins every span that overlaps or touches the one before it.
// The argument's storage becomes the result.
std::vector<lineSpan> mergeSpans(std::vector<lineSpan> spans);

}  // namespace kestrava::editor
