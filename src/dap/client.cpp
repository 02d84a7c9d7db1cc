#include "dap/client.h"

#include <atomic>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>

#include "base/blocking_queue.h"
#include "base/format.h"
#include "dap/wire.h"
#include "sys/line_reader.h"
#include "sys/process.h"
#include "sys/tcp_socket.h"

namespace kestrava::dap {
namespace {

// The go-install target of the dlv command, as `go version -m` names its module path.
constexpr std::string_view kInstallHint = "找不到 dlv，请先执行：go install github.com/go-delve/delve/cmd/dlv@latest";
constexpr size_t kStdoutLine = 64 * 1024;
constexpr size_t kStderrLine = 1024 * 1024;

// One waiting request's place for its response.
struct replySlot {
  std::mutex mu;
  std::condition_variable cv;
  std::optional<message> resp;
  bool closed = false;
};

struct event {
  std::string name, body;
};

// The event thread's state; shared with the thread so that the client may be destroyed
// from inside a callback.
struct eventPump {
  explicit eventPump(EventFn f) : fn(std::move(f)) {}
  BlockingQueue<event> queue{std::numeric_limits<size_t>::max()};  // a slow callback never holds up reading
  EventFn fn;
};

}  // namespace

struct Client::Impl {
  Options opts;
  LogFn logf;
  ConsoleFn onConsole;
  std::unique_ptr<sys::Process> cmd;
  std::unique_ptr<sys::LineReader> outReader, errReader;
  std::jthread outThread, errThread;
  // How many console readers are still reading, so that closing can wait for their ends.
  std::mutex drainMu;
  std::condition_variable drainCv;
  int readersRunning = 0;

  // The address hand-over from the console reader to Start: one place, never waited on by
  // the reader.
  std::mutex addrMu;
  std::condition_variable addrCv;
  std::optional<std::string> addr;

  std::unique_ptr<sys::TcpConn> conn;
  std::jthread readThread;
  std::shared_ptr<eventPump> pump;
  std::jthread eventThread;

  std::mutex mu;  // seq, pending, closed and every frame write
  int64_t seq = 0;
  std::map<int64_t, std::shared_ptr<replySlot>> pending;
  bool closed = false;
  std::once_flag closeOnce;

  std::once_flag killOnce;
  std::jthread reaper;

  void log(const std::string& text) {
    if (logf) logf(text);
  }
  void consoleLine(Console stream, std::string_view line);
  void startConsole(Console stream, std::unique_ptr<sys::LineReader>& reader, std::jthread& thread, sys::Fd fd,
                    size_t limit);
  Result<std::string> waitAddress();
  void readLoop();
  void closeConn();
  void killAdapter();
};

void Client::Impl::consoleLine(Console stream, std::string_view line) {
  std::string text(line);
  log("dlv: " + text);
  if (stream == Console::Stdout) {
    size_t at = text.find("listening at:");
    if (at != std::string::npos) {
      std::lock_guard lock(addrMu);
      if (!addr) {
        addr = std::string(trimSpace(std::string_view(text).substr(at + 13)));
        addrCv.notify_all();
        return;  // dlv's own line, not the program's output
      }
    }
  }
  if (onConsole) onConsole(stream, text);
}

void Client::Impl::startConsole(Console stream, std::unique_ptr<sys::LineReader>& reader, std::jthread& thread,
                                sys::Fd fd, size_t limit) {
  auto r = sys::LineReader::Make(std::move(fd), limit);
  if (!r) return;
  reader = std::move(*r);
  {
    std::lock_guard lock(drainMu);
    ++readersRunning;
  }
  // Both streams are always read to their end, so the adapter never blocks on a full pipe.
  thread = std::jthread([this, stream, rd = reader.get()] {
    rd->Run(
        [&](std::string_view line) {
          consoleLine(stream, line);
          return true;
        },
        [] { return true; });
    {
      std::lock_guard lock(drainMu);
      --readersRunning;
    }
    drainCv.notify_all();
  });
}

Result<std::string> Client::Impl::waitAddress() {
  std::unique_lock lock(addrMu);
  if (!addrCv.wait_for(lock, opts.ready, [&] { return addr.has_value(); })) {
    return Fail("dlv dap 没有在 20 秒内就绪");
  }
  return *addr;
}

void Client::Impl::readLoop() {
  frameReader frames([this](char* buf, size_t n) { return conn->Read(buf, n); });
  while (true) {
    auto frame = frames.readFrame();
    if (!frame) break;  // the reader's error is nobody's business: the close is what callers see
    auto m = decodeMessage(*frame);
    if (!m) continue;
    if (m->type == "event") {
      if (pump) pump->queue.Push({m->event, m->body});
    } else if (m->type == "response") {
      std::shared_ptr<replySlot> slot;
      {
        std::lock_guard lock(mu);
        auto it = pending.find(m->requestSeq);
        if (it != pending.end()) slot = it->second;
      }
      if (!slot) continue;  // nobody waits for it any more
      std::lock_guard lock(slot->mu);
      if (!slot->resp) {
        slot->resp = std::move(*m);
        slot->cv.notify_all();
      }
    }
    // Requests from the adapter get no answer.
  }
  closeConn();
}

void Client::Impl::closeConn() {
  std::call_once(closeOnce, [&] {
    std::vector<std::shared_ptr<replySlot>> waiting;
    {
      std::lock_guard lock(mu);
      closed = true;
      for (auto& [_, s] : pending) waiting.push_back(s);
    }
    for (auto& s : waiting) {
      std::lock_guard lock(s->mu);
      s->closed = true;
      s->cv.notify_all();
    }
    if (conn) conn->Shutdown();
  });
}

void Client::Impl::killAdapter() {
  if (!cmd) return;
  std::call_once(killOnce, [&] {
    cmd->KillGroup();
    // Collected here, so that no zombie stays for the life of the program.
    reaper = std::jthread([p = cmd.get()] { p->Reap(); });
  });
}

Client::Client(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Client::~Client() {
  Close();
  Impl& d = *impl_;
  if (d.outReader) d.outReader->Cancel();  // the debugged program may still hold the streams
  if (d.errReader) d.errReader->Cancel();
  if (d.outThread.joinable()) d.outThread.join();
  if (d.errThread.joinable()) d.errThread.join();
  if (d.readThread.joinable()) d.readThread.join();
  if (d.pump) d.pump->queue.Close();
  if (d.eventThread.joinable()) {
    if (d.eventThread.get_id() == std::this_thread::get_id()) {
      d.eventThread.detach();  // destroyed from its own callback: it ends after returning
    } else {
      d.eventThread.join();
    }
  }
  if (d.reaper.joinable()) d.reaper.join();
}

Result<std::unique_ptr<Client>> Client::Start(const std::string& dir, EventFn onEvent, LogFn logf,
                                              ConsoleFn onConsole, Options opts) {
  auto dlv = sys::LookPath("dlv");
  if (!dlv) return Fail(std::string(kInstallHint));
  auto impl = std::make_unique<Impl>();
  Impl& d = *impl;
  d.opts = opts;
  d.logf = std::move(logf);
  d.onConsole = std::move(onConsole);
  sys::SpawnOptions so;
  so.program = *dlv;
  // 127.0.0.1 only; and no option that would let other local users connect.
  so.args = {"dap", "--listen=127.0.0.1:0"};
  so.dir = dir;
  so.out = sys::Stdio::Pipe;
  so.err = sys::Stdio::Pipe;
  auto cmd = sys::Process::Spawn(so);
  if (!cmd) return Fail(Errorf("启动 dlv 失败：%w", cmd.error()));
  d.cmd = std::move(*cmd);
  std::unique_ptr<Client> c(new Client(std::move(impl)));
  d.startConsole(Console::Stdout, d.outReader, d.outThread, d.cmd->TakeStdout(), kStdoutLine);
  d.startConsole(Console::Stderr, d.errReader, d.errThread, d.cmd->TakeStderr(), kStderrLine);

  auto addr = d.waitAddress();
  if (!addr) {
    d.killAdapter();
    return Fail(addr.error());
  }
  if (!sys::IsLoopbackAddress(*addr)) {
    d.killAdapter();
    return Fail(Errorf("dlv dap 给出的地址不是本机地址：%s", *addr));
  }
  Error last;
  for (int i = 0; i < opts.dialAttempts && !d.conn; ++i) {
    auto conn = sys::TcpConn::Dial(*addr, opts.dialTimeout);
    if (conn) {
      d.conn = std::move(*conn);
    } else {
      last = conn.error();
      std::this_thread::sleep_for(opts.dialPause);
    }
  }
  if (!d.conn) {
    d.killAdapter();
    return Fail(Errorf("连接 %s 失败：%w", *addr, last));
  }
  if (onEvent) {
    d.pump = std::make_shared<eventPump>(std::move(onEvent));
    d.eventThread = std::jthread([pump = d.pump] {
      while (auto e = pump->queue.Pop()) pump->fn(e->name, e->body);
    });
  }
  d.readThread = std::jthread([&d] { d.readLoop(); });
  return c;
}

Result<std::string> Client::Do(std::string_view command, std::string_view arguments, Millis timeout) {
  Impl& d = *impl_;
  auto slot = std::make_shared<replySlot>();
  int64_t seq;
  {
    std::lock_guard lock(d.mu);
    if (d.closed) return Fail("dap: 连接已关闭");
    seq = ++d.seq;
    d.pending[seq] = slot;
  }
  struct unregister {
    Impl& d;
    int64_t seq;
    ~unregister() {
      std::lock_guard lock(d.mu);
      d.pending.erase(seq);
    }
  } done{d, seq};
  std::string frame = encodeRequest(seq, command, arguments);
  {
    std::lock_guard lock(d.mu);  // frames of different threads never interleave
    if (auto w = d.conn->Write(frame); !w) return Fail(w.error());
  }
  std::unique_lock lock(slot->mu);
  if (!slot->cv.wait_for(lock, timeout, [&] { return slot->resp || slot->closed; })) {
    return Fail(Sprintf("dap: %s 超时", command));
  }
  if (!slot->resp) return Fail("dap: 连接已关闭");
  if (slot->resp->success) return std::move(slot->resp->body);
  return Fail(failure(*slot->resp, command));
}

void Client::Close() {
  Impl& d = *impl_;
  bool open;
  {
    std::lock_guard lock(d.mu);
    open = !d.closed && d.conn;
  }
  if (open) (void)Do("disconnect", R"({"terminateDebuggee":true})", d.opts.disconnect);
  d.closeConn();
  d.killAdapter();
  // The terminated event can arrive before the program's last lines have been read from the
  // adapter's output; those lines are in the pipe, and its end follows the adapter's.
  std::unique_lock lock(d.drainMu);
  d.drainCv.wait_for(lock, d.opts.consoleDrain, [&] { return d.readersRunning == 0; });
}

const Options& Client::opts() const { return impl_->opts; }

pid_t Client::AdapterPid() const { return impl_->cmd ? impl_->cmd->Pid() : -1; }

}  // namespace kestrava::dap
