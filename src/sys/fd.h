#pragma once
// An owned file descriptor, and reads and writes that retry when a signal interrupts them.
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "base/error.h"

namespace kestrava::sys {

// Owns one descriptor and closes it when destroyed; -1 is "none".
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  Fd& operator=(Fd&& o) noexcept {
    if (this != &o) Reset(std::exchange(o.fd_, -1));
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { Reset(); }

  int Get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Gives up ownership without closing.
  int Release() { return std::exchange(fd_, -1); }
  // Closes the descriptor held (if any) and takes fd.
  void Reset(int fd = -1);

 private:
  int fd_ = -1;
};

// Reads what is there, up to n bytes, waiting for at least one; 0 is the end of the stream.
Result<size_t> ReadSome(int fd, char* buf, size_t n);

// Writes all of data, however many writes it takes. A reader that has gone away is an
// error (EPIPE; the program ignores SIGPIPE), not a signal.
Result<void> WriteAll(int fd, std::string_view data);

// "what: the system's message for err", the form of every system-call error here.
Error SysError(std::string_view what, int err);
// A C library message ("No such file or directory", "Killed") in the lower-case form in which
// the go tool and git print it; a leading acronym stays as it is.
std::string LowerMessage(std::string msg);

}  // namespace kestrava::sys
