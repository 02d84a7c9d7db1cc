// A language server's pipes passed through unchanged, timing its answers to one method: for
// every request of KESTRAVA_RELAY_METHOD ("textDocument/completion" when unset), the
// steady-clock nanoseconds when its frame was written to the server and when the response
// frame was read back are appended to LOG as "ID WRITTEN READ".
// Usage: lsp_relay LOG SERVER [ARGS...]. For assist_bench and edits_bench.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace {

std::mutex mu;
std::map<long, long long> pending;  // request id -> written at
FILE* logFile = nullptr;

long long now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// One frame (header and body) read whole from fd; none at the end of the stream.
std::optional<std::string> readFrame(int fd, std::string& buf, std::string& body) {
  auto fill = [&] {
    char tmp[65536];
    const ssize_t n = read(fd, tmp, sizeof tmp);
    if (n <= 0) return false;
    buf.append(tmp, size_t(n));
    return true;
  };
  size_t end;
  while ((end = buf.find("\r\n\r\n")) == std::string::npos)
    if (!fill()) return std::nullopt;
  const size_t at = buf.find("Content-Length:");
  const size_t len = at < end ? size_t(std::strtoul(buf.c_str() + at + 15, nullptr, 10)) : 0;
  while (buf.size() < end + 4 + len)
    if (!fill()) return std::nullopt;
  std::string frame = buf.substr(0, end + 4 + len);
  body = buf.substr(end + 4, len);
  buf.erase(0, end + 4 + len);
  return frame;
}

std::optional<long> idOf(const std::string& body) {
  const size_t at = body.rfind("\"id\":");
  if (at == std::string::npos) return std::nullopt;
  return std::strtol(body.c_str() + at + 5, nullptr, 10);
}

bool writeAll(int fd, const std::string& s) {
  for (size_t off = 0; off < s.size();) {
    const ssize_t n = write(fd, s.data() + off, s.size() - off);
    if (n <= 0) return false;
    off += size_t(n);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  signal(SIGPIPE, SIG_IGN);
  logFile = std::fopen(argv[1], "a");
  int in[2], out[2];
  if (!logFile || pipe(in) != 0 || pipe(out) != 0) return 2;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    close(in[1]);
    close(out[0]);
    execvp(argv[2], argv + 2);
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  const char* method = std::getenv("KESTRAVA_RELAY_METHOD");
  const std::string timed = "\"" + std::string(method && *method ? method : "textDocument/completion") + "\"";
  std::thread up([&] {
    std::string buf, body;
    while (auto f = readFrame(0, buf, body)) {
      const bool isTimed = body.find(timed) != std::string::npos;
      if (!writeAll(in[1], *f)) break;
      if (auto id = idOf(body); isTimed && id) {
        std::lock_guard lock(mu);
        pending[*id] = now();
      }
    }
    close(in[1]);
  });
  std::string buf, body;
  while (auto f = readFrame(out[0], buf, body)) {
    const long long read = now();
    if (body.find("\"method\"") == std::string::npos)
      if (auto id = idOf(body)) {
        std::lock_guard lock(mu);
        if (auto it = pending.find(*id); it != pending.end()) {
          std::fprintf(logFile, "%ld %lld %lld\n", *id, it->second, read);
          std::fflush(logFile);
          pending.erase(it);
        }
      }
    if (!writeAll(1, *f)) break;
  }
  close(1);
  int status = 0;
  waitpid(pid, &status, 0);
  up.detach();
  return 0;
}
