#pragma once
// A workbench object for tests, with no display: New with the configuration, cache and data
// folders in a fresh temporary folder, and a recording stand-in for the main window whose
// posted and delayed closures wait until the test runs them. Message boxes are answered by
// the dialog script (or with their cancel index). One thread: the test's.
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/app.h"
#include "base/clock.h"
#include "kit/qt/shell.h"

namespace kestrava::app::testing {

// What the stand-in window was told, newest last.
struct WindowRecord {
  std::vector<std::string> titles;
  std::vector<bool> edited;
  std::vector<kit::qt::CaptionTheme> captions;
  int icons = 0;
  std::vector<kit::qt::MessageBoxOptions> messages;  // both kinds, async and blocking
  int closes = 0, quits = 0;
  int shows = 0, focuses = 0;
  // The frame operations asked for, by name: "minimize", "startResize Left", "quit", ...
  std::vector<std::string> frame;
  bool maximized = false;  // flipped by toggleMaximize
};

class RecordingWindow final : public MainWindow {
 public:
  void post(std::function<void()> fn) override;
  void postAfter(Duration d, std::function<void()> fn) override;
  void setTitle(const std::string& title) override;
  void setDocumentEdited(bool edited) override;
  void setCaptionTheme(kit::qt::CaptionTheme theme) override;
  Result<void> setIconPng(std::span<const unsigned char> png) override;
  void show() override;
  void focus() override;
  void message(kit::qt::MessageBoxOptions options, std::function<void(Result<int>)> done) override;
  // Answers with the script on the calling thread (its cancel index without one).
  Result<int> ask(kit::qt::MessageBoxOptions options) override;
  void close() override;
  void quit() override;
  void minimize() override { note("minimize"); }
  void toggleMaximize() override;
  bool maximized() const override;
  void toggleFullScreen() override { note("toggleFullScreen"); }
  void startMove() override { note("startMove"); }
  void startResize(kit::qt::ResizeEdge edge) override;
  kit::qt::ShellWindow shell() const override { return {}; }

  // Runs the queued closures, and those they queue, until none is left; answers how many ran.
  int drain();
  // Runs the oldest queued closure alone; false when none is queued.
  bool runNext();
  // Moves the clock on, queues the delayed closures that came due, then drains.
  int advance(Duration d);
  // Drains until done answers true, waiting for background tasks' posts meanwhile; false
  // when 60 s passed first.
  bool drainUntil(const std::function<bool()>& done);

  WindowRecord record() const;
  kit::qt::DialogScript script;
  FakeClock clock;

 private:
  struct Delayed {
    TimePoint due;
    std::function<void()> fn;
  };
  void note(std::string op);
  mutable std::mutex mu_;
  std::deque<std::function<void()>> queue_;
  std::vector<Delayed> delayed_;
  WindowRecord rec_;
};

class HeadlessApp {
 public:
  // The folders are set in the environment before New, so settings and state files land
  // in the temporary folder; env adds variables (for example KESTRAVA_LIGHT) for New to
  // see, and settingsJson, when given, is the settings file New finds.
  explicit HeadlessApp(std::vector<std::pair<std::string, std::string>> env = {},
                       std::string settingsJson = {});
  ~HeadlessApp();

  App& app() { return *app_; }
  App* operator->() { return app_.get(); }
  RecordingWindow& window() { return *win_; }
  const std::string& home() const { return home_; }
  std::string configDir() const { return home_ + "/config/kestrava"; }

  int drain() { return win_->drain(); }
  int advance(Duration d) { return win_->advance(d); }
  bool drainUntil(const std::function<bool()>& done) { return win_->drainUntil(done); }
  // Drains until no background task runs and nothing is queued; false after 60 s.
  bool settle() {
    return win_->drainUntil([&] { return App::tasksRunning() == 0 && win_->drain() == 0; });
  }

 private:
  std::string home_;
  std::shared_ptr<RecordingWindow> win_;
  std::unique_ptr<App> app_;
};

}  // namespace kestrava::app::testing
