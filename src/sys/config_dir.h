#pragma once
// The per-user configuration and cache folders of the program.
#include <string>

namespace kestrava::sys {

// "$XDG_CONFIG_HOME/kestrava", else "$HOME/.config/kestrava", else empty, which disables
// every file kept there. A relative XDG_CONFIG_HOME is ignored, as the XDG rules ask.
// Nothing is created. Any thread.
std::string sessionDir();

// "$XDG_CACHE_HOME/kestrava", else "$HOME/.cache/kestrava", else empty (no log file, no
// caches). A relative XDG_CACHE_HOME is ignored. Nothing is created. Any thread.
std::string cacheDir();

}  // namespace kestrava::sys
