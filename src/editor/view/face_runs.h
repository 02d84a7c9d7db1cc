#pragma once
// Face runs over a display text, and what measuring and shaping make of them: the width of
// a range summed from the width tables, and the style spans for shaping a range.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/fn_ref.h"
#include "editor/view/char_widths.h"
#include "kit/text_style.h"

namespace kestrava::editor {

enum faceFlag : uint8_t { faceBold = 1, faceItalic = 2 };

// A run of the display text that ends at `end` (display offset), starting where the previous
// run ends.
struct faceRun {
  int64_t end = 0;
  uint8_t face = 0;  // faceFlag bits
  float obj = 0;     // when positive, every character of the run is an object this wide
  friend bool operator==(const faceRun&, const faceRun&) = default;
};

// The bold weight for a style's weight: a style that is bold already gets heavier.
inline int boldWeight(int weight) { return weight < 700 ? 700 : 900; }

// The width of the display range [from, to) under the runs, each part measured in the
// table of its face; `regular` is face 0's.
float runsWidth(std::string_view disp, std::span<const faceRun> runs, int64_t from, int64_t to,
                FnRef<charWidths&(uint8_t face)> widthsOf);

// What a style span needs of its view.
struct spanLook {
  int weight = 400;  // the view's weight
  float ascent = 0, descent = 0;
};

// The encoded style spans for shaping the display range [from, to), built in `scratch`;
// empty when the range shapes plainly.
std::string spansIn(std::string_view disp, std::span<const faceRun> runs, int64_t from, int64_t to,
                    const spanLook& look, std::vector<kit::StyleSpan>& scratch);

}  // namespace kestrava::editor
