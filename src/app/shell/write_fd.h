#pragma once
// Writes all of a text to a descriptor, retrying after signals. Async-signal-safe (the
// crash recorder writes with it from a signal handler); stops quietly on an error.
#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace kestrava::app {

inline void writeFd(int fd, std::string_view s) {
  while (!s.empty()) {
    ssize_t n = write(fd, s.data(), s.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    s.remove_prefix(size_t(n));
  }
}

}  // namespace kestrava::app
