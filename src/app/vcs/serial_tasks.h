#pragma once
// Background work run one task at a time, in the order it was handed in: the local
// history's writes reach the disk in the order the edits and saves happened, so an older
// snapshot never overwrites a newer one's place in the pending list. Any thread.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace kestrava::app {

class serialTasks {
 public:
  // start runs its argument on some background thread (App::Go, so tests see it running).
  explicit serialTasks(std::function<void(std::function<void()>)> start) : start_(std::move(start)) {}
  ~serialTasks() { wait(); }
  serialTasks(const serialTasks&) = delete;
  serialTasks& operator=(const serialTasks&) = delete;
  // Queues fn after every task handed in before it.
  void run(std::function<void()> fn);
  // Returns once every task handed in so far has run.
  void wait();

 private:
  void drain();
  std::function<void(std::function<void()>)> start_;
  std::mutex mu_;
  std::condition_variable idle_;
  std::deque<std::function<void()>> queue_;
  bool busy_ = false;
};

}  // namespace kestrava::app
