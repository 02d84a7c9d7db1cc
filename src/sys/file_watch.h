#pragma once
// Watching files for changes made by anyone, through one inotify instance. A file is watched
// through its folder, filtered by its name: a watch on the file itself would be lost at every
// replace by rename (our own atomic saves, sed -i, git checkout). Folders shared by several
// subscriptions share one kernel watch. A subscription's events are gathered and delivered as
// one batch once its file has been quiet for the debounce, and at the latest maxDelay after the
// batch's first event, so a file written without pause is still seen.
//
// Thread contract: every operation may be called from any thread. Callbacks run on the
// watcher's reader thread, one at a time, without the watcher's lock; they should only hand
// the news on (post it elsewhere), and may call Watch and Stop.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/clock.h"
#include "base/error.h"

namespace kestrava::sys {

struct WatchBatch {
  int events = 0;         // events gathered for the file since the last batch
  bool overflow = false;  // the kernel dropped events: anything may have changed
};

struct WatchOptions {
  Duration debounce = std::chrono::milliseconds(300);
  Duration maxDelay = std::chrono::seconds(1);
  const Clock* clock = &SystemClock();  // the reader's timing; tests hold a fake one
};

class FileWatcher {
 public:
  using Handle = uint64_t;  // 0 is none
  using Callback = std::function<void(const WatchBatch&)>;

  // A watcher with its own inotify instance and reader thread.
  static Result<std::unique_ptr<FileWatcher>> Make(WatchOptions opts = {});
  // The process's watcher (one instance: the user's inotify instances are few), made on first
  // use and never destroyed, since deliveries may be under way while the process ends. When it
  // cannot be made, the next call tries again.
  static Result<FileWatcher*> Shared();

  ~FileWatcher();
  FileWatcher(const FileWatcher&) = delete;
  FileWatcher& operator=(const FileWatcher&) = delete;

  // Subscribes to the file at path, which need not exist; its folder must.
  Result<Handle> Watch(const std::string& path, Callback cb);
  // Ends a subscription: no delivery of it starts once this returns, and one running on
  // another thread has ended. Also from the subscription's own callback; unknown handles are
  // ignored.
  void Stop(Handle h);

  size_t Subscriptions() const;
  size_t Folders() const;  // kernel watches held
  int Pending(Handle h) const;  // events gathered and not yet delivered

 private:
  struct state;
  explicit FileWatcher(std::unique_ptr<state> s);
  std::unique_ptr<state> s_;
};

}  // namespace kestrava::sys
