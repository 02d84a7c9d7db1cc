#pragma once
// Opening a file with its default application and showing it in the file manager,
// through GLib's gio and the session bus (never through a shell). Any thread; each
// call blocks its caller while it starts the program or asks the file manager.
#include <string>

#include "base/error.h"

namespace kestrava::sys {

// Starts the default application of the file's type on its file URI. The error is the
// one of starting it (no handler, a program that cannot start), not of its end.
Result<void> OpenWithDefaultApp(const std::string& path);

// Asks the file manager on the session bus (org.freedesktop.FileManager1.ShowItems) to
// show the file; when none answers within 2 s, opens the parent folder with its default
// application. The error is returned for the caller to log.
Result<void> RevealInFileManager(const std::string& path);

}  // namespace kestrava::sys
