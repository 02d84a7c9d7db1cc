#pragma once
// Making and renaming directory entries without ever replacing one that is already there:
// what a user names in the project tree must not overwrite another file, not even one that
// appeared after the workbench last looked.
#include <sys/types.h>

#include <string>
#include <string_view>

#include "base/error.h"

namespace kestrava::sys {

// A new regular file holding exactly data with exactly mode. Anything at path, a dangling
// link included, fails it with "file exists"; a failure leaves no file behind, and no reader
// ever sees the file partly written (it is written under a temporary name, then linked).
Result<void> CreateNewFile(const std::string& path, std::string_view data, mode_t mode = 0644);

// Renames from to to, refused with "file exists" when something is at to. A file system
// without the kernel's no-replace rename gets a link and an unlink for a file, and a check
// immediately before a plain rename for anything else.
Result<void> RenameNoReplace(const std::string& from, const std::string& to);

// Whether a and b name one directory entry's file (same device and inode, links not
// followed); false when either is missing.
bool SameFile(const std::string& a, const std::string& b);

}  // namespace kestrava::sys
