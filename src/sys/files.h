#pragma once
// Whole-file reading and writing for the program's state files.
#include <sys/types.h>

#include <string>
#include <string_view>

#include "base/error.h"
#include "base/fn_ref.h"

namespace kestrava::sys {

// The whole content of a file.
Result<std::string> ReadFile(const std::string& path);

// Creates a folder and its missing parents with the given mode; an existing folder is fine.
// The parent of every folder it creates is synced, so a crash cannot lose a new folder
// whose files were synced.
Result<void> MakeDirs(const std::string& path, mode_t mode = 0755);

// Makes the entries of a folder (new names, renames) durable.
Result<void> SyncFolder(const std::string& path);

struct WriteOptions {
  mode_t newMode = 0644;    // the mode of a file that does not exist yet
  bool forceMode = false;   // give newMode to an existing file too (secrets)
  bool syncFolder = false;  // sync the folder after the rename, so the new file survives a crash
};

// Replaces the file's content so that readers, and a crash, see either the old bytes or the
// new ones, never a part: the bytes go to a temporary file in the target's real folder, are
// synced, and the temporary file is renamed over the target. A symbolic link stays a link
// (its final target is replaced), an existing file keeps its permission bits and one the
// process may not write is refused. On failure the old file is untouched and no temporary
// file is left, except when only the folder sync (syncFolder) failed: the new file is then in
// place, but a crash may still bring the old one back. The temporary files of writers killed
// midway (the writer's own names only, untouched for a minute) are removed at the next write
// into their folder.
Result<void> WriteFileAtomic(const std::string& path, std::string_view data, WriteOptions opts = {});
// The same, with the bytes written by fill to the temporary file's descriptor (a
// document written leaf by leaf); an error of fill fails the write the same way.
Result<void> WriteFileAtomic(const std::string& path, FnRef<Result<void>(int fd)> fill,
                             WriteOptions opts = {});

// Whether a file name is one of WriteFileAtomic's temporary files: "." + the target's name +
// ".kestrava-tmp-" + six letters or digits. The one rule every cleaner of leftovers goes by.
bool IsWriterTempName(std::string_view name);

}  // namespace kestrava::sys
