#pragma once
// The per-user configuration folder of the program.
#include <string>

namespace kestrava::sys {

// "$XDG_CONFIG_HOME/kestrava", else "$HOME/.config/kestrava", else empty, which disables
// every file kept there. A relative XDG_CONFIG_HOME is ignored, as the XDG rules ask.
// Nothing is created. Any thread.
std::string sessionDir();

}  // namespace kestrava::sys
