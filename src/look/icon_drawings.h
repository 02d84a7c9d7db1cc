#pragma once
// The workbench's 28 named line icons as SVG text: each drawing is the body of a picture
// on a 24 by 24 grid, stroked 1.5 units wide in black with round caps and joins; the
// icon element tints the black.
// Thread contract: constant data; pure functions.
#include <span>
#include <string>
#include <string_view>

namespace kestrava::look {

struct IconDrawing {
  std::string_view name;
  std::string_view body;
};

// Every drawing, in no particular order.
std::span<const IconDrawing> iconDrawings();

// The complete picture around a drawing's body.
std::string iconSVG(std::string_view body);

}  // namespace kestrava::look
