/*
 * Wraps POSIX descriptor calls so that interrupted calls are repeated and other failures become
 * Error values.
 */
#include "sys/fd.h"

#include <errno.h>
#include <string.h>
#include <unistd.h>


namespace kestrava::sys {

void Fd::Reset(int fd) {
  if (fd_ >= 0 && fd_ != fd) ::close(fd_);  // never retried: Linux frees the number even on EINTR
  fd_ = fd;
}

// May return fewer bytes than asked for; 0 means end of file when n is not zero.
Result<size_t> ReadSome(int fd, char* buf, size_t n) {
  for (;;) {
    ssize_t got = ::read(fd, buf, n);
    if (got >= 0) return size_t(got);
    if (errno != EINTR) return Fail(SysError("read", errno));
  }
}

Result<void> WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t put = ::write(fd, data.data(), data.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      return Fail(SysError("write", errno));
    }
    // A write may take only part of the data, so the loop goes on with the rest.
    data.remove_prefix(size_t(put));
  }
  return Ok();
}

Error SysError(std::string_view what, int err) { return Error(std::string(what) + ": " + LowerMessage(strerror(err))); }

std::string LowerMessage(std::string msg) {
  // A second capital marks an abbreviation, which stays as it is.
  if (msg.size() > 1 && msg[0] >= 'A' && msg[0] <= 'Z' && !(msg[1] >= 'A' && msg[1] <= 'Z')) {
    msg[0] = char(msg[0] - 'A' + 'a');
  }
  return msg;
}

}  // namespace kestrava::sys
