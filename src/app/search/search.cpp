// Search in files: the per-line rule, the process-wide worker pool and the skip hint.
#include "app/search/search.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <latch>
#include <mutex>
#include <thread>

#include "app/app.h"
#include "base/format.h"
#include "base/utf8.h"
#include "files/index.h"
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

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// The file's bytes, or why it was skipped.
fileHits readForSearch(const std::string& abs, std::string& bytes) {
  fileHits skip;
  struct stat st;
  if (stat(abs.c_str(), &st) != 0 || st.st_size > files::ReplaceSizeLimit) {
    skip.tooLarge = 1;
    return skip;
  }
  // Non-blocking, so that a FIFO put in a file's place never holds a worker.
  int fd = open(abs.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    skip.unreadable = 1;
    return skip;
  }
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= files::ReplaceSizeLimit;
  if (ok) {
    bytes.resize(size_t(st.st_size) + 1);
    size_t len = 0;
    for (;;) {
      if (len == bytes.size()) bytes.resize(bytes.size() * 2);
      ssize_t n = read(fd, bytes.data() + len, bytes.size() - len);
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

paletteItem hitOf(const std::string& abs, const std::string& rel, int64_t line, std::string_view text) {
  paletteItem it;
  it.Kind = 1;
  it.Path = abs;
  it.Line = line;
  it.Label = rel;
  it.Text = trimTo(trimmed(text), size_t(kPreviewChars));
  return it;
}

// The matching lines of one text, each once. A pattern with a whole-text form finds the
// next matching line directly; the others test line by line.
void hitsOf(std::string_view text, const matcher& m, const std::string& abs, const std::string& rel,
            std::vector<paletteItem>& out) {
  int64_t line = 1;
  size_t pos = 0;  // the start of line `line`
  auto lineEnd = [&](size_t from) {
    size_t nl = text.find('\n', from);
    return nl == std::string_view::npos ? text.size() : nl;
  };
  const bool whole = m.re.literal || m.re.whole;
  for (;;) {
    if (whole) {
      // The next match's line; lines before it have none.
      int64_t at = -1;
      if (m.re.literal) {
        if (auto s = m.re.literal->next(text, int64_t(pos))) at = s->start;
      } else if (auto s = m.re.whole->Find(text, int64_t(pos))) {
        at = s->start();
      }
      if (at < 0) return;
      for (size_t nl = text.find('\n', pos); nl != std::string_view::npos && nl < size_t(at);
           nl = text.find('\n', pos)) {
        pos = nl + 1;
        ++line;
      }
    }
    const size_t end = lineEnd(pos);
    const std::string_view l = text.substr(pos, end - pos);
    if (whole || m(l)) out.push_back(hitOf(abs, rel, line, l));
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
                         int64_t limit) {
  searchResult r;
  if (rels.empty()) return r;
  std::vector<fileHits> slots(rels.size());
  std::atomic<size_t> next{0};
  std::atomic<bool> stop{false};
  std::atomic<int64_t> found{0};
  searchPool& pool = searchPool::get();
  const size_t workers = std::min(pool.size(), rels.size());
  std::latch done(ptrdiff_t(workers));
  for (size_t w = 0; w < workers; ++w) {
    pool.run([&] {
      std::string bytes;
      // Files are taken in order and a taken file is searched to its end, so the hits
      // kept below are exactly the first ones in file order.
      for (size_t i; (i = next.fetch_add(1)) < rels.size();) {
        if (stop.load()) break;
        const std::string abs = files::joinRoot(root, rels[i]);
        fileHits h = readForSearch(abs, bytes);
        if (!h.tooLarge && !h.unreadable) hitsOf(bytes, m, abs, rels[i], h.items);
        const int64_t n = int64_t(h.items.size());
        slots[i] = std::move(h);
        if (n > 0 && found.fetch_add(n) + n >= limit) stop.store(true);
      }
      done.count_down();
    });
  }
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
