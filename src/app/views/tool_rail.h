#pragma once
// The tool rail of the bottom-panel pages.
#include <cstdint>
#include <span>
#include <vector>

namespace kestrava::app {

// The pages 0 to 6 of a stored order, each once where it first occurs (repeats and other
// numbers dropped), followed by the missing ones in the default order 0, 1, 2, 4, 5, 6, 3.
std::vector<int64_t> normalizePanelOrder(std::span<const int64_t> order);

}  // namespace kestrava::app
