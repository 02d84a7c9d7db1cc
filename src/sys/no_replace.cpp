/*
 * Puts files and folders under new names while leaving the decision whether a name is free to the
 * kernel, in the same step that takes it. New content is completed under a temporary name and then
 * linked into place; renames use RENAME_NOREPLACE. Where a file system lacks one of these calls,
 * the other or a separate check stands in.
 */
#include "sys/no_replace.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/format.h"
#include "sys/fd.h"
#include "sys/path.h"

namespace kestrava::sys {
namespace {

Error renameError(const std::string& from, const std::string& to, int err) {
  return SysError(Sprintf("rename %s %s", from, to), err);
}

// lstat makes a dangling link count as present.
bool exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// For file systems that refuse RENAME_NOREPLACE.
Result<void> renameChecked(const std::string& from, const std::string& to) {
  struct stat st;
  if (lstat(from.c_str(), &st) != 0) return Fail(renameError(from, to, errno));
  // Directories can't be hard-linked, so they go straight to the check and rename below.
  if (!S_ISDIR(st.st_mode)) {
    // link fails when to exists, so the check and the move are one step.
    if (link(from.c_str(), to.c_str()) == 0) {
      if (unlink(from.c_str()) == 0) return Ok();
      const int err = errno;
      // The old name couldn't be removed, so the new one is taken back and the entry keeps its
      // single original name.
      unlink(to.c_str());
      return Fail(renameError(from, to, err));
    }
    // These codes mean that no link can be made here; others, EEXIST among them, are final.
    if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP && errno != EMLINK)
      return Fail(renameError(from, to, errno));
  }
  if (exists(to)) return Fail(renameError(from, to, EEXIST));
  if (rename(from.c_str(), to.c_str()) != 0) return Fail(renameError(from, to, errno));
  return Ok();
}

}  // namespace

Result<void> CreateNewFile(const std::string& path, std::string_view data, mode_t mode) {
  // For "src/f.go" this gives "src/.f.go.kestrava-new-XXXXXX". It must be the same folder, as
  // neither link nor rename crosses file systems.
  std::string tmp = JoinPath(DirName(path), "." + BaseName(path) + ".kestrava-new-XXXXXX");
  Fd f(mkostemp(tmp.data(), O_CLOEXEC));
  if (!f) return Fail(SysError("create " + path, errno));
  auto fail = [&](Error e) -> Result<void> {
    unlink(tmp.c_str());
    return Fail(std::move(e));
  };
  // mkostemp creates the file as 0600; fchmod sets the wanted mode without the umask having a say.
  if (fchmod(f.Get(), mode) != 0) return fail(SysError("chmod " + tmp, errno));
  if (auto w = WriteAll(f.Get(), data); !w) return fail(Errorf("write %s: %v", tmp, w.error()));
  if (close(f.Release()) != 0) return fail(SysError("close " + tmp, errno));
  if (link(tmp.c_str(), path.c_str()) != 0) {
    const int err = errno;
    // Without hard links the no-replace rename puts the finished file in place instead.
    if (err == EPERM || err == ENOTSUP || err == EOPNOTSUPP) {
      if (exists(path)) return fail(SysError("create " + path, EEXIST));
      if (renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) return Ok();
    }
    return fail(SysError("create " + path, err));
  }
  unlink(tmp.c_str());
  return Ok();
}

Result<void> RenameNoReplace(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return Ok();
  // EINVAL can mean that the flag isn't supported. If from is missing, the lstat in exists leaves
  // ENOENT in errno, and that is what the last line reports.
  if (errno == EINVAL && exists(from)) return renameChecked(from, to);
  return Fail(renameError(from, to, errno));
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return lstat(a.c_str(), &sa) == 0 && lstat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace kestrava::sys
