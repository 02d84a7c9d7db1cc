#include "base/close_all.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace kestrava {

namespace {

// Shared between the waiter and the closers, so a closer that outlives the wait still has it.
struct Countdown {
  std::mutex mu;
  std::condition_variable done;
  size_t running = 0;
};

// A fake clock moves without waking anyone: the wait looks at the clock again this often.
constexpr Duration kRecheck = std::chrono::milliseconds(10);

}  // namespace

size_t CloseAll(std::vector<std::function<void()>> closers, Duration bound, const Clock& clock) {
  // The bound counts from the call, before any closer could have moved a test's clock.
  const TimePoint deadline = clock.Now() + bound;
  auto count = std::make_shared<Countdown>();
  count->running = closers.size();
  for (auto& close : closers) {
    std::thread([count, close = std::move(close)] {
      if (close) close();
      std::lock_guard lock(count->mu);
      if (--count->running == 0) count->done.notify_all();
    }).detach();
  }
  std::unique_lock lock(count->mu);
  while (count->running > 0) {
    const TimePoint now = clock.Now();
    if (now >= deadline) break;
    count->done.wait_for(lock, std::min<Duration>(deadline - now, kRecheck));
  }
  return count->running;
}

}  // namespace kestrava
