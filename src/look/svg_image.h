#pragma once
// Pictures made from the look's generated SVG texts, through the kit's image decoder.
// Thread contract: any thread, once the process's decoder is installed.
#include <string_view>

#include "kit/image.h"

namespace kestrava::look {

// The picture of an SVG text; empty after logging "解析图标失败: %v" when it does not parse.
kit::Image mustSVG(std::string_view svg);

// One-colour letters drawn in the current colour; empty for an empty text.
kit::Image monoIcon(std::string_view text);
// A full-colour letter badge: fill and ink are hex colour texts.
kit::Image letterMark(std::string_view text, std::string_view fill, std::string_view ink);

}  // namespace kestrava::look
