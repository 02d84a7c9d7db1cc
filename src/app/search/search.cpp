// Search in files: the per-line rule, the process-wide worker pool and the skip hint.
#include "app/search/search.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <latch>
#include <mutex>
#include <optional>
#include <thread>

#include "app/app.h"
#include "base/format.h"
#include "base/utf8.h"
#include "files/index.h"
#include "files/replace_file.h"
#include "i18n/catalog.h"

namespace kestrava::app {

namespace {

// min(logical processors, 8) threads shared by every search. Never destroyed: a search
// task may still run while the process ends.
class searchPool {
 public:
  static searchPool& get() {
    static searchPool* pool = new searchPool;
    return *pool;
  }
  size_t size() const { return threads_; }
  void run(std::function<void()> job) {
    {
      std::lock_guard lock(mu_);
      jobs_.push_back(std::move(job));
    }
    cv_.notify_one();
  }

 private:
  searchPool() : threads_(std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8)) {
    for (size_t i = 0; i < threads_; ++i) std::thread([this] { serve(); }).detach();
  }
  void serve() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock lock(mu_);
        cv_.wait(lock, [&] { return !jobs_.empty(); });
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      job();
    }
  }
  size_t threads_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> jobs_;
};

// File indexes on their way from the search's task to its workers. As long as the pool,
// so the hand-out keeps step with the workers and stops soon after the stop flag is set.
class indexQueue {
 public:
  explicit indexQueue(size_t cap) : cap_(cap) {}
  void push(size_t i) {
    std::unique_lock lock(mu_);
    room_.wait(lock, [&] { return q_.size() < cap_; });
    q_.push_back(i);
    ready_.notify_one();
  }
  void close() {
    std::lock_guard lock(mu_);
    closed_ = true;
    ready_.notify_all();
  }
  // The next index; none once the queue is closed and empty.
  std::optional<size_t> pop() {
    std::unique_lock lock(mu_);
    ready_.wait(lock, [&] { return !q_.empty() || closed_; });
    if (q_.empty()) return std::nullopt;
    const size_t i = q_.front();
    q_.pop_front();
    room_.notify_one();
    return i;
  }

 private:
  const size_t cap_;
  std::mutex mu_;
  std::condition_variable ready_, room_;
  std::deque<size_t> q_;
  bool closed_ = false;
};

std::string_view trimmed(std::string_view s) {
  constexpr std::string_view ws = " \t\r\n\v\f";
  const size_t b = s.find_first_not_of(ws);
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

// Reads the file into bytes; the slot says why it was skipped, if it was.
fileHits readForSearch(const std::string& abs, std::string& bytes) {
  fileHits skip;
  struct stat st;
  if (stat(abs.c_str(), &st) != 0 || st.st_size > files::ReplaceSizeLimit) {
    skip.tooLarge = 1;
    return skip;
  }
  // Non-blocking, so that a FIFO put in a file's place never holds a worker.
  const int fd = open(abs.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    skip.unreadable = 1;
    return skip;
  }
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  bytes.clear();
  if (ok) {
    bytes.resize(size_t(st.st_size) + 1);
    size_t len = 0;
    for (;;) {
      if (len == bytes.size()) bytes.resize(bytes.size() * 2);
      const ssize_t n = read(fd, bytes.data() + len, bytes.size() - len);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ok = n == 0;
        break;
      }
      len += size_t(n);
    }
    bytes.resize(len);
  }
  close(fd);
  if (!ok || !utf8::Valid(bytes)) skip.unreadable = 1;
  return skip;
}

// An open document's text in place of its file's bytes, by the size rule of the files.
fileHits takeOpen(const editor::Snapshot& s, std::string& bytes) {
  fileHits skip;
  if (s.Len() > files::ReplaceSizeLimit)
    skip.tooLarge = 1;
  else
    bytes = s.String();
  return skip;
}

const editor::Snapshot* openDocOf(const openDocs& open, const std::string& abs, const std::string& realAbs) {
  if (open.empty()) return nullptr;
  auto it = open.find(abs);
  if (it == open.end()) it = open.find(realAbs);
  return it == open.end() ? nullptr : &it->second;
}

paletteItem hitOf(const std::string& abs, const std::string& rel, int64_t line, std::string_view text) {
  paletteItem it;
  it.Kind = 1;
  it.Path = abs;
  it.Line = line;
  it.Label = rel;
  it.Text = trimTo(trimmed(text), size_t(kPreviewChars));
  return it;
}

// Where the next line that can hold a match begins, at or after pos (a line start): the
// whole-text forms of the pattern find the next match directly and lines before it have
// none. pos itself when there is no whole-text form; npos when no match is left.
size_t nextCandidate(std::string_view text, size_t pos, const matcher& m) {
  int64_t at;
  if (m.re.literal) {
    auto s = m.re.literal->next(text, int64_t(pos));
    if (!s) return std::string_view::npos;
    at = s->start;
  } else if (m.re.whole) {
    auto s = m.re.whole->Find(text, int64_t(pos));
    if (!s) return std::string_view::npos;
    at = s->start();
  } else {
    return pos;
  }
  // A match's line is the one its start lies in; an empty match right at a line feed
  // belongs to the line that feed ends.
  const size_t nl = at == 0 ? std::string_view::npos : text.rfind('\n', size_t(at) - 1);
  return nl == std::string_view::npos || nl < pos ? pos : nl + 1;
}

// The matching lines of one text, each once, in order.
void hitsOf(std::string_view text, const matcher& m, const std::string& abs, const std::string& rel,
            std::vector<paletteItem>& out) {
  const bool direct = m.re.literal || m.re.whole;
  int64_t line = 1;
  size_t pos = 0;  // the start of line `line`
  for (;;) {
    const size_t from = nextCandidate(text, pos, m);
    if (from == std::string_view::npos) return;
    line += std::count(text.begin() + ptrdiff_t(pos), text.begin() + ptrdiff_t(from), '\n');
    pos = from;
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view l = text.substr(pos, end - pos);
    if (direct || m(l)) out.push_back(hitOf(abs, rel, line, l));
    if (end == text.size()) return;
    pos = end + 1;
    ++line;
  }
}

}  // namespace

std::string searchStats::hint() const {
  std::vector<std::string> parts;
  if (tooLarge > 0) parts.push_back(Sprintf(i18n::T("palette.skipLarge"), tooLarge));
  if (unreadable > 0) parts.push_back(Sprintf(i18n::T("palette.skipUnread"), unreadable));
  if (parts.empty()) return {};
  std::string out(i18n::T("palette.skipped"));
  for (size_t i = 0; i < parts.size(); ++i) out += (i ? "、" : "") + parts[i];
  return out;
}

Result<matcher> buildMatcher(std::string_view pattern, const searchOpts& o) {
  auto re = files::buildReplaceRe(pattern, o.useRegex, o.matchCase, o.wholeWord);
  if (!re) return Fail(re.error());
  return matcher{*std::move(re)};
}

searchResult searchFiles(const std::string& root, const std::vector<std::string>& rels, const matcher& m,
                         int64_t limit, const std::function<bool()>& superseded, const openDocs& open) {
  searchResult r;
  if (rels.empty()) return r;
  // The walk reaches files through real folders only: below the resolved root, a file's
  // path is its resolved one.
  const std::string realRoot = open.empty() ? root : files::realOrSelf(root);
  std::vector<fileHits> slots(rels.size());
  std::atomic<bool> stop{false};
  std::atomic<int64_t> found{0};
  searchPool& pool = searchPool::get();
  const size_t workers = std::min(pool.size(), rels.size());
  indexQueue queue(workers);
  std::latch done{ptrdiff_t(workers)};
  for (size_t w = 0; w < workers; ++w) {
    pool.run([&] {
      std::string bytes;
      // Every index handed out is searched to its end: the files taken are always a
      // prefix of rels, so the first limit hits among them are the first in file order.
      while (auto i = queue.pop()) {
        const std::string abs = files::joinRoot(root, rels[*i]);
        const editor::Snapshot* doc = openDocOf(open, abs, files::joinRoot(realRoot, rels[*i]));
        fileHits h = doc ? takeOpen(*doc, bytes) : readForSearch(abs, bytes);
        if (!h.tooLarge && !h.unreadable) hitsOf(bytes, m, abs, rels[*i], h.items);
        const auto n = int64_t(h.items.size());
        slots[*i] = std::move(h);
        if (n > 0 && found.fetch_add(n) + n >= limit) stop.store(true);
      }
      done.count_down();
    });
  }
  for (size_t i = 0; i < rels.size() && !stop.load() && !(superseded && superseded()); ++i) queue.push(i);
  queue.close();
  done.wait();
  for (auto& s : slots) {
    r.stats.tooLarge += s.tooLarge;
    r.stats.unreadable += s.unreadable;
    for (auto& it : s.items) {
      r.hits.push_back(std::move(it));
      if (int64_t(r.hits.size()) >= limit) return r;
    }
  }
  return r;
}

}  // namespace kestrava::app
