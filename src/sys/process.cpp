/*
 * Starts children with posix_spawn, waits for them, signals their groups and gathers their output.
 * Spawn resolves the program, plans the streams, starts the child and registers its group before
 * handing out the Process. Ending takes two steps: WaitExit records the exit state but leaves a
 * zombie that holds the number, then Reap releases it. SignalGroup checks reaped_ under the mutex
 * that Reap holds while collecting, so the two cannot interleave. RunToEnd drives the whole path
 * with one poll loop over the pipes and a process descriptor.
 */
#include "sys/process.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>

#include "sys/files.h"
#include "sys/group_watch.h"

extern char** environ;

namespace kestrava::sys {
namespace {

// Folders carry execute bits too, hence the regular-file test. AT_EACCESS asks for the effective
// user and group, which are what exec goes by.
bool isExecutableFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) == 0;
}

// The posix_spawn attribute and file-action records, destroyed on every way out.
struct SpawnPlan {
  posix_spawn_file_actions_t fa;
  posix_spawnattr_t attr;
  SpawnPlan() {
    posix_spawn_file_actions_init(&fa);
    posix_spawnattr_init(&attr);
  }
  ~SpawnPlan() {
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
  }
  // A copy would destroy the same two records twice.
  SpawnPlan(const SpawnPlan&) = delete;
  SpawnPlan& operator=(const SpawnPlan&) = delete;
};

struct PipePair {
  Fd read, write;
};

Result<PipePair> makePipe() {
  int fds[2];
  // Close-on-exec is set in the same call, so a child started by another thread meanwhile cannot
  // keep an end open. The dup2 in the child gives the target descriptor without that flag.
  if (pipe2(fds, O_CLOEXEC) != 0) return Fail(SysError("pipe", errno));
  return PipePair{Fd(fds[0]), Fd(fds[1])};
}

// Fills in the child's side of stream `target` and keeps the parent's end in `parent`.
Result<void> planStream(SpawnPlan& plan, Stdio how, int target, Fd& parent, Fd& childEnd) {
  switch (how) {
    case Stdio::Null:
      posix_spawn_file_actions_addopen(&plan.fa, target, "/dev/null", target == 0 ? O_RDONLY : O_WRONLY, 0);
      return Ok();
    case Stdio::Pipe: {
      auto p = makePipe();
      if (!p) return Fail(p.error());
      // The child reads stream 0 and writes 1 and 2, so the parent keeps the write end for 0 and
      // the read end for the others.
      parent = std::move(target == 0 ? p->write : p->read);
      childEnd = std::move(target == 0 ? p->read : p->write);
      posix_spawn_file_actions_adddup2(&plan.fa, childEnd.Get(), target);
      return Ok();
    }
    case Stdio::Output:
      if (target != 2) return Fail("process: only standard error can go where standard output goes");
      // File actions run in the order they were added, and Spawn plans stream 1 before 2, so
      // descriptor 1 already points at its final place here.
      posix_spawn_file_actions_adddup2(&plan.fa, 1, 2);
      return Ok();
  }
  return Ok();
}

// The pointers borrow from list, which must outlive the result and stay unchanged. The closing
// null is the end mark that exec expects, so an empty list still gives one element.
std::vector<char*> cStrings(const std::vector<std::string>& list) {
  std::vector<char*> out;
  out.reserve(list.size() + 1);
  for (const std::string& s : list) out.push_back(const_cast<char*>(s.c_str()));
  out.push_back(nullptr);
  return out;
}

}  // namespace

std::string ExitState::Text() const {
  if (signal != 0) return "signal: " + LowerMessage(strsignal(signal));
  return "exit status " + std::to_string(code);
}

Result<std::string> LookPath(std::string_view name) {
  std::string n(name);
  auto notFound = [&] {
    return Fail("exec: \"" + n + "\": executable file not found in $PATH", std::string(kNotFound));
  };
  if (n.find('/') != std::string::npos) {
    if (isExecutableFile(n)) return n;
    struct stat st;
    if (stat(n.c_str(), &st) != 0) return Fail(Error(SysError("exec: \"" + n + "\"", errno).Text(), std::string(kNotFound)));
    return Fail(SysError("exec: \"" + n + "\"", S_ISDIR(st.st_mode) ? EISDIR : EACCES));
  }
  if (n.empty()) return notFound();
  const char* path = getenv("PATH");
  std::string_view rest = path ? path : "";
  while (true) {
    size_t colon = rest.find(':');
    // Without a further colon the count is npos and dir is the whole remainder. For
    // ":.:rel:/x/bin/" the first three entries fail the leading-slash test, and the last gives
    // "/x/bin/" plus the name, with no second slash.
    std::string_view dir = rest.substr(0, colon);
    if (!dir.empty() && dir[0] == '/') {
      std::string candidate = std::string(dir) + (dir.back() == '/' ? "" : "/") + n;
      if (isExecutableFile(candidate)) return candidate;
    }
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return notFound();
}

Result<std::unique_ptr<Process>> Process::Spawn(const SpawnOptions& opts) {
  auto path = LookPath(opts.program);
  if (!path) return Fail(path.error());
  if (!opts.dir.empty()) {
    // posix_spawn reports a failed chdir as a failed exec; say which it was.
    struct stat st;
    if (stat(opts.dir.c_str(), &st) != 0) return Fail(SysError("chdir " + opts.dir, errno));
    if (!S_ISDIR(st.st_mode)) return Fail(SysError("chdir " + opts.dir, ENOTDIR));
  }

  SpawnPlan plan;
  std::array<Fd, 3> parent, child;
  const std::array<Stdio, 3> how{opts.in, opts.out, opts.err};
  for (int i = 0; i < 3; ++i) {
    if (auto r = planStream(plan, how[i], i, parent[i], child[i]); !r) return Fail(r.error());
  }
  if (!opts.dir.empty()) posix_spawn_file_actions_addchdir_np(&plan.fa, opts.dir.c_str());
  // Also closes what some library opened without close-on-exec.
  posix_spawn_file_actions_addclosefrom_np(&plan.fa, 3);

  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  // The program ignores SIGPIPE; an ignored signal would be inherited across exec.
  posix_spawnattr_setsigmask(&plan.attr, &none);
  posix_spawnattr_setsigdefault(&plan.attr, &all);
  // The mask and default set above count only with their flags. SETSID makes the child's number
  // its group's number too, which SignalGroup relies on.
  posix_spawnattr_setflags(&plan.attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<std::string> argvList;
  argvList.reserve(opts.args.size() + 1);
  argvList.push_back(opts.program);
  argvList.insert(argvList.end(), opts.args.begin(), opts.args.end());
  std::vector<char*> argv = cStrings(argvList);
  std::vector<char*> envp;
  // An environment that is present but empty becomes a lone null, so the child gets no variables;
  // only an absent one falls back to environ.
  if (opts.env) envp = cStrings(*opts.env);

  pid_t pid = -1;
  int rc = posix_spawn(&pid, path->c_str(), &plan.fa, &plan.attr, argv.data(), opts.env ? envp.data() : environ);
  for (Fd& c : child) c.Reset();  // the child has its copies; ours would hide the end of file
  // posix_spawn returns the error number itself, so errno is not consulted.
  if (rc != 0) return Fail(SysError("fork/exec " + *path, rc));

  WatchGroup(pid);  // its group ends with this program
  std::unique_ptr<Process> p(new Process(pid));
  p->in_ = std::move(parent[0]);
  p->out_ = std::move(parent[1]);
  p->err_ = std::move(parent[2]);
  return p;
}

std::unique_ptr<Process> Process::Adopt(pid_t pid) {
  WatchGroup(pid);
  return std::unique_ptr<Process>(new Process(pid));
}

Process::~Process() {
  // Copied out in a scope of its own because KillGroup and Reap lock mu_ themselves, and
  // std::mutex cannot be locked twice by one thread.
  bool reaped;
  {
    std::lock_guard lock(mu_);
    reaped = reaped_;
  }
  if (!reaped) {
    KillGroup();
    Reap();
  }
}

ExitState Process::WaitExit() {
  {
    std::lock_guard lock(mu_);
    if (exit_) return *exit_;
  }
  siginfo_t info{};
  int rc;
  // Waits without holding mu_, so another thread can still signal the group and thereby end this
  // wait. WNOWAIT leaves the zombie in place.
  while ((rc = waitid(P_PID, pid_, &info, WEXITED | WNOWAIT)) != 0 && errno == EINTR) {
  }
  ExitState s;
  std::lock_guard lock(mu_);
  if (rc != 0) {
    // Someone else collected it: its number is no longer ours to signal.
    reaped_ = true;
  } else if (info.si_code == CLD_EXITED) {
    s.code = info.si_status;
  } else {
    // Killed, with or without a core dump: si_status is then the signal number, and code keeps its
    // -1.
    s.signal = info.si_status;
  }
  exit_ = s;
  return s;
}

void Process::Reap() {
  // The long wait happens here, before the lock; the waitid below then finds a zombie and returns
  // at once, so mu_ is held only briefly.
  WaitExit();
  std::lock_guard lock(mu_);
  if (reaped_) return;
  UnwatchGroup(pid_);  // from here on its number may be another's
  siginfo_t info{};
  while (waitid(P_PID, pid_, &info, WEXITED) != 0 && errno == EINTR) {
  }
  reaped_ = true;
}

std::optional<ExitState> Process::Exit() const {
  std::lock_guard lock(mu_);
  return exit_;
}

bool Process::EndsWithin(std::chrono::milliseconds limit) const {
  if (Exit()) return true;
  Fd ended(int(syscall(SYS_pidfd_open, pid_, 0)));
  if (!ended) return Exit().has_value() || kill(pid_, 0) != 0;
  // The descriptor turns readable when the process ends, reaped or not.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    pollfd p{ended.Get(), POLLIN, 0};
    // Rounding up keeps a last 0.4 ms from becoming a zero wait that gives up early. The floor of
    // 0 matters because poll takes a negative time as no limit.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    int rc = poll(&p, 1, int(std::max<long long>(left, 0)));
    if (rc > 0) return true;
    if (rc == 0) return false;
    if (errno != EINTR) return false;
  }
}

std::vector<pid_t> ChildrenOf(pid_t pid) {
  std::vector<pid_t> out;
  DIR* d = opendir("/proc");
  if (!d) return out;
  while (dirent* e = readdir(d)) {
    // Names that are not numbers, such as "self", give 0 and are skipped.
    const pid_t p = pid_t(std::atoi(e->d_name));
    if (p <= 0) continue;
    auto stat = ReadFile("/proc/" + std::string(e->d_name) + "/stat");
    if (!stat) continue;
    // "pid (comm) state ppid ...": the name may hold blanks and parentheses.
    size_t close = stat->rfind(')');
    if (close == std::string::npos) continue;
    int ppid = 0;
    char state = 0;
    // For "12 (a) b) S 7 ..." the text after the last parenthesis is " S 7 ...", giving state S
    // and parent 7.
    if (std::sscanf(stat->c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == pid) out.push_back(p);
  }
  closedir(d);
  return out;
}

std::string ExecutableOf(pid_t pid) {
  char buf[4096];
  const std::string link = "/proc/" + std::to_string(pid) + "/exe";
  ssize_t n = readlink(link.c_str(), buf, sizeof buf);
  // readlink adds no terminating null, so the length has to come from n.
  return n > 0 ? std::string(buf, size_t(n)) : "";
}

bool Process::SignalGroup(int sig) {
  // Under the lock, so that the reap cannot come between the check and the signal.
  std::lock_guard lock(mu_);
  if (reaped_) return false;
  // A negative number addresses the whole process group.
  return kill(-pid_, sig) == 0;
}

bool Process::KillGroup() { return SignalGroup(SIGKILL); }

Result<Captured> RunToEnd(const SpawnOptions& opts, std::optional<std::chrono::steady_clock::duration> timeout) {
  auto started = Process::Spawn(opts);
  if (!started) return Fail(started.error());
  Process& p = **started;
  // The returned Fd is dropped at once, which closes the write end.
  p.TakeStdin();
  std::array<Fd, 2> streams{p.TakeStdout(), p.TakeStderr()};
  Captured c;
  std::array<std::string*, 2> sinks{&c.out, &c.err};
  // The process's own descriptor tells its end, so the time limit holds with no pipe too.
  Fd exited(int(syscall(SYS_pidfd_open, p.Pid(), 0)));  // glibc 2.36 declares it without C linkage
  const auto deadline = timeout ? std::chrono::steady_clock::now() + *timeout : std::chrono::steady_clock::time_point::max();
  bool ended = !exited;  // without a process descriptor, only the pipes are watched
  char buf[65536];
  // Both pipes must reach their end and the process must have ended. A descendant that still holds
  // a pipe keeps the loop going after the child's exit, until the time limit if there is one.
  while (streams[0] || streams[1] || !ended) {
    std::array<pollfd, 3> fds{};
    // Maps poll slots back to their source, since finished ones drop out. With only standard error
    // and the process left, slot 0 maps to 1 and slot 1 to 2.
    std::array<int, 3> which{};
    nfds_t n = 0;
    for (int i = 0; i < 2; ++i) {
      if (streams[i]) {
        which[n] = i;
        fds[n++] = {streams[i].Get(), POLLIN, 0};
      }
    }
    if (!ended) {
      which[n] = 2;
      fds[n++] = {exited.Get(), POLLIN, 0};
    }
    int ms = -1;
    if (timeout) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      if (left <= 0) {
        c.timedOut = true;
        p.KillGroup();
        break;
      }
      // The cap of 1 << 30 ms, about 12 days, keeps the value within int; a longer limit just goes
      // round the loop again.
      ms = int(std::min<long long>(left, 1 << 30));
    }
    int rc = poll(fds.data(), n, ms);
    if (rc < 0 && errno != EINTR) break;
    for (nfds_t k = 0; rc > 0 && k < n; ++k) {
      // Any event counts, not just POLLIN: a closed pipe may report only a hang-up, and the read
      // below then finds its end.
      if (fds[k].revents == 0) continue;
      if (which[k] == 2) {
        // Stops polling this descriptor, which would stay readable and turn the loop into a busy
        // one.
        ended = true;
        continue;
      }
      int i = which[k];
      auto got = ReadSome(streams[i].Get(), buf, sizeof buf);
      if (!got || *got == 0) {
        streams[i].Reset();
      } else {
        sinks[i]->append(buf, *got);
      }
    }
  }
  // After a time-out the SIGKILL is already sent, so this wait collects signal 9 as the exit
  // state.
  c.exit = p.WaitExit();
  p.Reap();
  return c;
}

}  // namespace kestrava::sys
