/*
 * Turns a path into a docFile. The path is checked and opened, the first bytes decide the kind,
 * and a viewer kind keeps its raw bytes beside an empty buffer. Text without a byte order mark is
 * first loaded as UTF-8; if that proves invalid, or there is a mark, the bytes are read again and
 * decoded.
 */
#include "app/shell/doc_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/format.h"
#include "base/log.h"
#include "base/utf8.h"
#include "sys/fd.h"
#include "sys/path.h"

namespace kestrava::app {
namespace {

constexpr size_t kHeadSize = 8192;

// Call it straight after the failed call, before anything else can change errno.
Error sysError(const std::string& path) { return Error(path + ": " + std::strerror(errno)); }

// Reads up to limit bytes from the start; fewer only at the end of the file.
Result<std::string> readUpTo(int fd, const std::string& path, int64_t limit) {
  std::string out(size_t(limit), '\0');
  size_t got = 0;
  while (got < out.size()) {
    // pread takes its own offset and leaves the descriptor's alone, so the head read and a later
    // full read both start at byte 0. A short read goes on from got.
    const ssize_t n = pread(fd, out.data() + got, out.size() - got, off_t(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(sysError(path));
    if (n == 0) break;
    got += size_t(n);
  }
  out.resize(got);
  return out;
}

bool validUTF8(const editor::Buffer& b) {
  const editor::Snapshot s = b.Snapshot();
  bool ok = true;
  // ok holds the answer for the latest leaf, so the result depends on Chunks stopping once the
  // callback returns false.
  s.Chunks(0, s.Len(), [&](std::string_view leaf) { return ok = utf8::Valid(leaf); });
  return ok;
}

}  // namespace

bool editedAsText(files::fileKind k) {
  return k == files::fileKind::Text || k == files::fileKind::Markdown || k == files::fileKind::SVG;
}

Result<docFile> readDocFile(const std::string& path) {
  struct stat st{};
  if (stat(path.c_str(), &st) != 0) return std::unexpected(sysError(path));
  if (S_ISDIR(st.st_mode)) return Fail(Sprintf("%s 是一个目录", path));
  if (!S_ISREG(st.st_mode)) return Fail(Sprintf("%s 不是普通文件", path));
  docFile d;
  d.size = int64_t(st.st_size);
  if (d.size > kDocLimit) Logf("打开超大文件（%d 字节），只读并截断：%s", d.size, path);

  // O_NONBLOCK: the file may have been replaced by a FIFO since the stat.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::unexpected(sysError(path));
  sys::Fd owned(fd);
  // Checks the file really opened, not whatever the path named at the time of the stat.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return Fail(Sprintf("%s 不是普通文件", path));
  auto head = readUpTo(fd, path, kHeadSize);
  if (!head) return std::unexpected(head.error());
  const files::detected kind = files::detectFile(sys::BaseName(path), *head);
  d.kind = {kind.kind, kind.key};
  d.viewer = !editedAsText(kind.kind);
  d.truncated = d.size > kDocLimit;

  if (d.viewer) {
    auto raw = readUpTo(fd, path, kDocLimit);
    if (!raw) return std::unexpected(raw.error());
    d.raw = std::move(*raw);
    d.buf = editor::NewBuffer("");
    return d;
  }
  if (!files::hasTextBOM(*head)) {
    // The common case: UTF-8 read straight into the text, no whole copy made.
    auto loaded = editor::LoadBuffer(path, {.limit = kDocLimit});
    if (!loaded) return std::unexpected(loaded.error());
    if (validUTF8(*loaded->buffer)) {
      d.buf = loaded->buffer;
      // The size and the cut come from this load and replace the earlier stat's values, as the
      // file may have changed in between.
      d.size = loaded->size;
      d.truncated = loaded->cut;
      return d;
    }
  }
  auto bytes = readUpTo(fd, path, kDocLimit);
  if (!bytes) return std::unexpected(bytes.error());
  // Only a cut can split a character. UTF-16 surrogate pairs starting at offset 2 leave two bytes
  // of a pair at the 32 MiB limit, and those are dropped; a complete file goes to the decoder
  // untouched.
  if (d.truncated) bytes->resize(files::completeLength(*bytes));
  files::decoded text = files::decodeFile(std::move(*bytes));
  if (!text.ok) return Fail("无法识别该文件的编码（试过 UTF-8 / UTF-16 / GBK）");
  d.buf = editor::NewBuffer(text.text);
  d.enc = text.enc;
  return d;
}

}  // namespace kestrava::app
