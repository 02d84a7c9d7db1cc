#pragma once
// A first-in first-out queue with a fixed number of slots. A writer never waits: a value
// that finds every slot taken is dropped. A reader may wait for the next value.
// Thread contract: any number of writers and readers on any threads (one of each is the
// intended use: a listener offering messages and a watcher taking them out).
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <stop_token>
#include <utility>

namespace kestrava {

template <class T>
class BoundedQueue {
 public:
  explicit BoundedQueue(size_t capacity) : capacity_(capacity) {}
  BoundedQueue(const BoundedQueue&) = delete;
  BoundedQueue& operator=(const BoundedQueue&) = delete;

  // Adds v unless the queue is full; answers whether it was added.
  bool TryPush(T v) {
    {
      std::lock_guard lock(mu_);
      if (items_.size() >= capacity_) return false;
      items_.push_back(std::move(v));
    }
    ready_.notify_one();
    return true;
  }

  // The oldest value, or nothing when the queue is empty.
  std::optional<T> TryPop() {
    std::lock_guard lock(mu_);
    return takeLocked();
  }

  // Waits for the oldest value; nothing once a stop is requested and the queue is empty.
  std::optional<T> Pop(std::stop_token stop) {
    std::unique_lock lock(mu_);
    ready_.wait(lock, stop, [&] { return !items_.empty(); });
    return takeLocked();
  }

  size_t Size() const {
    std::lock_guard lock(mu_);
    return items_.size();
  }
  size_t Capacity() const { return capacity_; }

 private:
  std::optional<T> takeLocked() {
    if (items_.empty()) return std::nullopt;
    std::optional<T> v(std::move(items_.front()));
    items_.pop_front();
    return v;
  }

  const size_t capacity_;
  mutable std::mutex mu_;
  std::condition_variable_any ready_;
  std::deque<T> items_;
};

}  // namespace kestrava
