#pragma once
// Resolving flexible lengths along one line of a flex container, by the CSS rules:
// hypothetical main sizes from the bases, then the loop that freezes items whose
// target violates their min or max and hands the remaining free space to the others
// (growing by weight, shrinking by weight times base). Not for use outside src/kit.
#include <cmath>
#include <cstddef>
#include <limits>
#include <span>

#include "base/fn_ref.h"

namespace kestrava::kit::detail {

struct FlexItem {
  float base = 0;  // flex base size (main axis, border box)
  float min = 0;   // NaN: automatic, asked of autoMin when shrinking
  float max = std::numeric_limits<float>::infinity();
  float grow = 0, shrink = 1;
  float margins = 0;  // both margins along the main axis
  float floor = 0;    // padding and border along the main axis: the content box is never negative
  float size = 0;     // out: the resolved main size
  // working state of the resolution
  bool frozen = false;
  float violation = 0;
};

// Resolves the items' sizes for a line of innerMain (infinite: no flexing, every item at
// its hypothetical size); gaps is the sum of the gaps between items. autoMin gives the
// automatic minimum of item k.
void ResolveFlexibleLengths(std::span<FlexItem> items, float innerMain, float gaps,
                            FnRef<float(size_t)> autoMin);

}  // namespace kestrava::kit::detail
