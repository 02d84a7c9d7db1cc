#pragma once
// The look of one tab of the tab strip.
#include <utility>

#include "kit/theme.h"

namespace kestrava::app {

// A tab's background and border colour.
std::pair<kit::Color, kit::Color> tabColors(const kit::Theme& th, bool active, bool hovered);

}  // namespace kestrava::app
