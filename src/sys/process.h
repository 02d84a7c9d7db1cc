#pragma once
// Child processes: the program's one way to start another program. A child gets an argument
// list (never a shell), leads a session and process group of its own (no controlling
// terminal, so a tool that asks for a password fails instead of hanging) and inherits no
// descriptor but its standard streams. Each stream is the null device or a pipe; standard
// error may share standard output's. A child's group ends with this program, even when it
// is killed (group_watch.h).
//
// Nothing else in the program may wait for children it did not start here (no waitpid(-1)):
// that would take another's exit state.
#include <sys/types.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "sys/fd.h"

namespace kestrava::sys {

// The kind of the error LookPath and Spawn give for a program that is not on PATH.
inline constexpr std::string_view kNotFound = "NotFound";

// Where one of the child's standard streams goes.
enum class Stdio {
  Null,    // the null device
  Pipe,    // a new pipe whose other end the parent gets
  Output,  // standard error only: wherever standard output goes
};

struct SpawnOptions {
  std::string program;            // a path with "/", or a name looked up on PATH
  std::vector<std::string> args;  // the arguments after the program's name
  std::string dir;                // working folder; empty keeps the parent's
  // The child's whole environment as "KEY=VALUE" entries; absent: the parent's, unchanged.
  std::optional<std::vector<std::string>> env;
  Stdio in = Stdio::Null;
  Stdio out = Stdio::Null;
  Stdio err = Stdio::Null;
};

// How a process ended.
struct ExitState {
  int code = -1;   // its exit code; -1 when a signal ended it
  int signal = 0;  // the signal that ended it, 0 when it exited
  bool Success() const { return code == 0; }
  // As the go tool prints it: "exit status 2", "signal: killed".
  std::string Text() const;
};

// The executable regular file that `name` names: itself when it holds a "/", otherwise the
// first match in the PATH folders. Relative PATH folders (empty ones and "." among them) are
// skipped, so the current folder is never searched. Not found: an error of kind kNotFound,
// `exec: "NAME": executable file not found in $PATH`.
Result<std::string> LookPath(std::string_view name);

// One started child.
// Thread contract: WaitExit and Reap belong to one thread (the child's waiter); Pid, Exit and
// SignalGroup may be called from any thread at any time.
class Process {
 public:
  // Starts the child. On failure nothing is left open and no child runs.
  static Result<std::unique_ptr<Process>> Spawn(const SpawnOptions& opts);
  // Takes over a child this module started in another way (the pseudo-terminal's), which
  // leads a process group of its own; waiting, reaping and signalling work as for Spawn's.
  static std::unique_ptr<Process> Adopt(pid_t pid);
  // A child that was not reaped yet is killed with its group and reaped.
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  pid_t Pid() const { return pid_; }

  // The parent's ends of the pipes asked for (an empty Fd for the others), each given once.
  Fd TakeStdin() { return std::move(in_); }
  Fd TakeStdout() { return std::move(out_); }
  Fd TakeStderr() { return std::move(err_); }

  // Waits until the child has ended and records how. The child stays unreaped, so neither its
  // number nor its group's can be taken by another process yet.
  ExitState WaitExit();
  // Collects the ended child (waiting for its end first when needed). From here on its
  // number may belong to another process, so its group is never signalled again.
  void Reap();

  // How the child ended, once WaitExit has seen it; nothing before.
  std::optional<ExitState> Exit() const;
  // Whether the child ends within the time (it is not reaped). Any thread.
  bool EndsWithin(std::chrono::milliseconds limit) const;

  // Sends sig to the child's process group, which also reaches descendants that keep
  // running after the child itself ended. Refused (false) once the child is reaped.
  bool SignalGroup(int sig);
  // SIGKILL to the group.
  bool KillGroup();

 private:
  explicit Process(pid_t pid) : pid_(pid) {}

  const pid_t pid_;
  Fd in_, out_, err_;
  mutable std::mutex mu_;  // guards exit_ and reaped_; held for each signal and the reap
  std::optional<ExitState> exit_;
  bool reaped_ = false;
};

// The processes whose parent is `pid` (read from /proc), and the executable a process runs
// (empty when it cannot be read).
std::vector<pid_t> ChildrenOf(pid_t pid);
std::string ExecutableOf(pid_t pid);

// What a finished Run collected.
struct Captured {
  std::string out;        // standard output (and error, when it goes to Stdio::Output)
  std::string err;        // standard error, when it is a pipe of its own
  ExitState exit;
  bool timedOut = false;  // the time limit was reached and the group killed
};

// Runs a child to its end, collecting what its piped streams print. A standard-input pipe is
// closed at once (the child reads the end of its input). With a time limit, the group is
// killed when it is reached. An error only when the child could not be started.
Result<Captured> RunToEnd(const SpawnOptions& opts,
                     std::optional<std::chrono::steady_clock::duration> timeout = std::nullopt);

}  // namespace kestrava::sys
