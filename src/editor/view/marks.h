#pragma once
// Decorations a host lays over the text; the painter draws them as given.
#include <cstdint>

#include "kit/color.h"

namespace kestrava::editor {

// A coloured dot in the gutter.
struct GutterMark {
  int Line = 0;
  kit::Color Color;
};

// A background band over whole lines [First, Last]; a visible Border is a rule along its top
// and bottom edges, which stands out where the band's own tint does not.
struct LineBackground {
  int First = 0, Last = 0;
  kit::Color Color;
  kit::Color Border;
};

// A background under the bytes [Start, End).
struct TextBackground {
  int64_t Start = 0, End = 0;
  kit::Color Color;
};

}  // namespace kestrava::editor
