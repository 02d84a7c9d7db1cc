#pragma once
// The status bar's building blocks, shared with the viewers' status bar, and the bottom
// panel's height limit.
#include <string_view>

#include "kit/color.h"
#include "kit/frame.h"

namespace kestrava::app {

// One status-bar text in the colour.
void segment(kit::Frame& f, std::string_view text, kit::Color colour);
// The thin rule between two segments.
void divider(kit::Frame& f);
// An icon and a count, in the colour.
void statusCount(kit::Frame& f, std::string_view icon, int64_t count, kit::Color colour);
// The largest panel height the window allows: its content height less 300, at least 96.
float panelMaxH(kit::Frame& f);

}  // namespace kestrava::app
