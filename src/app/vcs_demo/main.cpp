// vcs-demo WORKSPACE FILE (--diff | --local | --git) [--out TEXT] [--snapshot PATH]: the
// workbench's git diff view, local history or git history of FILE in a window of its own,
// for the X tests. The window shows the history view while it is open, else the diff view
// while it is open, else FILE's editor.
//   --out TEXT       the active document's text is written to TEXT after every frame in
//                    which it changed
//   --snapshot PATH  write the window to PATH whenever its painting settles
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "app/app.h"
#include "kit/frame.h"
#include "kit/qt/images.h"
#include "kit/qt/run_window.h"
#include "look/startup_tables.h"
#include "sys/files.h"
#include "sys/path.h"

using namespace kestrava;

namespace {

int usage() {
  std::fprintf(stderr, "usage: vcs-demo WORKSPACE FILE (--diff | --local | --git) [--out TEXT] [--snapshot PATH]\n");
  return 2;
}

struct args {
  std::string workspace, file, mode, out, snapshot;
};

bool parse(int argc, char** argv, args& a) {
  for (int i = 1; i < argc; i++) {
    const std::string s = argv[i];
    const bool more = i + 1 < argc;
    if (s == "--diff" || s == "--local" || s == "--git") {
      if (!a.mode.empty()) return false;
      a.mode = s;
    } else if (s == "--out" && more) {
      a.out = argv[++i];
    } else if (s == "--snapshot" && more) {
      a.snapshot = argv[++i];
    } else if (!s.empty() && s[0] == '-') {
      return false;
    } else if (a.workspace.empty()) {
      a.workspace = s;
    } else if (a.file.empty()) {
      a.file = s;
    } else {
      return false;
    }
  }
  return !a.file.empty() && !a.mode.empty();
}

// The workbench's window as the demo's window services provide it: posts and delayed posts
// reach the UI thread, message boxes go to standard error, the rest does nothing.
class demoWindow final : public app::MainWindow {
 public:
  kit::Services services;

  void post(std::function<void()> fn) override { services.post(std::move(fn)); }
  void postAfter(Duration d, std::function<void()> fn) override {
    app::App::Go([s = services, d, fn = std::move(fn)]() mutable {
      std::this_thread::sleep_for(d);
      s.post(std::move(fn));
    });
  }
  void setTitle(const std::string&) override {}
  void setDocumentEdited(bool) override {}
  void setCaptionTheme(kit::qt::CaptionTheme) override {}
  Result<void> setIconPng(std::span<const unsigned char>) override { return Ok(); }
  void show() override {}
  void focus() override {}
  void message(kit::qt::MessageBoxOptions o, std::function<void(Result<int>)> done) override {
    std::fprintf(stderr, "vcs-demo: %s: %s\n", o.title.c_str(), o.message.c_str());
    done(0);
  }
  Result<int> ask(kit::qt::MessageBoxOptions o) override {
    std::fprintf(stderr, "vcs-demo: %s: %s\n", o.title.c_str(), o.message.c_str());
    return 0;
  }
  void close() override {}
  void quit() override {}
  void minimize() override {}
  void toggleMaximize() override {}
  bool maximized() const override { return false; }
  void toggleFullScreen() override {}
  void startMove() override {}
  void startResize(kit::qt::ResizeEdge) override {}
  kit::qt::ShellWindow shell() const override { return {}; }
};

// Opens the workspace and the file, then the view the mode names.
void open(app::App& a, const args& o) {
  a.setRoot(sys::AbsPath(o.workspace));
  const std::string file = sys::AbsPath(o.file);
  if (auto d = a.loadDoc(file); !d) std::fprintf(stderr, "vcs-demo: %s: %s\n", file.c_str(), d.error().Text().c_str());
  if (o.mode == "--diff")
    a.OpenDiff("");
  else if (o.mode == "--local")
    a.OpenHistoryView(file, false, true);
  else
    a.OpenGitLog(file, false);
}

}  // namespace

int main(int argc, char** argv) {
  args o;
  if (!parse(argc, argv, o)) return usage();
  kit::qt::InstallQtImageDecoder();
  look::MakeStartupTables();
  std::unique_ptr<app::App> a = app::App::New();
  auto win = std::make_shared<demoWindow>();
  a->win = win;
  bool opened = false;
  uint64_t written = 0;
  auto view = [&](kit::Frame& f) {
    f.setTheme(a->th);
    if (!opened) {
      win->services = f.services();
      opened = true;
      open(*a, o);
      if (app::Doc* d = a->doc(); d && d->buf) written = d->buf->Version();
    }
    f.key("area")
        .column([&] { a->editorArea(f, true); })
        .fillWidth()
        .fillHeight()
        .background(a->th.background)
        .textColor(a->th.text);
    app::Doc* d = a->doc();
    if (o.out.empty() || !d || !d->buf || d->buf->Version() == written) return;
    written = d->buf->Version();
    if (Result<void> r = sys::WriteFileAtomic(o.out, d->buf->String()); !r)
      std::fprintf(stderr, "vcs-demo: %s: %s\n", o.out.c_str(), r.error().Text().c_str());
  };
  const int status = kit::qt::RunWindow(argc, argv, view,
                                        {.title = "vcs-demo — " + sys::BaseName(o.file),
                                         .size = {1200, 760},
                                         .snapshotPath = o.snapshot});
  static app::App* const workbench = a.release();  // detached tasks may still refer to it
  (void)workbench;
  return status;
}
