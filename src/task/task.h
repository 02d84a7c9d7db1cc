#pragma once
// One external command run as a child process, its standard output and error merged into
// one stream of text lines. Stopping a task ends the whole group of processes below it
// (go run and go test start children of their own).
//
// Thread contract: Lines is drained by one consumer on any thread; Stop, Stopped, ExitCode
// and Wait may be called from any thread at any time, any number of times.
#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/blocking_queue.h"
#include "base/error.h"
#include "sys/line_reader.h"
#include "sys/process.h"

namespace kestrava::task {

// Lines waiting in Lines before the child is slowed down.
inline constexpr size_t kLineQueueSize = 2048;
// The longest piece of a line delivered at once; a longer line comes in pieces of this size.
inline constexpr size_t kMaxLine = 4194304;

class Task {
 public:
  // Destroying a task that still runs stops it first.
  ~Task();
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;

  // The program name exactly as given ("go"), for log lines.
  const std::string Name;
  // Every line the child writes, without its ending, in the order written; closed after the
  // last one. A line longer than kMaxLine arrives as several.
  BlockingQueue<std::string> Lines{kLineQueueSize};

  // Marks the task stopped and kills its process group. Never waits for the child. The lines
  // written before still arrive, then Lines closes. After the end it only sets the mark.
  // Answers whether a signal was sent.
  bool Stop();
  bool Stopped() const;
  // The exit code once the child has ended; -1 before, or when a signal ended it.
  int ExitCode() const;
  // Blocks until the child has ended, its output has been read and it has been collected.
  void Wait() const;

  // Texts of lines already taken, handed back (emptied) so that the reader fills them again
  // instead of allocating: a fast child then costs no allocation per line on the reader's
  // thread, nor a free from another thread into its heap. Any thread; keeping them is fine.
  void Recycle(std::vector<std::string>& texts);

 private:
  friend Result<std::shared_ptr<Task>> StartWith(const std::string& dir, const std::vector<std::string>& env,
                                                 const std::string& name, const std::vector<std::string>& args);
  Task(std::string name, std::unique_ptr<sys::Process> cmd);
  void read(std::stop_token stop);
  void waitEnd();

  std::unique_ptr<sys::Process> cmd_;
  std::unique_ptr<sys::LineReader> reader_;
  mutable std::mutex mu_;
  bool stopped_ = false;           // guarded by mu_
  std::mutex spareMu_;
  std::vector<std::string> spare_;  // guarded by spareMu_: emptied texts for the reader
  std::atomic<bool> readDone_ = false;
  std::atomic<bool> done_ = false;
  std::jthread readerThread_, waiter_;
};

// Starts `name` (looked up on PATH when it has no "/") with `args` in folder `dir`. With no
// `env` the child inherits this program's environment unchanged, otherwise mergeEnv of it
// and `env`. Standard input is the null device. Not on PATH: an error of kind sys::kNotFound.
Result<std::shared_ptr<Task>> StartWith(const std::string& dir, const std::vector<std::string>& env,
                                        const std::string& name, const std::vector<std::string>& args);

// Kills the process group the child leads, which ends its descendants too; refused (false)
// once the child has been collected, because its number may since belong to another.
bool killTree(sys::Process& p);

// The environment for a child: `base` without the entries that an entry of `extra` replaces
// (the same name, letter case included), then all of `extra`. Entries without "=" replace
// nothing and are appended; base entries with an empty name stay.
std::vector<std::string> mergeEnv(const std::vector<std::string>& base, const std::vector<std::string>& extra);

}  // namespace kestrava::task
