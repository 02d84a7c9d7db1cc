/*
 * Dials, accepts and uses Unix stream sockets under time limits. Connections are non-blocking:
 * Read and Write try the system call first and, when it would block, wait in poll through one
 * shared helper until the deadline. A listener carries an eventfd beside its socket, so Close on
 * another thread can wake an Accept that sits in poll. Dialled and accepted sockets both end up in
 * a LocalConn, whose constructor sets the non-blocking mode that the deadlines depend on.
 */
#include "sys/local_socket.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace kestrava::sys {
namespace {

using Steady = std::chrono::steady_clock;

std::optional<sockaddr_un> addressOf(const std::string& path) {
  sockaddr_un a{};
  // A NUL inside the path would silently cut the name short in the kernel, so it is refused. The
  // length limit leaves one byte of the zeroed sun_path free, which ends the string.
  if (path.empty() || path.size() > MaxLocalPathLen() || path.find('\0') != std::string::npos) return std::nullopt;
  a.sun_family = AF_UNIX;
  std::memcpy(a.sun_path, path.data(), path.size());
  return a;
}

// Waits until fd is ready for events or the deadline passes; false at the deadline.
Result<bool> waitReady(int fd, short events, LocalConn::Deadline deadline, std::string_view what) {
  for (;;) {
    // Rounded up, so 300 microseconds left become a 1 ms wait; rounding down would give 0 and
    // report the deadline too early.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Steady::now()).count();
    if (left <= 0) return false;
    pollfd p{fd, events, 0};
    const int rc = poll(&p, 1, int(left));
    // A hang-up or socket error also counts as ready: the caller's next read or send then reports
    // it. A time-out or EINTR goes round again with the remaining time worked out afresh.
    if (rc > 0) return true;
    if (rc < 0 && errno != EINTR) return Fail(SysError(what, errno));
  }
}

}  // namespace

size_t MaxLocalPathLen() { return sizeof(sockaddr_un::sun_path) - 1; }

LocalConn::LocalConn(Fd fd) : fd_(std::move(fd)) {
  fcntl(fd_.Get(), F_SETFL, fcntl(fd_.Get(), F_GETFL) | O_NONBLOCK);
}

Result<uid_t> LocalConn::PeerUid() const {
  ucred c{};
  socklen_t len = sizeof c;
  if (getsockopt(fd_.Get(), SOL_SOCKET, SO_PEERCRED, &c, &len) != 0) return Fail(SysError("peer credentials", errno));
  return c.uid;
}

// The read comes before the wait, so the deadline matters only once the socket is found empty.
Result<size_t> LocalConn::Read(char* buf, size_t n, Deadline deadline) {
  for (;;) {
    const ssize_t got = ::read(fd_.Get(), buf, n);
    if (got >= 0) return size_t(got);
    if (errno == EINTR) continue;
    if (errno != EAGAIN) return Fail(SysError("read unix", errno));
    auto ready = waitReady(fd_.Get(), POLLIN, deadline, "read unix");
    if (!ready) return Fail(ready.error());
    if (!*ready) return Fail("read unix: i/o timeout", std::string(kTimeout));
  }
}

// The deadline covers the whole of data, not each send. After an error part of data may already
// have gone out, and the caller isn't told how much.
Result<void> LocalConn::Write(std::string_view data, Deadline deadline) {
  while (!data.empty()) {
    // MSG_NOSIGNAL: a peer that went away is an error here, not a SIGPIPE.
    const ssize_t put = send(fd_.Get(), data.data(), data.size(), MSG_NOSIGNAL);
    if (put >= 0) {
      // A send may take just part of the data; the loop goes on with the rest.
      data.remove_prefix(size_t(put));
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN) return Fail(SysError("write unix", errno));
    auto ready = waitReady(fd_.Get(), POLLOUT, deadline, "write unix");
    if (!ready) return Fail(ready.error());
    if (!*ready) return Fail("write unix: i/o timeout", std::string(kTimeout));
  }
  return Ok();
}

void LocalConn::CloseWrite() { shutdown(fd_.Get(), SHUT_WR); }

Result<std::unique_ptr<LocalConn>> LocalConnect(const std::string& path, std::chrono::milliseconds timeout) {
  const std::string what = "dial unix " + path;
  const auto addr = addressOf(path);
  if (!addr) return Fail(what + ": path too long for a socket address");
  Fd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) return Fail(SysError(what + ": socket", errno));
  // A blocking connect to a listener with a full queue waits up to the send time-out.
  timeval tv{time_t(timeout.count() / 1000), suseconds_t(timeout.count() % 1000 * 1000)};
  setsockopt(fd.Get(), SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  if (connect(fd.Get(), reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr) != 0) {
    // Saved first, since building the messages below could change errno.
    const int err = errno;
    if (err == ENOENT || err == ECONNREFUSED) return Fail(SysError(what + ": connect", err).Text(), std::string(kNoListener));
    // On a blocking Unix socket, EAGAIN from connect means the send time-out ran out while the
    // listener's queue was full.
    if (err == EAGAIN || err == EINPROGRESS) return Fail(what + ": i/o timeout", std::string(kTimeout));
    return Fail(SysError(what + ": connect", err));
  }
  // A zero timeval turns the time-out off again; from here on the deadlines of Read and Write set
  // the limits.
  const timeval none{};
  setsockopt(fd.Get(), SOL_SOCKET, SO_SNDTIMEO, &none, sizeof none);
  return std::make_unique<LocalConn>(std::move(fd));
}

LocalListener::LocalListener(std::string path, Fd fd, Fd wake, dev_t dev, ino_t ino)
    : path_(std::move(path)), fd_(std::move(fd)), wake_(std::move(wake)), dev_(dev), ino_(ino) {}

LocalListener::~LocalListener() = default;

Result<std::unique_ptr<LocalListener>> LocalListener::Listen(const std::string& path) {
  const std::string what = "listen unix " + path;
  const auto addr = addressOf(path);
  if (!addr) return Fail(what + ": path too long for a socket address");
  Fd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd) return Fail(SysError(what + ": socket", errno));
  // The socket file takes the socket's own mode, narrowed by the umask, when it is bound; so
  // it is 0600 without touching the process's umask, which other threads rely on.
  if (fchmod(fd.Get(), 0600) != 0) return Fail(SysError(what + ": chmod", errno));
  // bind creates the file and fails if the name is taken. Failures up to here must not unlink,
  // because the file at path would be somebody else's.
  if (bind(fd.Get(), reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr) != 0)
    return Fail(SysError(what + ": bind", errno));
  struct stat st{};
  // From here on the file is ours: a failure removes it again.
  auto failBound = [&](std::string_view step) {
    // unlink may overwrite errno, so the failed step's code is kept for the message.
    const int err = errno;
    unlink(path.c_str());
    return Fail(SysError(what + std::string(step), err));
  };
  // The device and inode noted here are what OwnsPath compares with later.
  if (lstat(path.c_str(), &st) != 0) return failBound(": stat");
  if (listen(fd.Get(), SOMAXCONN) != 0) return failBound("");
  Fd wake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!wake) return failBound(": eventfd");
  return std::unique_ptr<LocalListener>(new LocalListener(path, std::move(fd), std::move(wake), st.st_dev, st.st_ino));
}

Result<std::unique_ptr<LocalConn>> LocalListener::Accept() {
  // The maximum deadline stands for none: the other overload then polls with a time-out of -1.
  return Accept(LocalConn::Deadline::max(), {});
}

Result<std::unique_ptr<LocalConn>> LocalListener::Accept(LocalConn::Deadline deadline,
                                                         std::span<LocalConn* const> watched) {
  // Fixed slots: 0 is the listening socket, 1 the wake-up eventfd, and the watched connections
  // start at 2.
  std::vector<pollfd> p = {{fd_.Get(), POLLIN, 0}, {wake_.Get(), POLLIN, 0}};
  for (LocalConn* c : watched) p.push_back({c->fd_.Get(), POLLIN, 0});
  for (;;) {
    int wait = -1;
    if (deadline != LocalConn::Deadline::max()) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Steady::now()).count();
      // A deadline already past must become 0, a mere look, because poll takes a negative time-out
      // as waiting forever.
      wait = int(std::clamp<int64_t>(left, 0, INT32_MAX));
    }
    const int rc = poll(p.data(), p.size(), wait);
    if (rc < 0) {
      if (errno == EINTR) continue;
      return Fail(SysError("accept unix", errno));
    }
    // Checked ahead of the rest, so a closed listener reports that even when a connection is
    // queued or a watched one is ready.
    if (p[1].revents) return Fail("accept unix " + path_ + ": listener closed", std::string(kListenerClosed));
    if (rc == 0) return nullptr;
    if (p[0].revents) {
      // The listening socket is non-blocking, so if the connection has vanished since poll, this
      // returns at once instead of hanging beyond the deadline and Close.
      const int c = accept4(fd_.Get(), nullptr, nullptr, SOCK_CLOEXEC);
      if (c >= 0) return std::make_unique<LocalConn>(Fd(c));
      // Gone before it was taken, or taken by another Accept: wait for the next.
      if (errno != EAGAIN && errno != EINTR && errno != ECONNABORTED) return Fail(SysError("accept unix " + path_, errno));
    }
    // Looked at after the listener, so a queued connection is handed out before watched ones are
    // reported.
    if (std::any_of(p.begin() + 2, p.end(), [](const pollfd& w) { return w.revents != 0; })) return nullptr;
  }
}

void LocalListener::Close() {
  // Accept never reads the eventfd, so one write keeps it readable for good and later Accepts fail
  // too.
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = write(wake_.Get(), &one, sizeof one);
}

bool LocalListener::OwnsPath() const {
  struct stat st{};
  // lstat doesn't follow links, so a symbolic link put at path does not pass for the socket.
  return lstat(path_.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_dev == dev_ && st.st_ino == ino_;
}

}  // namespace kestrava::sys
