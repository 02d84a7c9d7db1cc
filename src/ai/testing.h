#pragma once
// The loopback stand-in for a chat service (testdata/fake_chat.py), for tests and
// benchmarks: started on a free port of 127.0.0.1, killed with its process group when the
// object goes. Header-only; needs KESTRAVA_SOURCE_DIR. Any thread may read the record.
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "sys/fd.h"
#include "sys/files.h"
#include "sys/process.h"
#include "sys/testing.h"
#include "base/test_paths.h"

namespace kestrava::ai::testing {

// One request the fake received.
struct FakeRequest {
  std::string path;
  std::map<std::string, std::string> headers;  // names lower-cased
  std::string body;
};

class FakeChat {
 public:
  FakeChat() {
    sys::SpawnOptions o;
    // Debian's interpreter (scripts/setup installs it): a version manager's shim on PATH can
    // take a second per start.
    o.program = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    o.args = {std::string(KESTRAVA_SOURCE_DIR) + "/src/ai/testdata/fake_chat.py", "--record", recordPath()};
    o.out = sys::Stdio::Pipe;
    auto p = sys::Process::Spawn(o);
    if (!p) return;
    proc_ = std::move(*p);
    sys::Fd out = proc_->TakeStdout();
    std::string line;
    char ch;
    while (line.size() < 16) {
      auto n = sys::ReadSome(out.Get(), &ch, 1);
      if (!n || *n == 0 || ch == '\n') break;
      line += ch;
    }
    port_ = std::atoi(line.c_str());
  }
  FakeChat(const FakeChat&) = delete;
  FakeChat& operator=(const FakeChat&) = delete;

  // 0 when the fake could not start.
  int port() const { return port_; }
  // The base URL of one answer mode ("" for the plain answer); see fake_chat.py.
  std::string url(std::string_view mode = {}) const {
    std::string u = "http://127.0.0.1:" + std::to_string(port_);
    if (!mode.empty()) u += "/" + std::string(mode);
    return u;
  }
  std::string recordPath() const { return dir_ / "requests.jsonl"; }

  // Every request received so far, oldest first.
  std::vector<FakeRequest> requests() const {
    std::vector<FakeRequest> out;
    auto text = sys::ReadFile(recordPath());
    if (!text) return out;
    size_t start = 0;
    for (size_t nl; (nl = text->find('\n', start)) != std::string::npos; start = nl + 1) {
      auto v = json::Parse(std::string_view(*text).substr(start, nl - start));
      if (!v || !v->is_object()) continue;
      FakeRequest r;
      r.path = v->value("path", "");
      r.body = v->value("body", "");
      const json::Value headers = v->value("headers", json::Value::object());
      for (auto it = headers.begin(); it != headers.end(); ++it) r.headers[it.key()] = it.value().get<std::string>();
      out.push_back(std::move(r));
    }
    return out;
  }
  size_t count() const { return requests().size(); }

 private:
  sys::testing::TempDir dir_;
  std::unique_ptr<sys::Process> proc_;
  int port_ = 0;
};

}  // namespace kestrava::ai::testing
