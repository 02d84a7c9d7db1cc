#pragma once
// Soft wrapping: where rows may end (with the rules for CJK text and punctuation), and the
// helpers of view's wrapBreaks, rowEnd, fitRow and measureWraps (wrap.cpp).
#include <cstdint>
#include <string_view>
#include <utility>

namespace kestrava::editor {

// Every byte printable ASCII (space to tilde): in a monospaced face each then measures the
// monospaced advance.
bool printableASCII(std::string_view s);
// Whether a row may end between two characters.
bool canBreak(char32_t prev, char32_t next);
// The last break opportunity strictly inside (from, to), −1 when there is none; and the
// length of the range.
std::pair<int64_t, int64_t> lastBreak(std::string_view disp, int64_t from, int64_t to);

}  // namespace kestrava::editor
