#pragma once
// The terminal's sixteen colours, one set for the dark workbench and one for the light:
// each colour but black and white (0 and 7, the theme's own) reads on the terminal's
// background, and 8 to 15 are the brighter forms of 0 to 7 that bold text takes.
#include <array>

#include "kit/color.h"

namespace kestrava::look {

const std::array<kit::Color, 16>& TerminalPalette(bool dark);

}  // namespace kestrava::look
