#include "task/task.h"

#include <set>
#include <string_view>

extern char** environ;

namespace kestrava::task {
namespace {

// The largest emptied text kept for the reader to fill again.
constexpr size_t spareTextMax = 64 * 1024;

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
  auto cmd = sys::Process::Spawn(opts);
  if (!cmd) return Fail(cmd.error());
  auto reader = sys::LineReader::Make((*cmd)->TakeStdout(), kMaxLine);
  if (!reader) return Fail(reader.error());  // the process is killed and collected with cmd
  std::shared_ptr<Task> t(new Task(name, std::move(*cmd)));
  t->reader_ = std::move(*reader);
  t->readerThread_ = std::jthread([self = t.get()](std::stop_token stop) { self->read(stop); });
  t->waiter_ = std::jthread([self = t.get()] { self->waitEnd(); });
  return t;
}

Task::Task(std::string name, std::unique_ptr<sys::Process> cmd) : Name(std::move(name)), cmd_(std::move(cmd)) {}

Task::~Task() {
  killTree(*cmd_);
  readerThread_.request_stop();  // a reader waiting for room gives up
  reader_->Cancel();             // one waiting for output too
  readerThread_.join();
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

void Task::Recycle(std::vector<std::string>& texts) {
  std::lock_guard lock(spareMu_);
  for (std::string& t : texts) {
    if (spare_.size() >= kLineQueueSize) break;
    if (t.capacity() > spareTextMax) continue;  // a long line's room is not kept
    t.clear();
    spare_.push_back(std::move(t));
  }
  texts.clear();
}

void Task::read(std::stop_token stop) {
  // The lines of one read go to the queue together: one wake-up of the consumer per read.
  std::vector<std::string> batch, spare;
  reader_->Run(
      [&](std::string_view line) {
        if (spare.empty()) {
          batch.emplace_back(line);
          return true;
        }
        batch.push_back(std::move(spare.back()));
        spare.pop_back();
        batch.back().assign(line);
        return true;
      },
      [&] {
        bool ok = Lines.PushAll(batch, stop);
        batch.clear();
        if (spare.empty()) {
          std::lock_guard lock(spareMu_);
          spare.swap(spare_);
        }
        return ok;
      });
  Lines.Close();
  readDone_ = true;
  readDone_.notify_all();
}

}  // namespace kestrava::task
