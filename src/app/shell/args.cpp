// What a second start handed over: the watcher that takes each message from the queue, and
// what one message opens in the running workbench.
#include <sys/stat.h>

#include <condition_variable>
#include <mutex>
#include <optional>

#include "app/app.h"
#include "app/shell/paths.h"
#include "sys/path.h"

namespace kestrava::app {
namespace {

struct handedOver {
  std::string path;  // absolute and cleaned
  bool folder = false;
};
using handedOverList = std::shared_ptr<const std::vector<handedOver>>;

// Runs fn on the UI thread and waits until it ran; false when a stop came first.
bool onUiAndWait(MainWindow& w, std::function<void()> fn, std::stop_token stop) {
  struct state {
    std::mutex mu;
    std::condition_variable_any cv;
    bool done = false;
  };
  auto s = std::make_shared<state>();
  w.post([s, fn = std::move(fn)] {
    fn();
    std::lock_guard lock(s->mu);
    s->done = true;
    s->cv.notify_all();
  });
  std::unique_lock lock(s->mu);
  return s->cv.wait(lock, stop, [&] { return s->done; });
}

// An argument as the sender meant it: relative ones against its folder. Nothing for a path
// that does not exist, or a relative one from a sender whose folder is unknown.
std::optional<handedOver> examine(const std::string& arg, const std::string& wd) {
  std::string p;
  if (arg.starts_with('/')) {
    p = sys::CleanPath(arg);
  } else if (wd.starts_with('/') && !arg.empty()) {
    p = sys::JoinPath(wd, arg);
  } else {
    return std::nullopt;
  }
  struct stat st{};
  if (stat(p.c_str(), &st) != 0) return std::nullopt;
  return handedOver{p, S_ISDIR(st.st_mode)};
}

// Opens list[i] and then, posted after what it opened, the rest. A workspace switch asks
// about unsaved documents first; cancelled, it ends the message there.
void openFrom(App& a, handedOverList list, size_t i) {
  if (i == list->size()) return;
  const handedOver& t = (*list)[i];
  auto next = [&a, list, i] { a.post([&a, list, i] { openFrom(a, list, i + 1); }); };
  if (t.folder) {
    a.switchRoot(t.path, next);
    return;
  }
  auto open = [&a, path = t.path, next] {
    a.OpenFile(path);
    next();
  };
  if (!a.root.empty() && within(sys::AbsPath(a.root), t.path)) {
    open();
    return;
  }
  a.switchRoot(sys::DirName(t.path), open);
}

}  // namespace

void App::watchSecondInstance() {
  if (!handover) return;
  handoverTask = std::jthread([this, q = handover](std::stop_token stop) {
    while (auto m = q->Pop(stop)) secondInstance(m->args, m->wd, stop);
  });
}

void App::secondInstance(const std::vector<std::string>& args, const std::string& wd, std::stop_token stop) {
  const std::shared_ptr<MainWindow> w = win;
  if (!w) return;
  if (!onUiAndWait(*w, [w] { w->show(); }, stop) || !onUiAndWait(*w, [w] { w->focus(); }, stop)) return;
  auto list = std::make_shared<std::vector<handedOver>>();
  for (const std::string& a : args)
    if (auto t = examine(a, wd)) list->push_back(std::move(*t));
  if (list->empty()) return;
  w->post([this, list] { openFrom(*this, list, 0); });
}

}  // namespace kestrava::app
