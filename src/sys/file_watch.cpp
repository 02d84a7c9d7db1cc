/*
 * Turns inotify events on folders into debounced batches for the subscribed file names. Watch and
 * Stop edit the shared maps under one mutex, while a single reader thread polls, adds events to
 * batches and runs the callbacks that are due. byWd leads from a kernel event to a folder id, the
 * folder's names lead to handles, and the handles to entries in subs. A handle in pending must
 * also be in subs, since the reader looks it up with at().
 */
#include "sys/file_watch.h"

#include <errno.h>
#include <poll.h>
#include <string.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "base/log.h"
#include "sys/fd.h"

namespace kestrava::sys {
namespace {

// IN_MODIFY is absent, so written content is noticed when the writer closes the file; IN_MOVED_TO
// catches a rename over the name.
constexpr uint32_t kMask = IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_ATTRIB;

// One kernel watch on a folder and the names subscribed in it.
struct folder {
  int wd = -1;  // -1 once the kernel dropped the watch (the folder went)
  std::multimap<std::string, FileWatcher::Handle> names;
};

struct subscription {
  uint64_t folderId = 0;
  std::string name;
  std::shared_ptr<const FileWatcher::Callback> cb;  // kept alive by a delivery under way
  WatchBatch batch;
  TimePoint first, last;  // of the batch's events
};

}  // namespace

struct FileWatcher::state {
  WatchOptions opts;
  Fd ino, wake;
  std::thread reader;

  mutable std::mutex mu;
  std::condition_variable ended;  // a delivery ended
  bool stopping = false;
  Handle nextHandle = 1;
  uint64_t nextFolder = 1;
  std::map<uint64_t, folder> folders;
  std::map<int, uint64_t> byWd;  // live kernel watches
  std::map<Handle, subscription> subs;
  std::set<Handle> pending;  // subscriptions with a batch gathering
  Handle delivering = 0;

  TimePoint dueLocked(const subscription& s) const {
    // With 300 ms and 1 s, events at 0, 250, 500 and 750 ms give min(1050, 1000), so the batch is
    // due at 1000 ms.
    return std::min(s.last + opts.debounce, s.first + opts.maxDelay);
  }

  void noteLocked(Handle h, subscription& s, TimePoint now, bool overflow) {
    if (s.batch.events == 0) s.first = now;
    s.last = now;
    s.batch.events++;
    s.batch.overflow |= overflow;
    pending.insert(h);
  }

  // Milliseconds until the next batch is due, rounded up; -1 for none.
  int timeoutMs() const {
    std::lock_guard lock(mu);
    if (pending.empty()) return -1;
    TimePoint due = TimePoint::max();
    for (Handle h : pending) due = std::min(due, dueLocked(subs.at(h)));
    const Duration left = due - opts.clock->Now();
    if (left <= Duration::zero()) return 0;
    // Rounding down would turn the last fraction of a millisecond into a timeout of 0 and make the
    // loop spin. Waking early because of the cap is harmless, as deliverDue checks the time again.
    return int(std::min<int64_t>(std::chrono::ceil<std::chrono::milliseconds>(left).count(), 60'000));
  }

  void take(const inotify_event& ev, TimePoint now) {
    std::lock_guard lock(mu);
    // An overflow event carries wd -1 and names no file, so it is handled before the lookup.
    if (ev.mask & IN_Q_OVERFLOW) {
      for (auto& [h, s] : subs) noteLocked(h, s, now, true);
      return;
    }
    auto w = byWd.find(ev.wd);
    // Events still queued for a watch that Stop removed find no entry here and are dropped.
    if (w == byWd.end()) return;
    folder& f = folders.at(w->second);
    if (ev.mask & IN_IGNORED) {
      // The folder itself went: its files are gone with it.
      for (const auto& [name, h] : f.names) noteLocked(h, subs.at(h), now, false);
      // The folder entry stays, with wd -1, so that Stop can still find its names. If the folder
      // is made anew, Watch gives it a new id.
      f.wd = -1;
      byWd.erase(w);
      return;
    }
    if (ev.len == 0) return;
    const std::string name(ev.name, strnlen(ev.name, ev.len));
    for (auto [it, end] = f.names.equal_range(name); it != end; ++it) noteLocked(it->second, subs.at(it->second), now, false);
  }

  void readEvents() {
    alignas(inotify_event) char buf[64 * 1024];
    for (;;) {
      const ssize_t n = ::read(ino.Get(), buf, sizeof buf);
      if (n <= 0) return;  // EAGAIN: drained
      const TimePoint now = opts.clock->Now();
      for (ssize_t at = 0; at < n;) {
        const auto* ev = reinterpret_cast<const inotify_event*>(buf + at);
        take(*ev, now);
        at += ssize_t(sizeof(inotify_event) + ev->len);
      }
    }
  }

  // Hands every due batch to its callback, one at a time and without the lock.
  void deliverDue() {
    std::unique_lock lock(mu);
    for (;;) {
      const TimePoint now = opts.clock->Now();
      auto due = std::find_if(pending.begin(), pending.end(), [&](Handle h) { return dueLocked(subs.at(h)) <= now; });
      if (due == pending.end()) return;
      const Handle h = *due;
      pending.erase(due);
      subscription& s = subs.at(h);
      // The batch is taken out before unlocking, and the copied pointer keeps the function alive
      // if the callback stops its own subscription. s may be gone after that, so it is not used
      // again, and the search starts over because pending may have changed.
      const WatchBatch batch = std::exchange(s.batch, {});
      auto cb = s.cb;
      delivering = h;
      lock.unlock();
      (*cb)(batch);
      lock.lock();
      delivering = 0;
      ended.notify_all();
    }
  }

  void run() {
    for (;;) {
      pollfd fds[2] = {{ino.Get(), POLLIN, 0}, {wake.Get(), POLLIN, 0}};
      if (poll(fds, 2, timeoutMs()) < 0 && errno != EINTR) {
        Logf("file watcher stopped: %s", strerror(errno));
        return;
      }
      if (fds[1].revents) {
        std::lock_guard lock(mu);
        if (stopping) return;
      }
      // Queued events are read first, so that they join a batch before it is judged due.
      if (fds[0].revents) readEvents();
      deliverDue();
    }
  }
};

FileWatcher::FileWatcher(std::unique_ptr<state> s) : s_(std::move(s)) {}

Result<std::unique_ptr<FileWatcher>> FileWatcher::Make(WatchOptions opts) {
  auto s = std::make_unique<state>();
  s->opts = opts;
  s->ino.Reset(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  if (!s->ino) return Fail(SysError("inotify_init1", errno));
  s->wake.Reset(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!s->wake) return Fail(SysError("eventfd", errno));
  std::unique_ptr<FileWatcher> w(new FileWatcher(std::move(s)));
  state* st = w->s_.get();
  // The thread starts last, when both descriptors exist. Its plain pointer stays good until the
  // destructor has joined it.
  st->reader = std::thread([st] { st->run(); });
  return w;
}

Result<FileWatcher*> FileWatcher::Shared() {
  static std::mutex mu;
  static FileWatcher* shared = nullptr;
  std::lock_guard lock(mu);
  if (!shared) {
    auto made = Make();
    if (!made) return std::unexpected(made.error());
    shared = made->release();
  }
  return shared;
}

FileWatcher::~FileWatcher() {
  {
    std::lock_guard lock(s_->mu);
    // Set before the wake-up, so the reader sees it once poll returns. Batches still gathering are
    // dropped, and a callback under way is waited for, so a callback must not destroy the watcher.
    s_->stopping = true;
  }
  uint64_t one = 1;
  (void)!::write(s_->wake.Get(), &one, sizeof one);
  s_->reader.join();
}

Result<FileWatcher::Handle> FileWatcher::Watch(const std::string& path, Callback cb) {
  const size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return Fail("watch " + path + ": not a file path");
  // Held from the kernel call to the map entries, so the reader cannot look up an event of the new
  // watch before byWd knows it.
  std::lock_guard lock(s_->mu);
  // The same folder under another spelling gives the same descriptor.
  const int wd = inotify_add_watch(s_->ino.Get(), dir.c_str(), kMask | IN_ONLYDIR);
  if (wd < 0) return Fail(SysError("inotify_add_watch " + dir, errno));
  auto known = s_->byWd.find(wd);
  uint64_t id;
  if (known != s_->byWd.end()) {
    id = known->second;
  } else {
    id = s_->nextFolder++;
    s_->folders[id].wd = wd;
    s_->byWd[wd] = id;
  }
  const Handle h = s_->nextHandle++;
  s_->folders[id].names.emplace(name, h);
  subscription& s = s_->subs[h];
  s.folderId = id;
  s.name = std::move(name);
  s.cb = std::make_shared<const Callback>(std::move(cb));
  return h;
}

void FileWatcher::Stop(Handle h) {
  std::unique_lock lock(s_->mu);
  auto it = s_->subs.find(h);
  if (it == s_->subs.end()) return;
  auto f = s_->folders.find(it->second.folderId);
  for (auto [n, end] = f->second.names.equal_range(it->second.name); n != end; ++n)
    if (n->second == h) {
      f->second.names.erase(n);
      break;
    }
  if (f->second.names.empty()) {
    if (f->second.wd >= 0) {
      inotify_rm_watch(s_->ino.Get(), f->second.wd);
      s_->byWd.erase(f->second.wd);
    }
    s_->folders.erase(f);
  }
  s_->subs.erase(it);
  s_->pending.erase(h);
  // On the reader thread the delivery under way may be the caller itself, and waiting for it would
  // never end.
  if (std::this_thread::get_id() != s_->reader.get_id())
    s_->ended.wait(lock, [&] { return s_->delivering != h; });
}

size_t FileWatcher::Subscriptions() const {
  std::lock_guard lock(s_->mu);
  return s_->subs.size();
}

size_t FileWatcher::Folders() const {
  std::lock_guard lock(s_->mu);
  return s_->byWd.size();
}

int FileWatcher::Pending(Handle h) const {
  std::lock_guard lock(s_->mu);
  auto it = s_->subs.find(h);
  return it == s_->subs.end() ? 0 : it->second.batch.events;
}

}  // namespace kestrava::sys
