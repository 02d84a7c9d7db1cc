// What the command line of the first start names: a folder (and a file in it), or a file.
#include <sys/stat.h>

#include "app/app.h"
#include "sys/path.h"

namespace kestrava::app {

void App::openFromArgs(const std::vector<std::string>& args) {
  if (args.empty()) {
    openLastWorkspace();
    return;
  }
  const std::string& first = args[0];
  struct stat st{};
  if (stat(first.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) {
    // A path that cannot be examined opens as the workspace too.
    setRoot(first);
    if (args.size() > 1) OpenFile(args[1]);
    return;
  }
  setRoot(sys::DirName(sys::AbsPath(first)));
  OpenFile(first);
}

}  // namespace kestrava::app
