#pragma once
// The record of a replacement range, a range of the text shown as something else (a short
// text or an element the editor's owner builds), and where the last view pass put the
// elements of such ranges.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "kit/color.h"
#include "kit/geometry.h"

namespace kestrava::kit {
class Frame;
class Element;
}  // namespace kestrava::kit

namespace kestrava::editor {

struct Replacement;
// Builds the element shown in place of a range. The element is the child already placed
// over the range; the callback styles it and gives it its drawing and input.
using replacementContent = std::function<void(kit::Frame&, kit::Element&, const Replacement&)>;

struct Replacement {
  int64_t Start = 0;
  int64_t End = 0;             // exclusive
  std::string Text;            // shown in place of the range when there is no Content
  kit::Color Color;            // of Text; alpha 0: the colour of the token at Start
  replacementContent Content;  // when set, the line shows one object character instead
  float Width = 0;             // of the element; not positive: one line height
  bool Interactive = false;    // the element takes pointer input (the wheel still scrolls)
  std::string Label;           // the element's accessible name

  // U+FFFC for an element, else Text.
  std::string_view shown() const {
    return Content ? std::string_view("\xEF\xBF\xBC") : std::string_view(Text);
  }
  bool showsSomething() const { return Content || !Text.empty(); }
};

// Where one child element of the last view pass was put: x from the text column's left
// edge, y from the top of the document.
struct placement {
  int64_t start = 0;
  kit::Rect rect;
};

// The scroll offsets a placement list was built at.
struct placeScroll {
  double y = 0, x = 0;
};

}  // namespace kestrava::editor
