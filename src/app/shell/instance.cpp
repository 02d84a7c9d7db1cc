// The single-instance claim: the socket's private folder, the lock around binding, the
// listener of the running instance and a second start's hand-over.
#include "app/shell/instance.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <thread>
#include <vector>

#include "app/app.h"
#include "base/format.h"
#include "base/log.h"
#include "sys/config_dir.h"
#include "sys/files.h"
#include "sys/local_socket.h"
#include "sys/path.h"

namespace kestrava::app {
namespace {

using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;

constexpr auto kDial = 800ms;
constexpr auto kExchange = 2s;  // the sender's, from the connection on
constexpr auto kServe = 3s;     // the listener's, for one connection
constexpr auto kLockWait = 2s;
constexpr auto kRetry = 100ms;  // before accepting again after a failure

// What this process listens on, from the claim to the will-quit step.
struct claimed {
  std::shared_ptr<sys::LocalListener> listener;
  std::string lockPath;
};
claimed& current() {
  static claimed c;
  return c;
}

// The shell's spelling of the working folder when it names the same folder, so the links the
// user went through stay in the handed-over paths; else the resolved one; "" when unreadable.
std::string workingFolder() {
  char buf[PATH_MAX];
  if (!getcwd(buf, sizeof buf)) return "";
  struct stat cwd{}, pwd{};
  const char* shell = std::getenv("PWD");
  if (shell && shell[0] == '/' && stat(buf, &cwd) == 0 && stat(shell, &pwd) == 0 && cwd.st_dev == pwd.st_dev &&
      cwd.st_ino == pwd.st_ino)
    return shell;
  return buf;
}

// The XDG rules for the runtime folder: absolute, a folder of this user that only they enter.
bool usableRuntimeDir(const char* dir) {
  struct stat st{};
  return dir && dir[0] == '/' && stat(dir, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
         (st.st_mode & 0777) == 0700;
}

// An exclusive lock on the file at path, waited for up to kLockWait.
Result<sys::Fd> lockSingle(const std::string& path) {
  sys::Fd fd(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd) return Fail(sys::SysError("open " + path, errno));
  const auto end = Steady::now() + kLockWait;
  while (flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) return Fail(sys::SysError("flock " + path, errno));
    if (Steady::now() >= end) return Fail("flock " + path + ": 等待超时");
    std::this_thread::sleep_for(5ms);
  }
  return fd;
}

// A socket file left by a process that has gone is removed first; nothing else is.
Result<std::unique_ptr<sys::LocalListener>> listenReplacing(const std::string& sock) {
  struct stat st{};
  if (lstat(sock.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && unlink(sock.c_str()) != 0)
    return Fail(sys::SysError("remove " + sock, errno));
  return sys::LocalListener::Listen(sock);
}

Result<void> exchange(sys::LocalConn& c, const std::vector<std::string>& args, uid_t peerUid) {
  auto uid = c.PeerUid();
  if (!uid) return Fail(uid.error());
  if (*uid != peerUid) return Fail(Sprintf("监听者属于用户 %d，不是 %d", *uid, peerUid));
  auto msg = encodeSecondMsg({std::string(kSingleTag), args, workingFolder()});
  if (!msg) return Fail(msg.error());
  const auto deadline = Steady::now() + kExchange;
  if (auto r = c.Write(*msg, deadline); !r) return r;
  c.CloseWrite();
  // Until two bytes came: "o" and "k" may arrive one by one.
  std::string got;
  char buf[2];
  while (got.size() < 2) {
    auto n = c.Read(buf, 2 - got.size(), deadline);
    if (!n) return Fail(n.error());
    if (*n == 0) break;
    got.append(buf, *n);
  }
  if (got != "ok") return Fail(Sprintf("回复是 %q，不是 \"ok\"", got));
  return Ok();
}

// Reads c to its end into text, at most kMaxSecondMsg bytes in all: true at the end, false
// when the deadline came first, an error for anything else.
Result<bool> readMessage(sys::LocalConn& c, std::string& text, Steady::time_point deadline) {
  char buf[16 * 1024];
  for (;;) {
    auto n = c.Read(buf, sizeof buf, deadline);
    if (!n) {
      if (n.error().Is(sys::kTimeout)) return false;
      return Fail(n.error());
    }
    if (*n == 0) return true;
    if (text.size() + *n > kMaxSecondMsg) return Fail("转交消息超过 64 KiB");
    text.append(buf, *n);
  }
}

// A whole message: offered and answered when it is well formed and has the tag.
void answer(sys::LocalConn& c, std::string_view text, handoverQueue& q, Steady::time_point deadline) {
  auto m = decodeSecondMsg(text);
  if (!m || m->app != kSingleTag) return;
  // Offered before the answer, so hand-overs made one after another wait in that order.
  if (!q.TryPush(std::move(*m))) Logf("已有 %d 次转交在等待，丢弃这一次", q.Capacity());
  (void)c.Write("ok", deadline);
}

// A connection whose message has not fully arrived yet.
struct sending {
  std::unique_ptr<sys::LocalConn> conn;
  std::string text;
  Steady::time_point deadline;
};

// Takes what has arrived, without waiting: true when the connection is done with (answered,
// failed, or out of time), and closing it is all that is left.
bool advance(sending& s, handoverQueue& q) {
  auto ended = readMessage(*s.conn, s.text, Steady::now());
  if (!ended) return true;
  if (*ended) {
    answer(*s.conn, s.text, q, s.deadline);
    return true;
  }
  return Steady::now() >= s.deadline;
}

// The connections still sending, all served by the listener's one thread, so no client can
// make the workbench start a thread or hold more than kHeld descriptors. When one more comes,
// the one that has been sending longest is closed: a flood of silent clients cannot keep out
// the next real hand-over.
class senders {
 public:
  void take(std::unique_ptr<sys::LocalConn> c, handoverQueue& q) {
    sending s{std::move(c), {}, Steady::now() + kServe};
    if (advance(s, q)) return;
    held_.push_back(std::move(s));
    if (held_.size() > kHeld) held_.pop_front();
  }
  void advanceAll(handoverQueue& q) {
    std::erase_if(held_, [&](sending& s) { return advance(s, q); });
  }
  // What the listener's wait watches and the first deadline among them.
  std::vector<sys::LocalConn*> watched() const {
    std::vector<sys::LocalConn*> out;
    for (const sending& s : held_) out.push_back(s.conn.get());
    return out;
  }
  Steady::time_point firstDeadline() const {
    Steady::time_point t = Steady::time_point::max();
    for (const sending& s : held_) t = std::min(t, s.deadline);
    return t;
  }

 private:
  static constexpr size_t kHeld = 16;
  std::deque<sending> held_;
};

}  // namespace

Result<std::string> singleDir(std::string_view key) {
  std::string dir;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); usableRuntimeDir(runtime)) {
    dir = sys::JoinPath(runtime, key);
  } else {
    const std::string config = sys::sessionDir();
    if (config.empty()) return Fail("没有可用的运行时目录和配置目录");
    if (auto r = sys::MakeDirs(config); !r) return Fail(r.error());
    dir = config + "/run";
  }
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return Fail(sys::SysError("mkdir " + dir, errno));
  struct stat st{};
  if (lstat(dir.c_str(), &st) != 0) return Fail(sys::SysError("stat " + dir, errno));
  if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 077) != 0)
    return Fail(dir + " 不是只属于本用户的目录");
  return dir;
}

handOver forwardTo(const std::string& sock, const std::vector<std::string>& args, uid_t peerUid) {
  auto c = sys::LocalConnect(sock, kDial);
  if (!c && c.error().Is(sys::kNoListener)) return handOver::noListener;
  Result<void> r = c ? exchange(**c, args, peerUid) : Result<void>(Fail(c.error()));
  if (r) return handOver::accepted;
  Logf("转交给正在运行的实例失败: %v", r.error());
  return handOver::failed;
}

void serveSingle(std::shared_ptr<sys::LocalListener> l, std::shared_ptr<handoverQueue> q, uid_t peerUid) {
  senders waiting;
  bool failing = false;  // one log line for a run of failed accepts
  for (;;) {
    auto c = l->Accept(waiting.firstDeadline(), waiting.watched());
    if (!c) {
      if (c.error().Is(sys::kListenerClosed)) return;
      // Out of descriptors, most likely: they come back as other connections close.
      if (!failing) Logf("接收转交连接失败，稍后重试: %v", c.error());
      failing = true;
      std::this_thread::sleep_for(kRetry);
    } else {
      failing = false;
    }
    if (c && *c) {
      auto uid = (*c)->PeerUid();
      if (uid && *uid == peerUid) {
        waiting.take(std::move(*c), *q);
      } else {
        Logf("拒绝了另一个用户的转交连接");
      }
    }
    waiting.advanceAll(*q);
  }
}

bool ClaimSingleInstance(std::string_view key, const std::vector<std::string>& args, std::shared_ptr<handoverQueue> q) {
  if (const char* v = std::getenv("KESTRAVA_AUTOMATION"); v && *v) return true;
  auto dir = singleDir(key);
  if (!dir) {
    Logf("单实例不可用，本进程独立运行: %v", dir.error());
    return true;
  }
  const std::string sock = *dir + "/single.sock", lockPath = *dir + "/single.lock";
  if (sock.size() > sys::MaxLocalPathLen()) {
    Logf("单实例不可用，本进程独立运行: 套接字路径 %s 超过 %d 字节", sock, sys::MaxLocalPathLen());
    return true;
  }
  // Under the lock one start at a time looks and binds: of two at the same moment the first
  // binds and the second finds it listening.
  const Result<sys::Fd> lock = lockSingle(lockPath);
  switch (forwardTo(sock, args)) {
    case handOver::accepted:
      return false;
    case handOver::failed:
      return true;  // a hung or foreign listener keeps its socket; this process runs alone
    case handOver::noListener:
      break;
  }
  if (!lock) {
    Logf("单实例不可用，本进程独立运行: %v", lock.error());
    return true;
  }
  auto l = listenReplacing(sock);
  if (!l) {
    Logf("单实例不可用，本进程独立运行: %v", l.error());
    return true;
  }
  std::shared_ptr<sys::LocalListener> listener = std::move(*l);
  current() = {listener, lockPath};
  App::Go([listener, q = std::move(q)] { serveSingle(listener, q); });
  return true;
}

void releaseSingleInstance() {
  const claimed c = std::exchange(current(), {});
  if (!c.listener) return;
  c.listener->Close();
  // Under the lock, so a file that a newer start bound after removing ours stays.
  const Result<sys::Fd> lock = lockSingle(c.lockPath);
  if (!lock) {
    Logf("保留套接字文件 %s: %v", c.listener->Path(), lock.error());
    return;
  }
  if (c.listener->OwnsPath() && unlink(c.listener->Path().c_str()) != 0)
    Logf("%v", sys::SysError("remove " + c.listener->Path(), errno));
}

}  // namespace kestrava::app
