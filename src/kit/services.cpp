#include "kit/services.h"

#include <atomic>

#include "kit/detail_core.h"

namespace kestrava::kit {

namespace detail {

void ServicesCore::wake() {
  std::function<void()> w;
  {
    std::lock_guard lock(mu_);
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
    if (!at_ || t < *at_) at_ = t;
  }
  wake();
}

void ServicesCore::post(std::function<void()> fn) {
  {
    std::lock_guard lock(mu_);
    queue_.push_back(std::move(fn));
  }
  wake();
}

void ServicesCore::setWakeup(std::function<void()> fn) {
  std::lock_guard lock(mu_);
  wakeup_ = std::move(fn);
}

std::vector<std::function<void()>> ServicesCore::takePosted() {
  std::lock_guard lock(mu_);
  return std::exchange(queue_, {});
}

bool ServicesCore::takeRedraw(TimePoint now) {
  std::lock_guard lock(mu_);
  bool due = redraw_ || !queue_.empty() || (at_ && *at_ <= now);
  redraw_ = false;
  if (at_ && *at_ <= now) at_.reset();
  return due;
}

bool ServicesCore::due(TimePoint now) const {
  std::lock_guard lock(mu_);
  return redraw_ || !queue_.empty() || (at_ && *at_ <= now);
}

std::optional<TimePoint> ServicesCore::deadline() const {
  std::lock_guard lock(mu_);
  return at_;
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
