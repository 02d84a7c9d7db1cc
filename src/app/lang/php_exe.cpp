// The PHP interpreter of the run actions: for now the php on PATH.
#include "app/app.h"

namespace kestrava::app {

std::string App::phpExePath() {
  const std::string php = lookTool({"php"});
  return php.empty() ? "php" : php;
}

}  // namespace kestrava::app
