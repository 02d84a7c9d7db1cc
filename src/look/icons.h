#pragma once
// Named UI icons in the element tree, and the animated icon button of tool bars.
// Thread contract: the parsed-icon table is made once (at start, on the main thread) and
// read-only afterwards; the element functions run on the UI thread.
#include <span>
#include <string_view>

#include "kit/frame.h"
#include "kit/image.h"
#include "look/icon_drawings.h"
#include "look/name_table.h"

namespace kestrava::look {

// Parses each drawing in its frame; a drawing that fails logs "图标 %s 解析失败: %v" and
// leaves its name out.
NameTable<kit::Image> parseIconTable(std::span<const IconDrawing> drawings);
// The built-in drawings, parsed on first use.
const NameTable<kit::Image>& parsedIcons();

// The named icon at size by size in the colour; an empty box of that size for a name
// without a picture.
kit::Element icon(kit::Frame& f, std::string_view name, float size, kit::Color colour);

// A small button of the icon at 13 pixels and an optional label, with a tooltip when one
// is given. An unset colour (all zero) means the theme's text colour. It shrinks to 0.92
// while pressed and fades its background to the pressed or hovered surface.
kit::Element iconButtonEl(kit::Frame& f, std::string_view name, std::string_view label,
                          std::string_view tooltip, kit::Color colour = {});
// Whether the button was clicked in this view pass.
bool iconButton(kit::Frame& f, std::string_view name, std::string_view label, std::string_view tooltip,
                kit::Color colour = {});

}  // namespace kestrava::look
