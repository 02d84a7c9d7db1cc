#pragma once
// A program on a pseudo-terminal: the child leads a new session whose controlling terminal is
// the pty's slave side (so job control, line editing and SIGWINCH work as in a terminal
// window); the parent keeps the master side, reads what the program prints and writes what
// the user types.
//
// Thread contract: Read belongs to one thread (the reader); Write and Resize may be called
// from any thread; the child's waiting, reaping and signalling follow Process's contract.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "sys/fd.h"
#include "sys/process.h"

namespace kestrava::sys {

struct PtyOptions {
  std::vector<std::string> cmd;  // the program (a path with "/", or a name on PATH) and its arguments
  std::string dir;               // working folder; empty keeps the parent's
  // "KEY=VALUE" entries set over the inherited environment (TERM=xterm-256color always is).
  std::vector<std::string> env;
  int rows = 24, cols = 80;
};

class Pty {
 public:
  // Starts the program; a missing program, a bad folder or a failed exec is an error, and
  // then no child runs.
  static Result<std::unique_ptr<Pty>> Start(const PtyOptions& opts);
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;
  // An unreaped child is killed with its group and reaped (Process's destructor).
  ~Pty() = default;

  Process& Child() { return *child_; }
  int Master() const { return master_.Get(); }

  // What the program printed, waiting for at least one byte; 0 once no process holds the
  // slave side any more.
  Result<size_t> Read(char* buf, size_t n);
  Result<void> Write(std::string_view data);
  // The terminal's size in cells; the foreground job gets SIGWINCH.
  Result<void> Resize(int rows, int cols);
  // SIGHUP to every process left in the child's session (background jobs in groups of their
  // own), as a terminal's hang-up does. Only before the child is reaped: until then its
  // number, and so the session's, cannot be taken by another process.
  void HangUpSession();

 private:
  Pty(std::unique_ptr<Process> child, Fd master) : child_(std::move(child)), master_(std::move(master)) {}
  std::unique_ptr<Process> child_;
  Fd master_;
};

}  // namespace kestrava::sys
