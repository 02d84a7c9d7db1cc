#pragma once
// The services handle of a window: asks for frames and runs closures on the UI thread.
// Copyable and cheap; copies compare equal when they belong to the same window.
// Every call is safe from any thread.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/clock.h"

namespace kestrava::kit {

namespace detail {
class ServicesCore;
}

// The platform's plain-text clipboard. One per process: the backend installs its own,
// tests install a fake. UI thread only.
class Clipboard {
 public:
  virtual ~Clipboard() = default;
  virtual std::string read() = 0;
  virtual void write(std::string_view text) = 0;
};

// Installs the process clipboard (none: reads give "" and writes are dropped) and returns
// the one installed before.
Clipboard* SetClipboard(Clipboard* c);

class Services {
 public:
  Services() = default;  // a handle without a window: every call does nothing

  // A new frame (view passes, layout, paint) as soon as possible.
  void redraw() const;
  // A new frame at time t (or at once when t has passed).
  void redrawAt(TimePoint t) const;
  // Runs fn on the UI thread, in the order of post calls, then redraws.
  void post(std::function<void()> fn) const;
  // Runs fn on the UI thread once d has passed (through the window's timer), then
  // redraws; dropped when the window is gone first.
  void postAfter(Duration d, std::function<void()> fn) const;
  // The process clipboard's plain text; the clipboard belongs to the process, so these
  // work on a handle without a window too. UI thread only.
  std::string readClipboard() const;
  void writeClipboard(std::string_view text) const;

  bool valid() const { return core_ != nullptr; }
  friend bool operator==(const Services& a, const Services& b) { return a.core_ == b.core_; }

 private:
  friend class Window;
  friend class Frame;
  explicit Services(std::shared_ptr<detail::ServicesCore> c) : core_(std::move(c)) {}
  std::shared_ptr<detail::ServicesCore> core_;
};

}  // namespace kestrava::kit
