#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "lsp/stream.h"
#include "sys/fd.h"

namespace kestrava::lsp {

namespace {

// Waits on the descriptor and on a wake-up pipe, so that Cancel can end a read that the
// peer would never end.
class fdReader final : public byteReader {
 public:
  explicit fdReader(int fd) : fd_(fd) {
    int p[2];
    if (pipe2(p, O_CLOEXEC | O_NONBLOCK) == 0) {
      wakeRead_.Reset(p[0]);
      wakeWrite_.Reset(p[1]);
    }
  }

  Result<size_t> Read(char* buf, size_t n) override {
    for (;;) {
      pollfd p[2] = {{fd_.Get(), POLLIN, 0}, {wakeRead_.Get(), POLLIN, 0}};
      int k = poll(p, wakeRead_ ? 2 : 1, -1);
      if (k < 0) {
        if (errno == EINTR) continue;
        return Fail(sys::SysError("poll", errno));
      }
      if (p[1].revents) return size_t(0);
      return sys::ReadSome(fd_.Get(), buf, n);
    }
  }

  void Cancel() override {
    if (wakeWrite_) {
      char c = 1;
      [[maybe_unused]] ssize_t n = ::write(wakeWrite_.Get(), &c, 1);
    }
  }

 private:
  sys::Fd fd_, wakeRead_, wakeWrite_;
};

class fdWriter final : public byteWriter {
 public:
  explicit fdWriter(int fd) : fd_(fd) {}

  Result<void> Write(std::string_view data) override {
    int fd;
    {
      std::lock_guard lock(mu_);
      if (closing_ || !fd_) return Fail("write: stream closed");
      fd = fd_.Get();
      writing_ = true;
    }
    auto res = sys::WriteAll(fd, data);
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
    if (!fd_) return;
    // A socket shared with a reader sees its end only through a shutdown.
    shutdown(fd_.Get(), SHUT_WR);
    fd_.Reset();
  }

  std::mutex mu_;
  sys::Fd fd_;
  bool writing_ = false;
  bool closing_ = false;
};

}  // namespace

std::unique_ptr<byteReader> FdReader(int fd) { return std::make_unique<fdReader>(fd); }
std::unique_ptr<byteWriter> FdWriter(int fd) { return std::make_unique<fdWriter>(fd); }

}  // namespace kestrava::lsp
