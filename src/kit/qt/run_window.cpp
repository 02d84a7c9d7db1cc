/*
 * Opens one view in the shell's main window, applying any locale first and attaching a snapshot
 * writer when a path is given.
 */
#include "kit/qt/run_window.h"

#include <memory>

#include "kit/qt/shell.h"
#include "kit/qt/snapshot.h"

namespace kestrava::kit::qt {

int RunWindow(int argc, char** argv, ViewFn view, const WindowOptions& o) {
  // Declared outside the ready callback, which returns long before the loop ends.
  std::unique_ptr<SnapshotWriter> snap;
  return Shell::Run(argc, argv, [&] {
    if (!o.locale.empty()) (void)Shell::SetLocale(o.locale);
    ShellWindowOptions wo;
    wo.title = o.title;
    wo.size = o.size;
    wo.view = std::move(view);
    ShellWindow win = ShellWindow::Create(std::move(wo));
    win.SetMain();
    win.Show();
    if (!o.snapshotPath.empty()) snap = std::make_unique<SnapshotWriter>(win, o.snapshotPath);
    Shell::OnWillQuit([&] { snap.reset(); });
  });
}

}  // namespace kestrava::kit::qt
