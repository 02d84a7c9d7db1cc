#pragma once
// Turning "\r\n" and "\r" breaks into "\n" while copying, with the form of every break
// recorded. Used by the file loader; not part of the module's interface.
#include <cstddef>

#include "rope/load.h"

namespace kestrava::rope::normalize {

// What one conversion took and gave.
struct Step {
  size_t in = 0;   // source bytes consumed
  size_t out = 0;  // bytes written
};

// Room a destination needs past `want`: the vector steps store whole blocks.
inline constexpr size_t Overshoot = 64;

// Converts src[0, n) into dst, one output byte per step ("\r\n" gives one "\n"), until
// `want` bytes are written or the source ends. `last` says that src ends the input, so a
// final "\r" is a break of its own; otherwise conversion stops before it. The forms of
// the breaks written are appended to `forms` when it is not null.
Step Convert(char* dst, size_t want, const char* src, size_t n, bool last, BreakForms* forms);

}  // namespace kestrava::rope::normalize
