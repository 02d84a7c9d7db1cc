#include "app/views/tool_rail.h"

#include <array>

namespace kestrava::app {
namespace {

// The terminal (3) comes last.
constexpr std::array<int64_t, 7> kDefaultPanelOrder = {0, 1, 2, 4, 5, 6, 3};

}  // namespace

std::vector<int64_t> normalizePanelOrder(std::span<const int64_t> order) {
  std::vector<int64_t> out;
  out.reserve(kDefaultPanelOrder.size());
  std::array<bool, 7> kept{};
  auto keep = [&](int64_t page) {
    if (page < 0 || page > 6 || kept[size_t(page)]) return;
    kept[size_t(page)] = true;
    out.push_back(page);
  };
  for (int64_t page : order) keep(page);
  for (int64_t page : kDefaultPanelOrder) keep(page);
  return out;
}

}  // namespace kestrava::app
