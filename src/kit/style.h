#pragma once
// Layout and style vocabulary of elements.
#include <optional>

namespace kestrava::kit {

enum class Align : unsigned char { Start, Center, End, Stretch };
enum class Justify : unsigned char { Start, Center, End };
enum class TextAlign : unsigned char { Start, Center, End };

enum class CursorShape : unsigned char { Arrow, TextBeam, PointingHand, ResizeLeftRight, ResizeUpDown };

enum class Corner : unsigned char { TopLeft, TopRight, BottomLeft, BottomRight };

// Absolute placement relative to the parent's box; unset edges follow from the others
// and the element's own size.
struct Absolute {
  std::optional<float> left{}, top{}, right{}, bottom{}, width{}, height{};
};

}  // namespace kestrava::kit
