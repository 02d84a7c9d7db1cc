#include "sys/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <ctime>
#include <system_error>

#include "base/format.h"
#include "sys/path.h"

namespace kestrava::sys {

namespace {

Error pathError(std::string_view op, std::string_view path, int err) {
  return Errorf("%s %s: %s", op, path, std::generic_category().message(err));
}

// Closes a descriptor on every way out.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) close(fd);
  }
};

// Follows symbolic links to the file that is finally meant, which need not exist yet.
Result<std::string> resolveLinks(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) {
      if (errno == ENOENT) return path;
      return Fail(pathError("lstat", path, errno));
    }
    if (!S_ISLNK(st.st_mode)) return path;
    std::string target(size_t(st.st_size > 0 ? st.st_size : 256), '\0');
    ssize_t n = readlink(path.c_str(), target.data(), target.size());
    if (n < 0) return Fail(pathError("readlink", path, errno));
    target.resize(size_t(n));
    path = !target.empty() && target[0] == '/' ? target : JoinPath(DirName(path), target);
  }
  return Fail(pathError("open", path, ELOOP));
}

Result<void> writeAll(int fd, std::string_view data, const std::string& name) {
  while (!data.empty()) {
    ssize_t n = write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(pathError("write", name, errno));
    }
    if (n == 0) return Fail(pathError("write", name, ENOSPC));
    data.remove_prefix(size_t(n));
  }
  return Ok();
}

// Temporary files carry this mark before mkostemp's six characters, so a later save can
// tell its own leftovers (from a writer killed midway) from anybody else's files.
constexpr std::string_view TmpMark = ".kestrava-tmp-";
constexpr int TmpRandom = 6;
constexpr time_t LeftoverAge = 60;  // seconds; a younger one may be a save in progress

}  // namespace

bool IsWriterTempName(std::string_view name) {
  if (name.size() < 1 + TmpMark.size() + TmpRandom || name[0] != '.') return false;
  std::string_view tail = name.substr(name.size() - TmpRandom);
  return name.substr(name.size() - TmpRandom - TmpMark.size(), TmpMark.size()) == TmpMark &&
         std::all_of(tail.begin(), tail.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

namespace {

// Removes this writer's temporary files in dir that a killed save left behind: regular files
// of this user, untouched for a minute. Anything that goes wrong is left as it is.
void removeLeftovers(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  time_t now = time(nullptr);
  while (const dirent* e = readdir(d)) {
    if (!IsWriterTempName(e->d_name)) continue;
    struct stat st;
    if (fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISREG(st.st_mode) && st.st_uid == geteuid() && now - st.st_mtime > LeftoverAge)
      unlinkat(dirfd(d), e->d_name, 0);
  }
  closedir(d);
}

}  // namespace

namespace {

constexpr size_t kPopulateFrom = size_t(1) << 20;  // below it the allocator reuses touched memory

// Maps a fresh buffer's pages in one call, where a read would fault them in one by one.
void populate(char* p, size_t n) {
  const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
  const uintptr_t from = (uintptr_t(p) + page - 1) & ~(page - 1), to = (uintptr_t(p) + n) & ~(page - 1);
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);  // a hint only
}

}  // namespace

Result<std::string> ReadFile(const std::string& path) {
  Fd f{open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (f.fd < 0) return Fail(pathError("open", path, errno));
  // Read straight into the result, sized by the file and not zero-filled first; a file that
  // grows meanwhile still fits.
  struct stat st;
  size_t size = fstat(f.fd, &st) == 0 && st.st_size > 0 ? size_t(st.st_size) + 1 : 4096;
  std::string out;
  int err = 0;
  size_t len = 0;
  for (;;) {
    out.resize_and_overwrite(size, [&](char* p, size_t n) {
      if (len == 0 && n >= kPopulateFrom) populate(p, n);
      while (len < n) {
        ssize_t got = read(f.fd, p + len, n - len);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
          err = got < 0 ? errno : 0;
          break;
        }
        len += size_t(got);
      }
      return len;
    });
    if (err != 0) return Fail(pathError("read", path, err));
    if (len < size) break;
    size *= 2;
  }
  return out;
}

Result<void> MakeDirs(const std::string& path, mode_t mode) {
  struct stat st;
  if (stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return Ok();
    return Fail(pathError("mkdir", path, ENOTDIR));
  }
  std::string parent = DirName(path);
  if (parent != path && parent != "." && parent != "/") {
    if (auto r = MakeDirs(parent, mode); !r) return r;
  }
  if (mkdir(path.c_str(), mode) != 0) {
    int err = errno;
    // Someone else may have made it meanwhile.
    if (err == EEXIST && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return Ok();
    return Fail(pathError("mkdir", path, err));
  }
  return SyncFolder(parent);
}

Result<void> SyncFolder(const std::string& path) {
  Fd d{open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (d.fd < 0) return Fail(pathError("open", path, errno));
  if (fsync(d.fd) != 0) return Fail(pathError("sync", path, errno));
  return Ok();
}

Result<void> WriteFileAtomic(const std::string& path, std::string_view data, WriteOptions opts) {
  return WriteFileAtomic(
      path, [&](int fd) { return writeAll(fd, data, path); }, opts);
}

Result<void> WriteFileAtomic(const std::string& path, FnRef<Result<void>(int fd)> fill, WriteOptions opts) {
  auto real = resolveLinks(path);
  if (!real) return Fail(real.error());
  const std::string& target = *real;

  mode_t mode = opts.newMode;
  struct stat st;
  bool exists = stat(target.c_str(), &st) == 0;
  if (!opts.forceMode && exists) mode = st.st_mode & 07777;
  // The rename would replace a file the user may not write; writing in place would fail.
  if (exists && access(target.c_str(), W_OK) != 0) return Fail(pathError("open", target, errno));

  std::string dir = DirName(target);
  removeLeftovers(dir);
  std::string tmp = JoinPath(dir, "." + BaseName(target) + std::string(TmpMark) + std::string(TmpRandom, 'X'));
  // mkostemp makes the file 0600, so a secret is never readable by others on its way.
  Fd f{mkostemp(tmp.data(), O_CLOEXEC)};
  if (f.fd < 0) return Fail(pathError("create", tmp, errno));

  auto fail = [&](Error e) -> Result<void> {
    unlink(tmp.c_str());
    return Fail(std::move(e));
  };
  if (auto r = fill(f.fd); !r) return fail(r.error());
  if (fchmod(f.fd, mode) != 0) return fail(pathError("chmod", tmp, errno));
  if (fsync(f.fd) != 0) return fail(pathError("sync", target, errno));
  int fd = f.fd;
  f.fd = -1;
  if (close(fd) != 0) return fail(pathError("close", target, errno));
  // Without syncFolder a crash may lose the rename, but then the old file is there whole,
  // which is all a settings file needs.
  if (rename(tmp.c_str(), target.c_str()) != 0) return fail(pathError("rename", target, errno));
  if (opts.syncFolder) return SyncFolder(dir);
  return Ok();
}

}  // namespace kestrava::sys
