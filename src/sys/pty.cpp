#include "sys/pty.h"

#include <errno.h>
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>

#include <climits>
#include <cstdlib>

extern char** environ;

namespace kestrava::sys {
namespace {

std::vector<char*> cStrings(std::vector<std::string>& list) {
  std::vector<char*> out;
  out.reserve(list.size() + 1);
  for (std::string& s : list) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// A process may exit while /proc is walked: its stat then reads as nothing (a stream would throw).
std::string readProcStat(const char* pid) {
  const std::string path = std::string("/proc/") + pid + "/stat";
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  char buf[1024];
  const ssize_t got = ::read(fd, buf, sizeof buf);
  ::close(fd);
  return got > 0 ? std::string(buf, size_t(got)) : std::string();
}

std::string keyOf(std::string_view entry) { return std::string(entry.substr(0, entry.find('='))); }

// The inherited environment with the given entries put over it.
std::vector<std::string> childEnv(const std::vector<std::string>& over) {
  std::vector<std::string> set = over;
  set.push_back("TERM=xterm-256color");
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string key = keyOf(*e);
    bool replaced = false;
    for (const std::string& s : set) replaced = replaced || keyOf(s) == key;
    if (!replaced) env.emplace_back(*e);
  }
  for (const std::string& s : set) {
    bool dup = false;
    for (const std::string& e : env) dup = dup || keyOf(e) == keyOf(s);
    if (!dup) env.push_back(s);
  }
  return env;
}

// Between fork and exec: only calls that are safe after a fork in a threaded program.
[[noreturn]] void execChild(const char* path, char** argv, char** envp, const char* dir, int report) {
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  // The program ignores SIGPIPE; the shell must not inherit that.
  for (int s = 1; s < NSIG; ++s) signal(s, SIG_DFL);
  int err = 0;
  if (dir[0] && chdir(dir) != 0) err = errno;
  if (!err) {
    // Descriptors some library opened without close-on-exec stay out of the shell.
    if (report > 3) close_range(3, unsigned(report - 1), 0);
    close_range(unsigned(report + 1), UINT_MAX, 0);
    execve(path, argv, envp);
    err = errno;
  }
  (void)!write(report, &err, sizeof err);
  _exit(127);
}

}  // namespace

Result<std::unique_ptr<Pty>> Pty::Start(const PtyOptions& opts) {
  if (opts.cmd.empty()) return Fail("pty: no program to start");
  auto path = LookPath(opts.cmd[0]);
  if (!path) return Fail(path.error());
  if (!opts.dir.empty()) {
    struct stat st;
    if (stat(opts.dir.c_str(), &st) != 0) return Fail(SysError("chdir " + opts.dir, errno));
    if (!S_ISDIR(st.st_mode)) return Fail(SysError("chdir " + opts.dir, ENOTDIR));
  }
  // Everything the child needs is made before the fork.
  std::vector<std::string> args = opts.cmd, env = childEnv(opts.env);
  std::vector<char*> argv = cStrings(args), envp = cStrings(env);
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return Fail(SysError("pipe", errno));
  Fd reportRead(fds[0]), reportWrite(fds[1]);
  winsize ws{};
  ws.ws_row = (unsigned short)opts.rows;
  ws.ws_col = (unsigned short)opts.cols;
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
  if (pid < 0) return Fail(SysError("forkpty", errno));
  if (pid == 0) execChild(path->c_str(), argv.data(), envp.data(), opts.dir.c_str(), reportWrite.Get());
  Fd m(master);
  fcntl(master, F_SETFD, FD_CLOEXEC);
  auto child = Process::Adopt(pid);
  reportWrite.Reset();
  int err = 0;
  ssize_t n;
  while ((n = read(reportRead.Get(), &err, sizeof err)) < 0 && errno == EINTR) {
  }
  if (n > 0) {
    child->Reap();
    return Fail(SysError("fork/exec " + *path, err));
  }
  return std::unique_ptr<Pty>(new Pty(std::move(child), std::move(m)));
}

Result<size_t> Pty::Read(char* buf, size_t n) {
  for (;;) {
    const ssize_t got = ::read(master_.Get(), buf, n);
    if (got >= 0) return size_t(got);
    // Linux answers EIO on the master once the last holder of the slave side closed it.
    if (errno == EIO) return size_t(0);
    if (errno != EINTR) return Fail(SysError("read terminal", errno));
  }
}

void Pty::HangUpSession() {
  const pid_t sid = child_->Pid();
  DIR* d = opendir("/proc");
  if (!d) return;
  while (dirent* e = readdir(d)) {
    char* end;
    const long pid = strtol(e->d_name, &end, 10);
    if (*end != 0 || pid <= 0 || pid == sid) continue;
    const std::string stat = readProcStat(e->d_name);
    // "pid (name) state ppid pgrp session ...": the name may hold anything but ends at the last ")".
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    char state;
    long ppid, pgrp, session;
    if (sscanf(stat.c_str() + close + 1, " %c %ld %ld %ld", &state, &ppid, &pgrp, &session) != 4) continue;
    if (session == sid) kill(pid_t(pid), SIGHUP);
  }
  closedir(d);
}

Result<void> Pty::Write(std::string_view data) { return WriteAll(master_.Get(), data); }

Result<void> Pty::Resize(int rows, int cols) {
  winsize ws{};
  ws.ws_row = (unsigned short)rows;
  ws.ws_col = (unsigned short)cols;
  if (ioctl(master_.Get(), TIOCSWINSZ, &ws) != 0) return Fail(SysError("resize terminal", errno));
  return Ok();
}

}  // namespace kestrava::sys
