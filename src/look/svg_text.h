#pragma once
// Small writers shared by the look's generated SVG pictures.
#include <string>
#include <string_view>

namespace kestrava::look {

// "<svg xmlns=... " followed by the given attributes and ">".
std::string svgOpen(std::string_view attrs);
// The text made safe inside a double-quoted attribute.
std::string xmlAttr(std::string_view s);

}  // namespace kestrava::look
