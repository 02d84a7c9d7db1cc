// crash-probe CASE: dies in one of the ways the crash recorder must (or must not) see.
//   throw-main    an uncaught exception on the main thread, recorder installed
//   segv-main     SIGSEGV raised on the main thread, recorder installed
//   segv-worker   SIGSEGV raised on another thread, recorder installed
//   throw-before  an uncaught exception before the recorder is installed
#include <signal.h>

#include <cstdio>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "app/shell/crash_log.h"

int main(int argc, char** argv) {
  const std::string_view c = argc > 1 ? argv[1] : "";
  if (c == "throw-before") throw std::runtime_error("before the recorder");
  kestrava::app::installCrashRecorder();
  if (c == "throw-main") throw std::runtime_error("boom on main");
  if (c == "segv-main") raise(SIGSEGV);
  if (c == "segv-worker") std::thread([] { raise(SIGSEGV); }).join();
  std::fprintf(stderr, "crash-probe: unknown case\n");
  return 2;
}
