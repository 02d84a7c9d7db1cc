/*
 * Resolves, reads and rewrites a single file for a replacement. Reading settles the real path
 * first, then opens it, checks type and size on the descriptor, and decodes the bytes; each
 * refusal comes back as a status. Writing takes that real path and encoding back, and checks the
 * folder again before it replaces the content.
 */
#include "files/replace_file.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "base/format.h"
#include "files/index.h"
#include "sys/files.h"
#include "sys/path.h"

namespace kestrava::files {

namespace {

std::string errnoText(std::string_view op, std::string_view path, int err) {
  return Sprintf("%s %s: %s", op, path, std::generic_category().message(err));
}

// The status stays at its default, Unreadable.
replaceFile failed(std::string error) {
  replaceFile f;
  f.error = std::move(error);
  return f;
}

// Reads a descriptor to its end.
bool readAll(int fd, std::string& out, size_t sizeHint) {
  out.resize(sizeHint + 1);  // one more, so that a file that grew is still read to its end
  size_t len = 0;
  for (;;) {
    // Growing a full buffer keeps read from being asked for zero bytes, whose 0 result would pass
    // for end of file. A hint of 10 gives 11 bytes; an 11-byte file fills them and the buffer
    // becomes 22.
    if (len == out.size()) out.resize(out.size() * 2);
    ssize_t n = read(fd, out.data() + len, out.size() - len);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) break;
    len += size_t(n);
  }
  out.resize(len);
  return true;
}

}  // namespace

std::string realOrSelf(const std::string& path) {
  char buf[PATH_MAX];
  return realpath(path.c_str(), buf) ? std::string(buf) : path;
}

bool inside(std::string_view root, std::string_view path) {
  if (path == root) return true;
  // The general test below would look for a slash at index 1 and refuse "/etc".
  if (root == "/") return path.starts_with('/');
  // The slash check keeps "/work2" out of "/work".
  return path.size() > root.size() && path.starts_with(root) && path[root.size()] == '/';
}

replaceFile readReplaceFile(const std::string& root, const std::string& realRoot, const std::string& rel,
                            int64_t sizeLimit) {
  const std::string abs = joinRoot(root, rel);
  struct stat st;
  // lstat describes the link itself; stat would follow it and the link branch would never run.
  if (lstat(abs.c_str(), &st) != 0) return failed(errnoText("lstat", abs, errno));
  replaceFile f;
  if (S_ISLNK(st.st_mode)) {
    char buf[PATH_MAX];
    if (!realpath(abs.c_str(), buf)) return failed(errnoText("open", abs, errno));
    f.real = buf;
    if (!inside(realRoot, f.real)) {
      f.status = fileStatus::Outside;
      return f;
    }
  } else {
    // The walk reaches files through real folders only.
    f.real = joinRoot(realRoot, rel);
  }
  // Non-blocking, so that a FIFO put in a file's place cannot stall the reader; no link
  // is followed any more.
  int fd = open(f.real.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return failed(errnoText("open", abs, errno));
  // Closes the descriptor on every return below; error texts are built from errno before this
  // destructor runs.
  struct closer {
    int fd;
    ~closer() { close(fd); }
  } guard{fd};
  // Asks the descriptor, not the path, so the checks hold for the very file that is read.
  if (fstat(fd, &st) != 0) return failed(errnoText("stat", abs, errno));
  // Opening a folder read-only succeeds, so it has to be turned away here.
  if (S_ISDIR(st.st_mode)) return failed(errnoText("read", abs, EISDIR));
  if (!S_ISREG(st.st_mode)) return failed(Sprintf("%s 不是普通文件", abs));
  if (sizeLimit >= 0 && st.st_size > sizeLimit) {
    f.status = fileStatus::TooLarge;
    return f;
  }
  std::string bytes;
  if (!readAll(fd, bytes, size_t(st.st_size))) return failed(errnoText("read", abs, errno));
  if (sizeLimit >= 0 && int64_t(bytes.size()) > sizeLimit) {  // it grew meanwhile
    f.status = fileStatus::TooLarge;
    return f;
  }
  f.text = decodeFile(std::move(bytes));
  f.status = f.text.ok ? fileStatus::Ok : fileStatus::NotText;
  return f;
}

Result<void> writeReplaceFile(const std::string& real, std::string_view text, fileEncoding enc) {
  const std::string dir = sys::DirName(real);
  if (realOrSelf(dir) != dir) return Fail(Sprintf("write %s: a folder on its path has become a link", real));
  // Encoding comes before the write, so text that enc cannot hold leaves the file untouched.
  auto bytes = encodeFile(text, enc);
  if (!bytes) return Fail(bytes.error());
  return sys::WriteFileAtomic(real, *bytes);
}

}  // namespace kestrava::files
