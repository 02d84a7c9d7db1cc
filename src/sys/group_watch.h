#pragma once
// The process groups of the children this program started, ended when the program dies,
// however it dies (SIGKILL included): a small watchdog process, forked at the first child,
// holds one end of a socket only this program holds the other end of. When that end closes,
// the program is gone, and the watchdog sends each group still listed SIGHUP, as a closed
// terminal does, then SIGKILL a second later, and ends. A group is listed from its leader's
// start until just before its leader is reaped, so no number that another process may take
// over is ever signalled.
//
// Thread contract: any thread. Process and Pty call these; nothing else needs to.
#include <sys/types.h>

namespace kestrava::sys {

// A child that leads a group of its own.
void WatchGroup(pid_t pgid);
// Before the group's leader is reaped.
void UnwatchGroup(pid_t pgid);

}  // namespace kestrava::sys
