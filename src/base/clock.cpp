#include "base/clock.h"

namespace kestrava {

namespace {
class Steady final : public Clock {
 public:
  TimePoint Now() const override { return std::chrono::steady_clock::now(); }
};
}  // namespace

// Never destroyed: threads that run while the process exits (the file watcher's reader) still ask it.
const Clock& SystemClock() {
  static const Steady* clock = new Steady;
  return *clock;
}

}  // namespace kestrava
