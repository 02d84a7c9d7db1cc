// The workbench; the usage text below says what it takes.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include "app/app.h"
#include "app/shell/crash_log.h"
#include "app/shell/log_file.h"
#include "base/log.h"
#include "kit/qt/images.h"
#include "kit/qt/shell.h"
#include "look/startup_tables.h"

using namespace kestrava;

namespace {

constexpr const char* kUsage =
    "usage: kestrava [--snapshot PATH] [--exit-after-first-frame] [FOLDER [FILE] | FILE]\n"
    "  with no FOLDER or FILE, the last workspace is opened again\n"
    "  --snapshot PATH            write the main window to PATH whenever its painting settles (tests)\n"
    "  --exit-after-first-frame   end right after the first frame is painted (start-up benchmarks)\n";

// Ends the process once the first window paint has been handled, flush to the screen
// included, without the will-quit step: what is measured is the way to that frame only.
class firstFrameExit final : public QObject {
 public:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Paint && o->isWidgetType() && static_cast<QWidget*>(o)->isWindow()) {
      QTimer::singleShot(0, [] {
        std::fflush(nullptr);
        std::_Exit(0);
      });
    }
    return false;
  }
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args;
  std::string snapshot;
  bool exitAfterFirstFrame = false;
  for (int i = 1; i < argc; i++) {
    const std::string a = argv[i];
    if (a == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (a == "--snapshot" && i + 1 < argc)
      snapshot = argv[++i];
    else if (a == "--exit-after-first-frame")
      exitAfterFirstFrame = true;
    else
      args.push_back(a);
  }
  // A write to a child that has gone is an EPIPE error, never the end of the workbench.
  std::signal(SIGPIPE, SIG_IGN);
  // The start-up tables decode the icons and logos, so the decoder comes first.
  kit::qt::InstallQtImageDecoder();
  look::MakeStartupTables();
  app::SetupLog();
  app::installCrashRecorder();

  if (!app::ClaimSingleInstance("kestrava", args)) return 0;

  std::unique_ptr<app::App> a = app::App::New();
  firstFrameExit exitFilter;
  const int status = kit::qt::Shell::Run(argc, argv, [&] {
    if (exitAfterFirstFrame) QCoreApplication::instance()->installEventFilter(&exitFilter);
    a->Start(args, snapshot);
  });
  if (status != 0) {
    Logf("应用循环失败，退出码 %d", status);
    return 1;
  }
  return 0;
}
