#pragma once
// Runs a view function in a window of its own until the window closes, for programs that
// include no Qt header. Answers the program's exit status.
#include <string>

#include "kit/geometry.h"
#include "kit/window.h"

namespace kestrava::kit::qt {

struct WindowOptions {
  std::string title;
  Size size{1000, 700};
  // When set, the window is written to this PNG each time it has painted and then stayed
  // unchanged for a moment (tests drive the program from outside and read the picture).
  std::string snapshotPath;
  // The UI language ("en" or "zh-Hans", Shell::SetLocale); empty: the shell's default.
  std::string locale;
};

int RunWindow(int argc, char** argv, ViewFn view, const WindowOptions& options);

}  // namespace kestrava::kit::qt
