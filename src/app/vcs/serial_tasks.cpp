/*
 * The first run to find busy_ clear starts one drain, which takes tasks from the front until the
 * queue is empty, then clears busy_ and wakes wait.
 */
#include "app/vcs/serial_tasks.h"

namespace kestrava::app {

void serialTasks::run(std::function<void()> fn) {
  std::lock_guard g(mu_);
  queue_.push_back(std::move(fn));
  if (busy_) return;
  busy_ = true;
  start_([this] { drain(); });
}

void serialTasks::drain() {
  std::unique_lock g(mu_);
  while (!queue_.empty()) {
    auto fn = std::move(queue_.front());
    queue_.pop_front();
    // Unlocked while fn runs, so fn and other threads can queue more tasks, which this loop then
    // picks up.
    g.unlock();
    fn();
    g.lock();
  }
  busy_ = false;
  idle_.notify_all();
}

void serialTasks::wait() {
  std::unique_lock g(mu_);
  idle_.wait(g, [&] { return !busy_; });
}

}  // namespace kestrava::app
