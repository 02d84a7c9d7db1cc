#include "base/clock.h"

namespace kestrava {

namespace {
class Steady final : public Clock {
 public:
  TimePoint Now() const override { return std::chrono::steady_clock::now(); }
};
}  // namespace

const Clock& SystemClock() {
  static const Steady clock;
  return clock;
}

}  // namespace kestrava
