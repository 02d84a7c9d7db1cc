#pragma once
// The single running instance. The first start listens on a Unix socket in a folder only
// its user may enter; a later start hands its arguments and working folder over and ends.
// Both ends deal only with a process of their own user: a hand-over can make the workbench
// open any folder, whose build tooling the language servers then run.
//
// Thread contract: ClaimSingleInstance and releaseSingleInstance run on the main thread
// (the claim before any other thread exists); the rest on any thread.
#include <sys/types.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/bounded_queue.h"
#include "base/error.h"

namespace kestrava::sys {
class LocalListener;
}

namespace kestrava::app {

// One hand-over: the tag, a second start's arguments without the program name, and its
// working folder ("" when it could not be read).
struct secondMsg {
  std::string app;
  std::vector<std::string> args;
  std::string wd;
};

// The hand-overs waiting for the workbench's watcher. The listener never waits for room: a
// message that finds every slot taken is dropped.
using handoverQueue = BoundedQueue<secondMsg>;
inline constexpr size_t kHandoverSlots = 8;
inline constexpr std::string_view kSingleTag = "kestrava-single";
// The largest message a listener reads; a longer one is closed without an answer.
inline constexpr size_t kMaxSecondMsg = 64 * 1024;

// Compact JSON with the members app, args (a list, [] when empty) and wd, in that order; an
// error when a text is not UTF-8 (it could not be handed over unchanged).
Result<std::string> encodeSecondMsg(const secondMsg& m);
// One message read by the state files' rules (member names in any case, unknown members
// ignored, a null leaves its member empty); an error for anything else.
Result<secondMsg> decodeSecondMsg(std::string_view text);

// The folder of the socket "single.sock" and its lock "single.lock": key under
// $XDG_RUNTIME_DIR when that is absolute, this user's and mode 0700, else "run" in the
// configuration folder. Made with mode 0700 when missing; an error unless it is a folder of
// this user with no group or other bits.
Result<std::string> singleDir(std::string_view key);

enum class handOver {
  accepted,    // the running instance answered "ok"
  noListener,  // no socket there, or one left by a process that has gone
  failed,      // another user's listener, an error, or no "ok" before the deadline
};

// Hands args and the working folder to the listener at sock: dialling within 800 ms, then
// the message, the end of this side's stream, and up to 2 s for the two bytes "ok". The
// listener must run as peerUid.
handOver forwardTo(const std::string& sock, const std::vector<std::string>& args, uid_t peerUid = geteuid());

// Accepts hand-overs until l is closed, on the calling thread alone; blocks. A failed accept
// (no descriptor left) is tried again after a short pause. Each connection from a process of
// peerUid has 3 s to send one message of at most kMaxSecondMsg bytes and the end of its
// stream; a well-formed one with the tag is offered to q and answered "ok" (also when q
// dropped it). Anything else is closed without a reply, and so is the longest-sending one
// when more than a few are still sending.
void serveSingle(std::shared_ptr<sys::LocalListener> l, std::shared_ptr<handoverQueue> q, uid_t peerUid = geteuid());

// True when this process goes on as the workbench, false when the running instance took
// args and this process is to end. The first start listens (serveSingle on its own thread,
// offering to q) until releaseSingleInstance. With KESTRAVA_AUTOMATION set to anything, and
// whenever the socket cannot be used, the process runs alone (true) without listening.
bool ClaimSingleInstance(std::string_view key, const std::vector<std::string>& args, std::shared_ptr<handoverQueue> q);

// Stops listening and removes the socket file when it is still the one this process bound.
void releaseSingleInstance();

}  // namespace kestrava::app
