#pragma once
// Helpers of the tests that talk to servers: SIGPIPE ignored (a write to a peer that is gone
// must fail, not end the test program) and a log function that keeps its lines.
#include <algorithm>
#include <csignal>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "lsp/rpc.h"

namespace kestrava::lsp::testing {

inline const bool sigpipeIgnored = [] {
  std::signal(SIGPIPE, SIG_IGN);
  return true;
}();

class logLines {
 public:
  LogFn fn() {
    return [this](std::string_view l) {
      std::lock_guard lock(mu_);
      lines_.emplace_back(l);
    };
  }
  bool has(std::string_view line) {
    std::lock_guard lock(mu_);
    return std::find(lines_.begin(), lines_.end(), line) != lines_.end();
  }
  // The first line that starts with prefix, or "".
  std::string find(std::string_view prefix) {
    std::lock_guard lock(mu_);
    for (const auto& l : lines_) {
      if (l.starts_with(prefix)) return l;
    }
    return {};
  }
  std::vector<std::string> all() {
    std::lock_guard lock(mu_);
    return lines_;
  }

 private:
  std::mutex mu_;
  std::vector<std::string> lines_;
};

}  // namespace kestrava::lsp::testing
