#pragma once
// A set of paths that background tasks and the UI thread may share.
#include <mutex>
#include <set>
#include <string>

namespace kestrava::app {

class pathSet {
 public:
  // True when the path was not in the set before this call.
  bool insert(const std::string& path) {
    std::lock_guard lock(mu_);
    return set_.insert(path).second;
  }

 private:
  std::mutex mu_;
  std::set<std::string> set_;
};

}  // namespace kestrava::app
