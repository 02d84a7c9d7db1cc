#include "sys/line_reader.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <string.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <string>

namespace kestrava::sys {
namespace {

// One read takes at most this much, which bounds the lines a caller gets between two
// afterRead calls.
constexpr size_t kReadChunk = 128 * 1024;
// The pipe's size: a fast child writes on while the reader hands lines over.
constexpr int kPipeSize = 256 * 1024;

}  // namespace

Result<std::unique_ptr<LineReader>> LineReader::Make(Fd stream, size_t maxLine) {
  Fd wake(eventfd(0, EFD_CLOEXEC));
  if (!wake) return Fail(SysError("eventfd", errno));
  // Non-blocking, so that a read is tried before waiting and the wait can also watch wake.
  fcntl(stream.Get(), F_SETFL, fcntl(stream.Get(), F_GETFL) | O_NONBLOCK);
  // Fewer wake-ups on both sides; refused beyond the user's limit, which is fine.
  fcntl(stream.Get(), F_SETPIPE_SZ, kPipeSize);
  return std::unique_ptr<LineReader>(new LineReader(std::move(stream), std::move(wake), std::max<size_t>(maxLine, 1)));
}

void LineReader::Cancel() {
  uint64_t one = 1;
  (void)!::write(wake_.Get(), &one, sizeof one);
}

void LineReader::Run(FnRef<bool(std::string_view)> onLine, FnRef<bool()> afterRead) {
  std::string buf(kReadChunk, '\0');
  size_t start = 0;  // where the pending line begins
  size_t scan = 0;   // where the search for its end goes on
  size_t end = 0;    // the end of the bytes read
  bool open = true;
  // A line, in pieces of at most max_ bytes.
  auto emit = [&](size_t from, size_t n) {
    do {
      size_t k = std::min(n, max_);
      if (!onLine(std::string_view(buf.data() + from, k))) return false;
      from += k;
      n -= k;
    } while (n > 0);
    return true;
  };
  while (open) {
    if (end == buf.size()) {
      if (start > 0) {
        memmove(buf.data(), buf.data() + start, end - start);
        end -= start;
        scan -= start;
        start = 0;
      } else {
        // A long pending line: never more than max_ + 1 bytes of it wait here.
        buf.resize(std::min(buf.size() * 2, max_ + kReadChunk));
      }
    }
    ssize_t got = ::read(stream_.Get(), buf.data() + end, std::min(buf.size() - end, kReadChunk));
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) {
      pollfd fds[2] = {{stream_.Get(), POLLIN, 0}, {wake_.Get(), POLLIN, 0}};
      if (poll(fds, 2, -1) < 0 && errno != EINTR) break;
      if (fds[1].revents) break;
      continue;
    }
    if (got <= 0) break;
    end += size_t(got);
    while (open) {
      auto* nl = static_cast<const char*>(memchr(buf.data() + scan, '\n', end - scan));
      if (!nl) {
        scan = end;
        break;
      }
      size_t at = size_t(nl - buf.data());
      size_t n = at - start;
      if (n > 0 && buf[at - 1] == '\r') --n;
      open = emit(start, n);
      start = scan = at + 1;
    }
    // A lone CR at the cut may still be the first half of a CR LF ending.
    while (open && end - start > max_ && !(end - start == max_ + 1 && buf[end - 1] == '\r')) {
      open = emit(start, max_);
      start += max_;
    }
    open = open && afterRead();
  }
  if (open && end > start) {
    size_t n = end - start;
    if (buf[end - 1] == '\r') --n;
    if (emit(start, n)) afterRead();
  }
  stream_.Reset();
}

}  // namespace kestrava::sys
