// panel-demo [--snapshot PATH] [--page N] [FOLDER [FILE]] [--start PROGRAM ARGS...]: the
// workbench's main view with the bottom panel open on page N (0 when not given) and, with
// --start, the command started in the output panel at once; for the X tests of the panel,
// until the workbench's own menus start commands.
#include <csignal>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/shell/log_file.h"
#include "base/log.h"
#include "kit/qt/images.h"
#include "kit/qt/shell.h"
#include "look/startup_tables.h"

using namespace kestrava;

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  app::SetupLog();
  std::vector<std::string> args, start;
  std::string snapshot;
  int64_t page = 0;
  for (int i = 1; i < argc; i++) {
    const std::string a = argv[i];
    if (a == "--snapshot" && i + 1 < argc) {
      snapshot = argv[++i];
    } else if (a == "--page" && i + 1 < argc) {
      page = std::stoll(argv[++i]);
    } else if (a == "--start") {
      start.assign(argv + i + 1, argv + argc);
      break;
    } else {
      args.push_back(a);
    }
  }
  kit::qt::InstallQtImageDecoder();
  look::MakeStartupTables();
  std::unique_ptr<app::App> a = app::App::New();
  const int status = kit::qt::Shell::Run(argc, argv, [&] {
    a->Start(args, snapshot);
    // After the workspace the arguments name has been opened.
    a->post([&] {
      a->panel = true;
      a->panelTab = page;
      if (start.empty()) return;
      std::string label = start[0];
      for (size_t i = 1; i < start.size(); i++) label += " " + start[i];
      a->startTask(label, start[0], std::vector<std::string>(start.begin() + 1, start.end()));
    });
  });
  static app::App* const workbench = a.release();  // detached tasks may still refer to it
  (void)workbench;
  return status == 0 ? 0 : 1;
}
