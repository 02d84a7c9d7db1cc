/*
 * Puts the MainWindow interface over a shell window handle. Calls go straight to that handle, to
 * its services for posted callbacks, or to the toolkit's message box and quit functions. The
 * handle is the only state kept and nothing here checks the calling thread, so callers must follow
 * the thread contract in the header themselves.
 */
#include "app/shell/main_window.h"

namespace kestrava::app {
namespace {

class ShellBacked final : public MainWindow {
 public:
  explicit ShellBacked(kit::qt::ShellWindow w) : w_(std::move(w)) {}

  void post(std::function<void()> fn) override { w_.Services().post(std::move(fn)); }
  void postAfter(Duration d, std::function<void()> fn) override { w_.Services().postAfter(d, std::move(fn)); }
  void setTitle(const std::string& title) override { w_.SetTitle(title); }
  void setDocumentEdited(bool edited) override { w_.SetDocumentEdited(edited); }
  void setCaptionTheme(kit::qt::CaptionTheme theme) override { w_.SetCaptionTheme(theme); }
  Result<void> setIconPng(std::span<const unsigned char> png) override { return w_.SetIconPng(png); }
  void show() override { w_.Show(); }
  void focus() override { w_.Focus(); }
  void message(kit::qt::MessageBoxOptions options, std::function<void(Result<int>)> done) override {
    // Replaces whatever window the caller set, so the box belongs to this one.
    options.window = w_;
    kit::qt::MessageBoxAsync(std::move(options), std::move(done));
  }
  Result<int> ask(kit::qt::MessageBoxOptions options) override {
    options.window = w_;
    return kit::qt::MessageBox(options);
  }
  void close() override { w_.Close(); }
  void minimize() override { w_.Minimize(); }
  void toggleMaximize() override { w_.ToggleMaximize(); }
  bool maximized() const override { return w_.IsMaximized(); }
  void toggleFullScreen() override { w_.ToggleFullScreen(); }
  void startMove() override { w_.StartMove(); }
  void startResize(kit::qt::ResizeEdge edge) override { w_.StartResize(edge); }
  // Quitting concerns the whole shell, so this calls a static function instead of going through
  // w_.
  void quit() override { kit::qt::Shell::Quit(); }
  kit::qt::ShellWindow shell() const override { return w_; }

 private:
  kit::qt::ShellWindow w_;
};

}  // namespace

std::shared_ptr<MainWindow> ShellMainWindow(kit::qt::ShellWindow w) {
  return std::make_shared<ShellBacked>(std::move(w));
}

}  // namespace kestrava::app
