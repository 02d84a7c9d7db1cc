#pragma once
// The crash recorder: a fatal error of the main thread (an uncaught exception, or one of
// SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT raised on it) appends one block to
// "crash.log" in the configuration folder, and the process then ends as it would have
// without the recorder. Other threads' faults are not recorded. The folder is never made.
#include <string_view>

namespace kestrava::app {

// Installs the recorder for the calling thread, which must be the main thread; takes the
// file's path, the UTC offset and the stack walker's library now, so that recording needs
// nothing a signal handler may not do.
void installCrashRecorder();

// Appends "==== YYYY-MM-DD HH:MM:SS ====\npanic: VALUE\nSTACK\n\n" with the calling
// thread's stack. Async-signal-safe; nothing without a configuration folder or before
// installCrashRecorder.
void writeCrashLog(std::string_view value);

}  // namespace kestrava::app
