#pragma once
// The desktop's recycle bin (the freedesktop trash, through GLib's gio): the home trash
// under $XDG_DATA_HOME/Trash, or a mount's own .Trash-$UID. Any thread; blocks while it
// moves the files.
#include <expected>
#include <string>
#include <vector>

#include "base/error.h"

namespace kestrava::sys {

// Moves each path to the trash in order and stops at the first that fails. On failure the
// error is "移到回收站失败：%s" with gio's message (it names the file), and moved tells how
// many of the paths went to the trash before it.
struct trashFailure {
  Error error;
  size_t moved = 0;
};
std::expected<void, trashFailure> MoveToTrash(const std::vector<std::string>& paths);

}  // namespace kestrava::sys
