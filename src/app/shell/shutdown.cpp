// The will-quit step: what the workbench keeps and stops before the loop returns.
#include "app/app.h"

namespace kestrava::app {

void App::Close() {
  releaseSingleInstance();
  saveSession();
  snapshotDirtyOnExit();
  closeTermViews();
  StopDebug();
  StopTask();
  preheatTask.request_stop();  // a pre-translation run ends without its summary
  // Edit requests still waiting for this thread would never be applied now.
  editsStop.request_stop();
  // Every server's shutdown at once under one bound, not one after another.
  closeAllLSP();
  snapshots_.reset();
}

}  // namespace kestrava::app
