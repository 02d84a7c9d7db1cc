// kestrava [--snapshot PATH] [FOLDER [FILE] | FILE]: the workbench.
//   --snapshot PATH  write the main window to PATH whenever its painting settles (tests)
// A start while another runs hands its arguments over to it and ends; with KESTRAVA_AUTOMATION
// set to anything, every start runs on its own (tests).
#include <csignal>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/shell/crash_log.h"
#include "app/shell/instance.h"
#include "app/shell/log_file.h"
#include "base/log.h"
#include "kit/qt/images.h"
#include "kit/qt/shell.h"
#include "look/startup_tables.h"

using namespace kestrava;

int main(int argc, char** argv) {
  // A write to a child that has gone is an EPIPE error, never the end of the workbench.
  std::signal(SIGPIPE, SIG_IGN);
  // Made before the claim: a hand-over that comes before the window exists waits in it.
  auto handover = std::make_shared<app::handoverQueue>(app::kHandoverSlots);
  app::SetupLog();
  app::installCrashRecorder();

  std::vector<std::string> args;
  std::string snapshot;
  for (int i = 1; i < argc; i++) {
    const std::string a = argv[i];
    if (a == "--snapshot" && i + 1 < argc)
      snapshot = argv[++i];
    else
      args.push_back(a);
  }
  if (!app::ClaimSingleInstance("kestrava", args, handover)) return 0;

  // Only the running instance needs the pictures and themes. The start-up tables decode the
  // icons and logos, so the decoder comes first.
  kit::qt::InstallQtImageDecoder();
  look::MakeStartupTables();
  std::unique_ptr<app::App> a = app::App::New();
  a->handover = std::move(handover);
  const int status = kit::qt::Shell::Run(argc, argv, [&] { a->Start(args, snapshot); });
  // The workbench lives for the process: detached tasks (an index walk, a closing server)
  // may still refer to it while the process ends, so it is never destroyed.
  static app::App* const workbench = a.release();
  (void)workbench;
  if (status != 0) {
    Logf("应用循环失败，退出码 %d", status);
    return 1;
  }
  return 0;
}
