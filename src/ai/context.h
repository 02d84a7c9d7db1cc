#pragma once
// What a chat request runs under: a deadline and a cancellation. A plain value; any thread.
#include <algorithm>
#include <chrono>
#include <stop_token>

namespace kestrava::ai {

struct Context {
  std::chrono::steady_clock::time_point Deadline = std::chrono::steady_clock::time_point::max();
  std::stop_token Stop;

  static Context WithTimeout(std::chrono::steady_clock::duration d, std::stop_token stop = {}) {
    return Context{std::chrono::steady_clock::now() + d, std::move(stop)};
  }
  // The same cancellation, with a deadline no later than d from now.
  Context Within(std::chrono::steady_clock::duration d) const {
    return Context{std::min(Deadline, std::chrono::steady_clock::now() + d), Stop};
  }
};

}  // namespace kestrava::ai
