#pragma once
// A shell in a terminal: the program on a pseudo-terminal, its output read by the terminal's
// reader thread and fed into an emulator by its feeder thread (so reading goes on while the
// emulator works), the emulator's screen copied out for painting, and keys and text sent to
// the program.
//
// Thread contract: every method may be called from any thread. The emulator lives under the
// terminal's own mutex, held only to feed it, copy its screen, turn input into bytes or
// resize it. The redraw callback runs on the terminal's threads, at most once until the next
// Snapshot (a flood of output costs one redraw per painted frame, not one per read), and
// never after Close returned.
#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/keycodes.h"
#include "term/screen.h"

namespace kestrava::term {

struct TerminalOptions {
  std::vector<std::string> cmd;  // the program and its arguments
  std::string dir;               // the working folder; empty keeps the workbench's
  std::vector<std::string> env;  // "KEY=VALUE" entries over the inherited environment
  int rows = 24, cols = 80;
};

class Terminal {
 public:
  // Starts the program; an error when it cannot be started (then nothing runs). redraw asks
  // for a new picture: the screen changed or the shell ended.
  static Result<std::shared_ptr<Terminal>> Create(const TerminalOptions& opts, std::function<void()> redraw);
  // Closes the terminal (see Close).
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // The visible screen, scrolled back by back lines (Emulator::Snapshot); allows the next
  // redraw request.
  void Snapshot(Screen& out, int back = 0);
  Screen Snapshot();
  // Selections over the screen and its scroll-back (see Emulator).
  std::string Text(CellPos from, CellPos to) const;
  std::pair<CellPos, CellPos> WordAt(CellPos p) const;
  std::pair<CellPos, CellPos> LineAt(CellPos p) const;
  int Rows() const;
  int Cols() const;
  // The emulator's and the pty's size in cells; nothing when unchanged.
  void Resize(int rows, int cols);

  // Sends a key; false for one the terminal does not send (see Emulator::Key).
  bool Key(Key k, Mods mods);
  void Text(std::string_view utf8);
  void Paste(std::string_view utf8);
  void MouseMove(int row, int col, Mods mods);
  void MouseButton(int button, bool pressed, Mods mods);

  // Ends the shell without waiting: SIGHUP to its process group, SIGKILL after one second
  // when it is still there; the child is reaped on the reader thread. Idempotent.
  void Close();
  // The exit signal: the shell has ended and was reaped; its output up to its end is shown.
  bool Exited() const;
  // The reader thread has ended: the child is reaped and nothing of the terminal runs.
  bool Finished() const;
  pid_t Pid() const;

  struct Core;

 private:
  explicit Terminal(std::shared_ptr<Core> core) : core_(std::move(core)) {}
  std::shared_ptr<Core> core_;
};

}  // namespace kestrava::term
