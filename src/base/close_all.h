#pragma once
// Closes several things at once under one time bound: each closer runs on a thread of its
// own, and the caller waits until all have returned or the bound has passed. A closer still
// running then is left to finish (or to end with the process); it must own what it closes
// (hold it by shared_ptr), never borrow from the caller.
#include <cstddef>
#include <functional>
#include <vector>

#include "base/clock.h"

namespace kestrava {

// Starts every closer, then waits at most `bound` on `clock`. Returns how many were still
// running when it stopped waiting (0: all done). Any thread; never throws.
size_t CloseAll(std::vector<std::function<void()>> closers, Duration bound, const Clock& clock = SystemClock());

}  // namespace kestrava
