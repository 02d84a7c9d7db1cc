#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "base/format.h"
#include "lsp/stream.h"

namespace kestrava::lsp {

namespace {

Error sysError(std::string_view what, int err) { return Errorf("%s: %s", what, std::strerror(err)); }

// Waits on the descriptor and on a wake-up pipe, so that Cancel can end a read that the
// peer would never end.
class fdReader final : public byteReader {
 public:
  explicit fdReader(int fd) : fd_(fd) {
    if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) wake_[0] = wake_[1] = -1;
  }
  ~fdReader() override {
    for (int f : {fd_, wake_[0], wake_[1]}) {
      if (f >= 0) ::close(f);
    }
  }

  Result<size_t> Read(char* buf, size_t n) override {
    for (;;) {
      pollfd p[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
      int k = poll(p, wake_[0] >= 0 ? 2 : 1, -1);
      if (k < 0) {
        if (errno == EINTR) continue;
        return Fail(sysError("poll", errno));
      }
      if (p[1].revents) return size_t(0);
      ssize_t got = ::read(fd_, buf, n);
      if (got >= 0) return size_t(got);
      if (errno == EINTR || errno == EAGAIN) continue;
      return Fail(sysError("read", errno));
    }
  }

  void Cancel() override {
    if (wake_[1] >= 0) {
      char c = 1;
      [[maybe_unused]] ssize_t n = ::write(wake_[1], &c, 1);
    }
  }

 private:
  int fd_;
  int wake_[2];
};

class fdWriter final : public byteWriter {
 public:
  explicit fdWriter(int fd) : fd_(fd) {}
  ~fdWriter() override {
    if (fd_ >= 0) ::close(fd_);
  }

  Result<void> Write(std::string_view data) override {
    int fd;
    {
      std::lock_guard lock(mu_);
      if (closing_ || fd_ < 0) return Fail("write: stream closed");
      fd = fd_;
      writing_ = true;
    }
    Result<void> res = Ok();
    while (!data.empty()) {
      ssize_t n = ::write(fd, data.data(), data.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        res = Fail(sysError("write", errno));
        break;
      }
      data.remove_prefix(size_t(n));
    }
    std::lock_guard lock(mu_);
    writing_ = false;
    if (closing_) release();
    return res;
  }

  void Close() override {
    std::lock_guard lock(mu_);
    closing_ = true;
    if (!writing_) release();
  }

 private:
  // The descriptor is closed only when no write uses it, so its number cannot be reused
  // under a write in progress.
  void release() {
    if (fd_ < 0) return;
    // A socket shared with a reader sees its end only through a shutdown.
    shutdown(fd_, SHUT_WR);
    ::close(fd_);
    fd_ = -1;
  }

  std::mutex mu_;
  int fd_;
  bool writing_ = false;
  bool closing_ = false;
};

}  // namespace

std::unique_ptr<byteReader> FdReader(int fd) { return std::make_unique<fdReader>(fd); }
std::unique_ptr<byteWriter> FdWriter(int fd) { return std::make_unique<fdWriter>(fd); }

}  // namespace kestrava::lsp
