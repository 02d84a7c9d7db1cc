#include "sys/group_watch.h"

#include <errno.h>
#include <signal.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <mutex>

namespace kestrava::sys {
namespace {

// One datagram each: the watchdog never sees half a message.
struct message {
  int32_t watch;  // 1 to list the group, 0 to drop it
  int32_t pgid;
};

constexpr int kMaxGroups = 4096;

// Runs in the forked watchdog: only calls that are safe after a fork in a threaded program
// (no allocation, no locks), on memory of its own.
[[noreturn]] void watchdog(int fd) {
  setsid();  // a signal to the program's group (Ctrl+C in its terminal) does not end it
  sigset_t all;
  sigfillset(&all);
  sigprocmask(SIG_SETMASK, &all, nullptr);
  if (fd != 0) {
    dup2(fd, 0);
    close(fd);
  }
  close_range(1, UINT_MAX, 0);  // nothing of the program's is held open by it
  static pid_t groups[kMaxGroups];
  message m;
  for (;;) {
    const ssize_t n = recv(0, &m, sizeof m, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n != ssize_t(sizeof m)) break;  // 0: the program has ended
    int free = -1;
    for (int i = 0; i < kMaxGroups; ++i) {
      if (groups[i] == m.pgid && !m.watch) groups[i] = 0;
      if (groups[i] == 0 && free < 0) free = i;
    }
    if (m.watch && free >= 0) groups[free] = m.pgid;
  }
  for (pid_t g : groups)
    if (g > 0) kill(-g, SIGHUP);
  const timespec grace{1, 0};
  nanosleep(&grace, nullptr);
  for (pid_t g : groups)
    if (g > 0) kill(-g, SIGKILL);
  _exit(0);
}

std::mutex mu;
int channel = -1;     // the program's end
bool broken = false;  // no watchdog could be started, or it has gone

// The program's end of the channel, the watchdog started at the first call.
int channelLocked() {
  if (broken) return -1;
  if (channel >= 0) return channel;
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0) {
    broken = true;
    return -1;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    watchdog(fds[1]);
  }
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    broken = true;
    return -1;
  }
  channel = fds[0];
  return channel;
}

void tell(bool watch, pid_t pgid) {
  if (pgid <= 0) return;
  std::lock_guard lock(mu);
  const int fd = channelLocked();
  if (fd < 0) return;
  const message m{watch ? 1 : 0, int32_t(pgid)};
  ssize_t n;
  while ((n = send(fd, &m, sizeof m, MSG_NOSIGNAL)) < 0 && errno == EINTR) {
  }
  if (n < 0) broken = true;  // the watchdog was killed: children are on their own again
}

}  // namespace

void WatchGroup(pid_t pgid) { tell(true, pgid); }
void UnwatchGroup(pid_t pgid) { tell(false, pgid); }

}  // namespace kestrava::sys
