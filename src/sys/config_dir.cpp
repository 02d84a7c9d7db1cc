#include "sys/config_dir.h"

#include <cstdlib>
#include <string_view>

#include "sys/path.h"

namespace kestrava::sys {

namespace {

// The XDG rule shared by both folders: an absolute variable wins, else a folder under HOME.
std::string userDir(const char* variable, std::string_view underHome) {
  const char* xdg = std::getenv(variable);
  if (xdg && xdg[0] == '/') return JoinPath(xdg, "kestrava");
  const char* home = std::getenv("HOME");
  if (home && home[0] != '\0') return JoinPath(JoinPath(home, underHome), "kestrava");
  return "";
}

}  // namespace

std::string sessionDir() { return userDir("XDG_CONFIG_HOME", ".config"); }

std::string cacheDir() { return userDir("XDG_CACHE_HOME", ".cache"); }

}  // namespace kestrava::sys
