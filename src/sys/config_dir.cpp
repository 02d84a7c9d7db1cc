#include "sys/config_dir.h"

#include <cstdlib>
#include <string_view>

#include "sys/path.h"

namespace kestrava::sys {

std::string sessionDir() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && xdg[0] == '/') return JoinPath(xdg, "kestrava");
  const char* home = std::getenv("HOME");
  if (home && home[0] != '\0') return JoinPath(JoinPath(home, ".config"), "kestrava");
  return "";
}

}  // namespace kestrava::sys
