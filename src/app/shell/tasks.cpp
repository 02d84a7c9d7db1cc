// Background tasks and the ways back to the UI thread, and the small operations every
// feature calls: alerts, redraws, the delayed editor focus, the active document.
#include <atomic>
#include <chrono>
#include <thread>

#include "app/app.h"
#include "base/utf8.h"

namespace kestrava::app {

namespace {
std::atomic<int> goTasks{0};
}

void App::Go(std::function<void()> fn) {
  goTasks++;
  std::thread([fn = std::move(fn)] {
    fn();
    goTasks--;
  }).detach();
}

int App::tasksRunning() { return goTasks.load(); }

void App::post(std::function<void()> fn) {
  if (win) win->post(std::move(fn));
}

void App::after(Duration d, std::function<void()> fn) {
  if (win) win->postAfter(d, std::move(fn));
}

void App::alert(std::string title, std::string message) {
  if (!win) return;
  kit::qt::MessageBoxOptions o;
  o.kind = kit::qt::MessageKind::Error;
  o.title = std::move(title);
  o.message = std::move(message);
  win->message(std::move(o), [](Result<int>) {});
}

void App::refresh() {
  post([] {});
}

void App::focusEditorSoon() {
  after(std::chrono::milliseconds(120), [this] { wantFocus = true; });
}

Doc* App::doc() {
  for (const auto& d : docs)
    if (d->path == active) return d.get();
  return nullptr;
}

std::string trimTo(std::string_view s, size_t n) {
  size_t i = 0, count = 0;
  while (i < s.size() && count < n) {
    i += utf8::DecodeRune(s, i).size;
    count++;
  }
  if (i >= s.size()) return std::string(s);
  return std::string(s.substr(0, i)) + "…";
}

}  // namespace kestrava::app
