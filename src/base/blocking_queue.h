#pragma once
// A closable first-in first-out queue with a fixed number of slots. Unlike BoundedQueue,
// nothing is dropped: a writer waits while the queue is full, until readers have taken half
// of it, so a fast producer is slowed to its consumer's pace. Closing ends the stream: writers are refused from then on, and
// readers take what is left and then learn the end.
// Thread contract: any number of writers and readers on any threads.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <utility>
#include <vector>

namespace kestrava {

// What a wait with a deadline ended with.
enum class PopStatus { Value, TimedOut, Closed };

template <class T>
struct Popped {
  PopStatus status = PopStatus::TimedOut;
  std::optional<T> value;  // present exactly when status is Value
};

template <class T>
class BlockingQueue {
 public:
  explicit BlockingQueue(size_t capacity) : capacity_(capacity > 0 ? capacity : 1) {}
  BlockingQueue(const BlockingQueue&) = delete;
  BlockingQueue& operator=(const BlockingQueue&) = delete;

  // Adds v, waiting while the queue is full (until it is half empty). Answers false, and v is dropped, when the queue
  // is closed or `stop` is triggered before a slot is free.
  bool Push(T v, std::stop_token stop = {}) { return PushAll(std::span<T>(&v, 1), std::move(stop)); }

  // Adds the values in order, moving them out of `values`, as Push does for each; readers
  // are woken once per stretch that fits instead of once per value. Answers false when it
  // gave up (closed or stopped) before all were added; the rest are dropped.
  bool PushAll(std::span<T> values, std::stop_token stop = {}) {
    // Declared before the lock so that it is destroyed after the lock is released: its
    // destructor waits for a running callback, which itself takes the lock.
    std::optional<std::stop_callback<Waker>> wake;
    std::unique_lock lock(mu_);
    size_t next = 0;
    while (next < values.size()) {
      while (!closed_ && items_.size() >= capacity_) {
        if (stop.stop_requested()) return false;
        if (!wake && stop.stop_possible()) {
          lock.unlock();
          wake.emplace(stop, Waker{this});
          lock.lock();
          continue;  // the state may have changed meanwhile
        }
        notFull_.wait(lock);
      }
      if (closed_) return false;
      size_t first = next;
      while (next < values.size() && items_.size() < capacity_) items_.push_back(std::move(values[next++]));
      lock.unlock();
      if (next - first == 1) {
        notEmpty_.notify_one();
      } else {
        notEmpty_.notify_all();
      }
      if (next == values.size()) return true;
      lock.lock();
    }
    return true;
  }

  // The oldest value, waiting for one; nothing once the queue is closed and empty.
  std::optional<T> Pop() {
    std::unique_lock lock(mu_);
    notEmpty_.wait(lock, [&] { return closed_ || !items_.empty(); });
    return takeLocked(lock);
  }

  // The oldest value, waiting for one until `deadline` at the latest.
  Popped<T> PopUntil(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mu_);
    if (!notEmpty_.wait_until(lock, deadline, [&] { return closed_ || !items_.empty(); })) {
      return {PopStatus::TimedOut, std::nullopt};
    }
    std::optional<T> v = takeLocked(lock);
    if (!v) return {PopStatus::Closed, std::nullopt};
    return {PopStatus::Value, std::move(v)};
  }

  // Moves up to `most` of the oldest values to the end of `into` under one lock, waiting
  // for one until `deadline` at the latest: Value when some were taken.
  PopStatus PopSomeUntil(std::vector<T>& into, size_t most, std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mu_);
    if (!notEmpty_.wait_until(lock, deadline, [&] { return closed_ || !items_.empty(); })) return PopStatus::TimedOut;
    if (items_.empty()) return PopStatus::Closed;
    const size_t before = items_.size(), n = std::min(most, before);
    for (size_t i = 0; i < n; ++i) {
      into.push_back(std::move(items_.front()));
      items_.pop_front();
    }
    // as takeLocked: writers wake once the queue is half empty
    const bool wake = before > capacity_ / 2 && items_.size() <= capacity_ / 2;
    lock.unlock();
    if (wake) notFull_.notify_all();
    return PopStatus::Value;
  }

  template <class Rep, class Period>
  Popped<T> PopFor(std::chrono::duration<Rep, Period> timeout) {
    return PopUntil(std::chrono::steady_clock::now() + timeout);
  }

  // Ends the stream: later pushes are refused, waiting writers give up, and readers get the
  // values still queued and then the end. Closing again does nothing.
  void Close() {
    {
      std::lock_guard lock(mu_);
      closed_ = true;
    }
    notEmpty_.notify_all();
    notFull_.notify_all();
  }

  bool Closed() const {
    std::lock_guard lock(mu_);
    return closed_;
  }
  size_t Size() const {
    std::lock_guard lock(mu_);
    return items_.size();
  }
  size_t Capacity() const { return capacity_; }

 private:
  struct Waker {
    BlockingQueue* q;
    void operator()() const {
      // Taking the lock orders the wake-up after the writer's check of the stop state.
      std::lock_guard lock(q->mu_);
      q->notFull_.notify_all();
    }
  };

  std::optional<T> takeLocked(std::unique_lock<std::mutex>& lock) {
    if (items_.empty()) return std::nullopt;
    std::optional<T> v(std::move(items_.front()));
    items_.pop_front();
    // Waiting writers wake when half the slots are free, not at every value taken, so that
    // a full queue does not hand the writer one slot at a time.
    bool wake = items_.size() == capacity_ / 2;
    lock.unlock();
    if (wake) notFull_.notify_all();
    return v;
  }

  const size_t capacity_;
  mutable std::mutex mu_;
  std::condition_variable notEmpty_;
  std::condition_variable notFull_;
  std::deque<T> items_;
  bool closed_ = false;
};

}  // namespace kestrava
