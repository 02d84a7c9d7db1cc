#pragma once
// The tool rail of the bottom-panel pages: the page table and the pure steps of the rail's
// order (the rail's view and page toggle are App operations).
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

namespace kestrava::app {

// The pages 0 to 6 of a stored order, each once where it first occurs (repeats and other
// numbers dropped), followed by the missing ones in the default order 0, 1, 2, 4, 5, 6, 3.
std::vector<int64_t> normalizePanelOrder(std::span<const int64_t> order);

// The page's name in the UI language and its icon; a number outside 0 to 6 is page 0.
std::string_view panelPageName(int64_t page);
std::string_view panelPageIcon(int64_t page);

// Whether the rail offers a page: the debug page (2) only during a debug session, the
// breakpoints page (4) only while there are breakpoints, every other page always.
bool panelPageOffered(int64_t page, bool debugging, bool breakpoints);

// The normalised order with the offered page at index from (among the offered ones) moved
// before index to; pages not offered keep their places. Indexes out of range, or equal,
// leave the normalised order as it is.
std::vector<int64_t> moveVisiblePanel(std::span<const int64_t> order, int64_t from, int64_t to,
                                      const std::function<bool(int64_t)>& shown);

}  // namespace kestrava::app
