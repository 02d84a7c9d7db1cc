#include "task/task.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <string.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <string_view>

extern char** environ;

namespace kestrava::task {
namespace {

// One read takes at most this much; bounds a batch (lines held beyond the queue).
constexpr size_t kReadChunk = 128 * 1024;
// The pipe's size: a fast child writes on while the reader hands lines over.
constexpr int kPipeSize = 256 * 1024;

std::vector<std::string> processEnv() {
  std::vector<std::string> out;
  for (char** e = environ; e && *e; ++e) out.emplace_back(*e);
  return out;
}

// The name of a "KEY=VALUE" entry; nothing for an entry without "=".
std::optional<std::string_view> envName(std::string_view entry) {
  size_t eq = entry.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  return entry.substr(0, eq);
}

}  // namespace

std::vector<std::string> mergeEnv(const std::vector<std::string>& base, const std::vector<std::string>& extra) {
  if (extra.empty()) return base;
  std::set<std::string_view> replaced;
  for (const std::string& e : extra) {
    if (auto n = envName(e); n && !n->empty()) replaced.insert(*n);
  }
  std::vector<std::string> out;
  out.reserve(base.size() + extra.size());
  for (const std::string& b : base) {
    auto n = envName(b);
    if (!n || n->empty() || !replaced.contains(*n)) out.push_back(b);
  }
  out.insert(out.end(), extra.begin(), extra.end());
  return out;
}

bool killTree(sys::Process& p) { return p.KillGroup(); }

Result<std::shared_ptr<Task>> StartWith(const std::string& dir, const std::vector<std::string>& env,
                                        const std::string& name, const std::vector<std::string>& args) {
  sys::SpawnOptions opts;
  opts.program = name;
  opts.args = args;
  opts.dir = dir;
  if (!env.empty()) opts.env = mergeEnv(processEnv(), env);
  // One pipe for both streams keeps their lines in the order the child wrote them.
  opts.out = sys::Stdio::Pipe;
  opts.err = sys::Stdio::Output;
  sys::Fd wake(eventfd(0, EFD_CLOEXEC));
  if (!wake) return Fail(sys::SysError("eventfd", errno));
  auto cmd = sys::Process::Spawn(opts);
  if (!cmd) return Fail(cmd.error());
  sys::Fd out = (*cmd)->TakeStdout();
  std::shared_ptr<Task> t(new Task(name, std::move(*cmd)));
  t->wake_ = std::move(wake);
  t->reader_ = std::jthread([self = t.get(), out = std::move(out)](std::stop_token stop) mutable {
    self->read(stop, std::move(out));
  });
  t->waiter_ = std::jthread([self = t.get()] { self->waitEnd(); });
  return t;
}

Task::Task(std::string name, std::unique_ptr<sys::Process> cmd) : Name(std::move(name)), cmd_(std::move(cmd)) {}

Task::~Task() {
  killTree(*cmd_);
  reader_.request_stop();  // a reader waiting for room gives up
  uint64_t one = 1;
  (void)!::write(wake_.Get(), &one, sizeof one);  // a reader waiting for output wakes
  reader_.join();
  waiter_.join();
}

bool Task::Stop() {
  {
    std::lock_guard lock(mu_);
    stopped_ = true;
  }
  return killTree(*cmd_);
}

bool Task::Stopped() const {
  std::lock_guard lock(mu_);
  return stopped_;
}

int Task::ExitCode() const {
  auto e = cmd_->Exit();
  return e ? e->code : -1;
}

void Task::Wait() const { done_.wait(false); }

void Task::waitEnd() {
  cmd_->WaitExit();  // from here on ExitCode answers
  // Collected only after the output's end: until then the group may still be signalled,
  // which a Stop needs to reach a descendant that keeps the pipe open.
  readDone_.wait(false);
  cmd_->Reap();
  done_ = true;
  done_.notify_all();
}

void Task::read(std::stop_token stop, sys::Fd out) {
  // Non-blocking, so that a read is tried before waiting and the wait can also watch wake_.
  fcntl(out.Get(), F_SETFL, fcntl(out.Get(), F_GETFL) | O_NONBLOCK);
  // Fewer wake-ups on both sides; refused beyond the user's limit, which is fine.
  fcntl(out.Get(), F_SETPIPE_SZ, kPipeSize);
  std::string buf(kReadChunk, '\0');
  size_t start = 0;  // where the pending line begins
  size_t scan = 0;   // where the search for its end goes on
  size_t end = 0;    // the end of the bytes read
  // The lines of one read go to the queue together: one wake-up of the consumer per read.
  std::vector<std::string> batch;
  // A line, in pieces of at most kMaxLine bytes.
  auto emit = [&](size_t from, size_t n) {
    do {
      size_t k = std::min(n, kMaxLine);
      batch.emplace_back(buf.data() + from, k);
      from += k;
      n -= k;
    } while (n > 0);
  };
  auto flush = [&] {
    bool ok = Lines.PushAll(batch, stop);
    batch.clear();
    return ok;
  };
  bool open = true;
  while (open) {
    if (end == buf.size()) {
      if (start > 0) {
        memmove(buf.data(), buf.data() + start, end - start);
        end -= start;
        scan -= start;
        start = 0;
      } else {
        // A long pending line: never more than kMaxLine + 1 bytes of it wait here.
        buf.resize(std::min(buf.size() * 2, kMaxLine + kReadChunk));
      }
    }
    ssize_t got = ::read(out.Get(), buf.data() + end, std::min(buf.size() - end, kReadChunk));
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) {
      // Nothing to read yet: wait for output, or for the task's end.
      pollfd fds[2] = {{out.Get(), POLLIN, 0}, {wake_.Get(), POLLIN, 0}};
      if (poll(fds, 2, -1) < 0 && errno != EINTR) break;
      if (fds[1].revents) break;
      continue;
    }
    if (got <= 0) break;
    end += size_t(got);
    while (true) {
      auto* nl = static_cast<const char*>(memchr(buf.data() + scan, '\n', end - scan));
      if (!nl) {
        scan = end;
        break;
      }
      size_t at = size_t(nl - buf.data());
      size_t n = at - start;
      if (n > 0 && buf[at - 1] == '\r') --n;
      emit(start, n);
      start = scan = at + 1;
    }
    // A lone CR at the cut may still be the first half of a CR LF ending.
    while (end - start > kMaxLine && !(end - start == kMaxLine + 1 && buf[end - 1] == '\r')) {
      emit(start, kMaxLine);
      start += kMaxLine;
    }
    open = flush();
  }
  if (open && end > start) {
    size_t n = end - start;
    if (buf[end - 1] == '\r') --n;
    emit(start, n);
    flush();
  }
  out.Reset();
  Lines.Close();
  readDone_ = true;
  readDone_.notify_all();
}

}  // namespace kestrava::task
