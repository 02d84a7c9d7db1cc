/*
 * Closures handed to the window wait in queue_, or in delayed_ with a deadline on the fake clock,
 * and run on whichever thread calls drain, runNext, advance or drainUntil. One mutex guards both
 * lists and the record, so background tasks may post while a test drains, and it is released
 * before a closure or script runs. HeadlessApp puts this window into a real App: it prepares the
 * folders and environment first, since New reads them, and takes things down in reverse once the
 * tasks are done.
 */
#include "app/testing/headless_app.h"

#include "app/lang/server_lookup.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace kestrava::app::testing {

void RecordingWindow::post(std::function<void()> fn) {
  std::lock_guard lock(mu_);
  queue_.push_back(std::move(fn));
}

void RecordingWindow::postAfter(Duration d, std::function<void()> fn) {
  std::lock_guard lock(mu_);
  // The deadline is on the fake clock, so even a zero delay waits for an advance; drain alone does
  // not look at delayed_.
  delayed_.push_back({clock.Now() + d, std::move(fn)});
}

void RecordingWindow::setTitle(const std::string& title) {
  std::lock_guard lock(mu_);
  rec_.titles.push_back(title);
}

void RecordingWindow::setDocumentEdited(bool edited) {
  std::lock_guard lock(mu_);
  rec_.edited.push_back(edited);
}

void RecordingWindow::setCaptionTheme(kit::qt::CaptionTheme theme) {
  std::lock_guard lock(mu_);
  rec_.captions.push_back(theme);
}

Result<void> RecordingWindow::setIconPng(std::span<const unsigned char> png) {
  std::lock_guard lock(mu_);
  // Counted before the check, so a refused empty icon shows in the record too.
  rec_.icons++;
  if (png.empty()) return Fail("empty icon");
  return Ok();
}

void RecordingWindow::show() {
  std::lock_guard lock(mu_);
  rec_.shows++;
}

void RecordingWindow::focus() {
  std::lock_guard lock(mu_);
  rec_.focuses++;
}

void RecordingWindow::message(kit::qt::MessageBoxOptions options, std::function<void(Result<int>)> done) {
  std::lock_guard lock(mu_);
  rec_.messages.push_back(options);
  // done is not called from inside message but when the queue runs, and the script is looked up
  // only then, so a test can still set it after the box was asked for. The record takes its copy
  // above, before options is moved away.
  queue_.push_back([this, options = std::move(options), done = std::move(done)] {
    done(script.messageBox ? script.messageBox(options) : Result<int>(options.cancelIndex));
  });
}

Result<int> RecordingWindow::ask(kit::qt::MessageBoxOptions options) {
  {
    std::lock_guard lock(mu_);
    rec_.messages.push_back(options);
  }
  // The lock has ended here, so the script may itself post or read the record; mu_ is not
  // recursive.
  return script.messageBox ? script.messageBox(options) : Result<int>(options.cancelIndex);
}

void RecordingWindow::close() {
  // note takes mu_ itself, so it must come before the lock below; the other way round the thread
  // would deadlock.
  note("close");
  std::lock_guard lock(mu_);
  rec_.closes++;
}

void RecordingWindow::quit() {
  note("quit");
  std::lock_guard lock(mu_);
  rec_.quits++;
}

bool RecordingWindow::drainUntil(const std::function<bool()>& done) {
  // Only a guard against a hang: peers under a sanitizer on a busy machine take seconds.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    if (drain() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

void RecordingWindow::note(std::string op) {
  std::lock_guard lock(mu_);
  rec_.frame.push_back(std::move(op));
}

void RecordingWindow::toggleMaximize() {
  note("toggleMaximize");
  std::lock_guard lock(mu_);
  rec_.maximized = !rec_.maximized;
}

bool RecordingWindow::maximized() const {
  std::lock_guard lock(mu_);
  return rec_.maximized;
}

void RecordingWindow::startResize(kit::qt::ResizeEdge edge) {
  // Indexed by the edge's integer value, so the names must stay in the order of the enumerators.
  static constexpr const char* kNames[] = {"Left",    "Right",    "Top",        "Bottom",
                                           "TopLeft", "TopRight", "BottomLeft", "BottomRight"};
  note(std::string("startResize ") + kNames[int(edge)]);
}

int RecordingWindow::drain() {
  int ran = 0;
  while (runNext()) ran++;
  return ran;
}

bool RecordingWindow::runNext() {
  std::function<void()> fn;
  {
    std::lock_guard lock(mu_);
    if (queue_.empty()) return false;
    // Taken off the queue before it runs, so a closure that posts or drains again neither
    // deadlocks nor runs twice.
    fn = std::move(queue_.front());
    queue_.pop_front();
  }
  fn();
  return true;
}

int RecordingWindow::advance(Duration d) {
  clock.Advance(d);
  {
    std::lock_guard lock(mu_);
    // Due closures run in the order of their deadlines, as timers fire.
    std::stable_sort(delayed_.begin(), delayed_.end(),
                     [](const Delayed& a, const Delayed& b) { return a.due < b.due; });
    auto it = delayed_.begin();
    // With deadlines 30, 10 and 50 and the clock moved from 0 to 30, the closures for 10 and 30
    // are queued in that order and 50 stays. Equal deadlines keep their posting order, as the sort
    // is stable.
    for (; it != delayed_.end() && it->due <= clock.Now(); ++it) queue_.push_back(std::move(it->fn));
    delayed_.erase(delayed_.begin(), it);
  }
  return drain();
}

WindowRecord RecordingWindow::record() const {
  std::lock_guard lock(mu_);
  return rec_;
}

HeadlessApp::HeadlessApp(std::vector<std::pair<std::string, std::string>> env, std::string settingsJson) {
  // As the program does: a write to a server or child that has gone is an error, not the end.
  std::signal(SIGPIPE, SIG_IGN);
  std::string tmpl = (std::filesystem::temp_directory_path() / "kestrava-app-XXXXXX").string();
  // mkdtemp writes the final name into tmpl itself, hence the mutable data().
  home_ = mkdtemp(tmpl.data()) ? tmpl : std::string();
  for (const char* sub : {"config", "cache", "data"}) std::filesystem::create_directories(home_ + "/" + sub);
  setenv("XDG_CONFIG_HOME", (home_ + "/config").c_str(), 1);
  setenv("XDG_CACHE_HOME", (home_ + "/cache").c_str(), 1);
  setenv("XDG_DATA_HOME", (home_ + "/data").c_str(), 1);
  unsetenv("KESTRAVA_LIGHT");
  // Applied after the defaults above, so a caller's variable wins over them.
  for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
  if (!settingsJson.empty()) {
    std::filesystem::create_directories(configDir());
    // The temporary stream closes at the end of this statement, so the settings are on disk before
    // New runs.
    std::ofstream(configDir() + "/settings.json") << settingsJson;
  }
  // No language server is found: a test that wants one provides it (setServerLookup({})
  // searches PATH again).
  setServerLookup([](std::string_view) { return std::nullopt; });
  app_ = App::New();
  win_ = std::make_shared<RecordingWindow>();
  app_->win = win_;
}

HeadlessApp::~HeadlessApp() {
  // Background tasks (the index walk among them) hold the App: it goes after them.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (App::tasksRunning() > 0 && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  app_.reset();
  setServerLookup({});
  std::error_code ec;
  // The error code overload keeps a failed removal from throwing out of the destructor.
  if (!home_.empty()) std::filesystem::remove_all(home_, ec);
}

}  // namespace kestrava::app::testing
