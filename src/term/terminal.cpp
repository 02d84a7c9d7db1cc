#include "term/terminal.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "sys/pty.h"
#include "term/emulator.h"

namespace kestrava::term {

// What the reader and feeder threads and the handles share; the threads keep it alive until
// they end.
struct Terminal::Core {
  std::unique_ptr<sys::Pty> pty;
  sys::Fd exitFd;  // the child's process descriptor: readable once it ended
  sys::Fd wake;    // an eventfd that Close writes
  pid_t pid = 0;

  mutable std::mutex mu;  // the emulator
  // Taken before mu by the feeder for each slice and by a snapshot: a waiting snapshot gets
  // the screen after the current slice, not after the whole flood (mu is not fair).
  std::mutex turn;
  Emulator emu;
  std::mutex writeMu;  // one writer to the master at a time
  std::mutex redrawMu;  // the callback, cleared by Close
  std::function<void()> redraw;
  std::atomic<bool> pending{false};
  std::atomic<bool> closing{false}, exited{false}, finished{false};

  // What the reader read and the feeder has not taken yet. The reader hands it over rather
  // than feeding it itself, so that the pty is read again at once: the kernel moves the
  // next few kilobytes into the master side only after a read made room.
  std::mutex inboxMu;
  std::condition_variable inboxCv;
  std::string inbox;
  bool readEnded = false;  // nothing more comes
  std::thread feeder;

  Core(int rows, int cols) : emu(rows, cols) {}

  void send(std::string bytes) {
    if (bytes.empty()) return;
    std::lock_guard lock(writeMu);
    (void)pty->Write(bytes);  // a shell that has gone reads nothing; its end shows by itself
  }
  void askRedraw() {
    if (pending.exchange(true)) return;
    std::lock_guard lock(redrawMu);
    if (redraw) redraw();
  }
  // Reads what the master side has into the inbox; false at its end.
  bool readOnce() {
    // Bounded: a program printing faster than the screen takes it waits on its terminal.
    constexpr size_t kInboxLimit = size_t(1) << 20;
    {
      std::unique_lock lock(inboxMu);
      inboxCv.wait(lock, [&] { return inbox.size() < kInboxLimit; });
    }
    char buf[65536];
    auto n = pty->Read(buf, sizeof buf);
    if (!n || *n == 0) return false;
    std::lock_guard lock(inboxMu);
    const bool idle = inbox.empty();
    inbox.append(buf, *n);
    if (idle) inboxCv.notify_all();
    return true;
  }
  // What is left in the master side once the shell ended, without waiting for more.
  void drain() {
    pollfd p{pty->Master(), POLLIN, 0};
    while (poll(&p, 1, 0) > 0 && (p.revents & POLLIN) && readOnce()) {
    }
  }
  // The reader's end: waits until the feeder has put everything on the screen.
  void endReading() {
    {
      std::lock_guard lock(inboxMu);
      readEnded = true;
    }
    inboxCv.notify_all();
    feeder.join();
  }
  void feed();
  void run();
};

// The feeder thread: takes the inbox whole and feeds it into the emulator.
void Terminal::Core::feed() {
  std::string bytes;
  for (;;) {
    {
      std::unique_lock lock(inboxMu);
      inboxCv.wait(lock, [&] { return !inbox.empty() || readEnded; });
      if (inbox.empty()) return;
      bytes.clear();
      std::swap(bytes, inbox);
    }
    inboxCv.notify_all();  // room for the reader
    // In slices, so that a paint waiting for the screen waits for one slice at most (8 KB
    // of short lines take well under a millisecond).
    constexpr size_t kSlice = 8192;
    for (size_t at = 0; at < bytes.size(); at += kSlice) {
      std::string answer;
      {
        std::unique_lock first(turn);
        std::lock_guard lock(mu);
        first.unlock();
        emu.Feed(std::string_view(bytes).substr(at, kSlice));
        answer = emu.TakeOutput();
      }
      send(std::move(answer));
    }
    askRedraw();
  }
}

// Runs one of the emulator's input calls and sends what it made.
namespace {

template <class F>
void sendMade(Terminal::Core& c, F&& make) {
  std::string bytes;
  {
    std::lock_guard lock(c.mu);
    make(c.emu);
    bytes = c.emu.TakeOutput();
  }
  c.send(std::move(bytes));
}

}  // namespace

void Terminal::Core::run() {
  using Clock = std::chrono::steady_clock;
  bool outputOpen = true, hungUp = false;
  Clock::time_point killAt = Clock::time_point::max();
  for (;;) {
    if (closing && !hungUp) {
      hungUp = true;
      pty->Child().SignalGroup(SIGHUP);
      killAt = Clock::now() + std::chrono::seconds(1);
    }
    pollfd fds[3] = {{exitFd.Get(), POLLIN, 0}, {wake.Get(), POLLIN, 0}, {pty->Master(), POLLIN, 0}};
    int timeout = -1;
    if (hungUp) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(killAt - Clock::now()).count();
      timeout = int(std::max<long long>(left, 0));
    }
    const int n = poll(fds, outputOpen ? 3 : 2, timeout);
    if (n < 0 && errno != EINTR) break;
    if (n == 0 && hungUp) {
      pty->Child().KillGroup();
      killAt = Clock::time_point::max();
      continue;
    }
    if (fds[1].revents & POLLIN) {
      uint64_t v;
      (void)!read(wake.Get(), &v, sizeof v);
    }
    if (outputOpen && (fds[2].revents & (POLLIN | POLLHUP | POLLERR))) outputOpen = readOnce();
    if (fds[0].revents & POLLIN) break;
  }
  if (outputOpen) drain();
  endReading();
  // A closed terminal hangs up on what the shell left running too.
  if (closing) pty->HangUpSession();
  pty->Child().Reap();
  exited = true;
  pending = false;
  askRedraw();
  finished = true;
}

Result<std::shared_ptr<Terminal>> Terminal::Create(const TerminalOptions& opts, std::function<void()> redraw) {
  auto core = std::make_shared<Core>(opts.rows, opts.cols);
  auto pty = sys::Pty::Start({.cmd = opts.cmd, .dir = opts.dir, .env = opts.env, .rows = opts.rows, .cols = opts.cols});
  if (!pty) return Fail(pty.error());
  core->pid = (*pty)->Child().Pid();
  core->pty = std::move(*pty);
  // glibc 2.36 declares pidfd_open without C linkage; the system call serves.
  core->exitFd.Reset(int(syscall(SYS_pidfd_open, core->pid, 0)));
  core->wake.Reset(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!core->exitFd || !core->wake) {
    const int err = errno;
    core->pty->Child().KillGroup();
    core->pty->Child().Reap();
    return Fail(sys::SysError("terminal", err));
  }
  core->redraw = std::move(redraw);
  core->feeder = std::thread([core] { core->feed(); });
  std::thread([core] { core->run(); }).detach();
  return std::shared_ptr<Terminal>(new Terminal(core));
}

Terminal::~Terminal() { Close(); }

void Terminal::Snapshot(Screen& out, int back) {
  core_->pending = false;
  std::unique_lock first(core_->turn);
  std::lock_guard lock(core_->mu);
  first.unlock();
  core_->emu.Snapshot(out, back);
}

std::string Terminal::Text(CellPos from, CellPos to) const {
  std::lock_guard lock(core_->mu);
  return core_->emu.Text(from, to);
}

std::pair<CellPos, CellPos> Terminal::WordAt(CellPos p) const {
  std::lock_guard lock(core_->mu);
  return core_->emu.WordAt(p);
}

std::pair<CellPos, CellPos> Terminal::LineAt(CellPos p) const {
  std::lock_guard lock(core_->mu);
  return core_->emu.LineAt(p);
}

Screen Terminal::Snapshot() {
  Screen s;
  Snapshot(s);
  return s;
}

int Terminal::Rows() const {
  std::lock_guard lock(core_->mu);
  return core_->emu.Rows();
}

int Terminal::Cols() const {
  std::lock_guard lock(core_->mu);
  return core_->emu.Cols();
}

void Terminal::Resize(int rows, int cols) {
  if (rows < 1 || cols < 1) return;
  {
    std::lock_guard lock(core_->mu);
    if (rows == core_->emu.Rows() && cols == core_->emu.Cols()) return;
    core_->emu.Resize(rows, cols);
  }
  (void)core_->pty->Resize(rows, cols);
}

bool Terminal::Key(kestrava::Key k, Mods mods) {
  std::string bytes;
  {
    std::lock_guard lock(core_->mu);
    if (!core_->emu.Key(k, mods)) return false;
    bytes = core_->emu.TakeOutput();
  }
  core_->send(std::move(bytes));
  return true;
}

void Terminal::Text(std::string_view utf8) {
  sendMade(*core_, [&](Emulator& e) { e.Text(utf8); });
}

void Terminal::Paste(std::string_view utf8) {
  sendMade(*core_, [&](Emulator& e) { e.Paste(utf8); });
}

void Terminal::MouseMove(int row, int col, Mods mods) {
  sendMade(*core_, [&](Emulator& e) { e.MouseMove(row, col, mods); });
}

void Terminal::MouseButton(int button, bool pressed, Mods mods) {
  sendMade(*core_, [&](Emulator& e) { e.MouseButton(button, pressed, mods); });
}

void Terminal::Close() {
  {
    std::lock_guard lock(core_->redrawMu);
    core_->redraw = nullptr;
  }
  if (core_->closing.exchange(true)) return;
  const uint64_t one = 1;
  (void)!write(core_->wake.Get(), &one, sizeof one);
}

bool Terminal::Exited() const { return core_->exited; }
bool Terminal::Finished() const { return core_->finished; }
pid_t Terminal::Pid() const { return core_->pid; }

}  // namespace kestrava::term
