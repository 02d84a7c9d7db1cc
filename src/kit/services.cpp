/*
 * Keeps a window's pending work behind one mutex: a redraw flag, the earliest requested frame
 * time, a queue of closures and a list of delayed ones sorted by due time. Requests are recorded
 * under the lock and the wakeup is called after it is released; the consumer then takes the due
 * closures and the redraw state. Once closed, the core refuses further closures, though handles
 * may still share it. The clipboard is a separate process-wide pointer and needs no core.
 */
#include "kit/services.h"

#include <algorithm>
#include <atomic>

#include "kit/detail_core.h"

namespace kestrava::kit {

namespace detail {

void ServicesCore::wake() {
  std::function<void()> w;
  {
    std::lock_guard lock(mu_);
    // Copied under the lock and called outside it, so the callback may use the core again without
    // deadlocking, and setWakeup may replace it meanwhile.
    w = wakeup_;
  }
  if (w) w();
}

void ServicesCore::redraw() {
  {
    std::lock_guard lock(mu_);
    redraw_ = true;
  }
  wake();
}

void ServicesCore::redrawAt(TimePoint t) {
  {
    std::lock_guard lock(mu_);
    // Only the earliest time is kept: requests for 80 and then 50 leave 50, and the frame at 80
    // must be asked for again.
    if (!at_ || t < *at_) at_ = t;
  }
  wake();
}

void ServicesCore::post(std::function<void()> fn) {
  {
    std::lock_guard lock(mu_);
    if (closed_) return;
    queue_.push_back(std::move(fn));
  }
  wake();
}

void ServicesCore::postAfter(Duration d, std::function<void()> fn) {
  {
    std::lock_guard lock(mu_);
    if (closed_) return;
    const TimePoint at = clock_->Now() + d;
    // upper_bound inserts behind equal times, so ties keep call order: delays 500, 120, 120 are
    // stored as 120, 120, 500.
    auto after = std::upper_bound(delayed_.begin(), delayed_.end(), at,
                                  [](TimePoint t, const Delayed& e) { return t < e.at; });
    delayed_.insert(after, {at, std::move(fn)});
  }
  wake();
}

void ServicesCore::close() {
  std::vector<std::function<void()>> queued;
  std::vector<Delayed> delayed;
  {
    std::lock_guard lock(mu_);
    // Set in the same locked step as the swaps, so a racing post either lands in the queue taken
    // here or is refused.
    closed_ = true;
    queued = std::exchange(queue_, {});
    delayed = std::exchange(delayed_, {});
  }
  // The closures go outside the lock: what they hold may post again.
}

void ServicesCore::setClock(const Clock& clock) {
  std::lock_guard lock(mu_);
  clock_ = &clock;
}

void ServicesCore::setWakeup(std::function<void()> fn) {
  std::lock_guard lock(mu_);
  wakeup_ = std::move(fn);
}

std::vector<std::function<void()>> ServicesCore::takePosted(TimePoint now) {
  std::lock_guard lock(mu_);
  // Posted closures come before delayed ones that are due. They are returned, not run, because a
  // closure that posts would lock mu_ again.
  std::vector<std::function<void()>> out = std::exchange(queue_, {});
  size_t n = 0;
  while (n < delayed_.size() && delayed_[n].at <= now) out.push_back(std::move(delayed_[n++].fn));
  delayed_.erase(delayed_.begin(), delayed_.begin() + ptrdiff_t(n));
  return out;
}

// The caller holds mu_.
bool ServicesCore::dueLocked(TimePoint now) const {
  return redraw_ || !queue_.empty() || (at_ && *at_ <= now) ||
         (!delayed_.empty() && delayed_.front().at <= now);
}

bool ServicesCore::takeRedraw(TimePoint now) {
  std::lock_guard lock(mu_);
  // Worked out before the flag and a reached time are cleared. A later time stays, and closures
  // still queued go on counting as due.
  bool due = dueLocked(now);
  redraw_ = false;
  if (at_ && *at_ <= now) at_.reset();
  return due;
}

bool ServicesCore::due(TimePoint now) const {
  std::lock_guard lock(mu_);
  return dueLocked(now);
}

std::optional<TimePoint> ServicesCore::deadline() const {
  std::lock_guard lock(mu_);
  // The front is the earliest delayed closure because the list is sorted. The redraw flag and
  // posted closures have no time of their own and are reported by due() instead.
  if (delayed_.empty()) return at_;
  const TimePoint d = delayed_.front().at;
  return at_ && *at_ < d ? at_ : std::optional<TimePoint>(d);
}

}  // namespace detail

void Services::redraw() const {
  if (core_) core_->redraw();
}

void Services::redrawAt(TimePoint t) const {
  if (core_) core_->redrawAt(t);
}

void Services::post(std::function<void()> fn) const {
  if (core_) core_->post(std::move(fn));
}

void Services::postAfter(Duration d, std::function<void()> fn) const {
  if (core_) core_->postAfter(d, std::move(fn));
}

namespace {
std::atomic<Clipboard*> processClipboard{nullptr};
}

Clipboard* SetClipboard(Clipboard* c) { return processClipboard.exchange(c); }

std::string Services::readClipboard() const {
  Clipboard* c = processClipboard.load();
  return c ? c->read() : std::string();
}

void Services::writeClipboard(std::string_view text) const {
  if (Clipboard* c = processClipboard.load()) c->write(text);
}

}  // namespace kestrava::kit
