#pragma once
// A minimal blocking client of `dlv dap` for the benchmarks, the peer the debug-adapter
// client and the debug session are measured against: it starts its own adapter in a
// folder, writes requests and reads whole frames until the one it waits for.
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "sys/process.h"
#include "sys/tcp_socket.h"

namespace kestrava::bench {

using namespace std::chrono_literals;

// The number after `"key":` in a JSON text, or -1.
inline long numberAfter(const std::string& js, const std::string& key) {
  size_t at = js.find("\"" + key + "\":");
  return at == std::string::npos ? -1 : std::strtol(js.c_str() + at + key.size() + 3, nullptr, 10);
}

// The plain client: blocking writes, and reads of whole frames until the one wanted.
class RawClient {
 public:
  explicit RawClient(const std::string& dir) {
    sys::SpawnOptions o;
    o.program = "dlv";
    o.args = {"dap", "--listen=127.0.0.1:0"};
    o.dir = dir;
    o.out = sys::Stdio::Pipe;
    proc_ = std::move(*sys::Process::Spawn(o));
    out_ = proc_->TakeStdout();
    std::string seen;
    char buf[4096];
    size_t at;
    while ((at = seen.find("listening at: ")) == std::string::npos || seen.find('\n', at) == std::string::npos) {
      auto n = sys::ReadSome(out_.Get(), buf, sizeof buf);
      if (!n || *n == 0) std::abort();
      seen.append(buf, *n);
    }
    std::string addr = seen.substr(at + 14, seen.find('\n', at) - at - 14);
    conn_ = std::move(*sys::TcpConn::Dial(addr, 2000ms));
  }
  ~RawClient() {
    request("disconnect", R"({"terminateDebuggee":true})");
    proc_->KillGroup();
  }

  // Sends a request and reads frames up to its response; the response frame.
  std::string request(const std::string& command, const std::string& args = "") {
    int seq = ++seq_;
    std::string js = "{\"seq\":" + std::to_string(seq) + ",\"type\":\"request\",\"command\":\"" + command + "\"" +
                     (args.empty() ? "" : ",\"arguments\":" + args) + "}";
    (void)conn_->Write("Content-Length: " + std::to_string(js.size()) + "\r\n\r\n" + js);
    while (true) {
      std::string f = frame();
      if (f.find("\"type\":\"response\"") != std::string::npos && numberAfter(f, "request_seq") == seq) return f;
      if (f.empty()) return f;
    }
  }
  // Reads frames up to the event `name`; that frame.
  std::string event(const std::string& name) {
    while (true) {
      std::string f = frame();
      if (f.empty() || f.find("\"event\":\"" + name + "\"") != std::string::npos) return f;
    }
  }

 private:
  std::string frame() {
    size_t end;
    while ((end = buf_.find("\r\n\r\n")) == std::string::npos) {
      if (!fill()) return "";
    }
    size_t len = size_t(std::strtol(buf_.c_str() + buf_.find(':') + 1, nullptr, 10));
    while (buf_.size() < end + 4 + len) {
      if (!fill()) return "";
    }
    std::string f = buf_.substr(end + 4, len);
    buf_.erase(0, end + 4 + len);
    return f;
  }
  bool fill() {
    char b[4096];
    auto n = conn_->Read(b, sizeof b);
    if (!n || *n == 0) return false;
    buf_.append(b, *n);
    return true;
  }

  std::unique_ptr<sys::Process> proc_;
  sys::Fd out_;
  std::unique_ptr<sys::TcpConn> conn_;
  std::string buf_;
  int seq_ = 0;
};

}  // namespace kestrava::bench
