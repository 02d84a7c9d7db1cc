#include "app/shell/log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>
#include <system_error>

#include "app/shell/write_fd.h"
#include "base/log.h"
#include "sys/config_dir.h"
#include "sys/files.h"
#include "sys/path.h"

namespace kestrava::app {

namespace {

std::string theLogPath;

// The sink owns the descriptor; a mutex keeps the lines of concurrent loggers whole and in
// the same order in both outputs.
struct FileSink {
  explicit FileSink(int f) : fd(f) {}
  ~FileSink() { close(fd); }
  void operator()(std::string_view message) {
    const std::string line = logLine(message);
    // One write per line and output, so other processes appending there never split ours.
    std::lock_guard lock(mu);
    writeFd(fd, line);
    writeFd(STDERR_FILENO, line);
  }
  int fd;
  std::mutex mu;
};

}  // namespace

std::string logLine(std::string_view message) {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  localtime_r(&ts.tv_sec, &local);
  char stamp[40];
  std::snprintf(stamp, sizeof stamp, "%04d/%02d/%02d %02d:%02d:%02d.%06ld ", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                long(ts.tv_nsec / 1000));
  std::string line = stamp;
  line += message;
  if (line.empty() || line.back() != '\n') line += '\n';
  return line;
}

void rotateLog(const std::string& path, int64_t limit) {
  struct stat st{};
  if (stat(path.c_str(), &st) != 0 || st.st_size <= limit) return;
  const std::string old = path + ".1";
  unlink(old.c_str());
  if (rename(path.c_str(), old.c_str()) != 0) {
    const Error err(Sprintf("rename %s %s: %s", path, old, std::generic_category().message(errno)));
    Logf("日志轮转失败，继续追加：%v", err);
  }
}

std::string SetupLog() {
  const std::string dir = sys::cacheDir();
  if (dir.empty() || !sys::MakeDirs(dir, 0755)) return "";
  const std::string path = sys::JoinPath(dir, "kestrava.log");
  rotateLog(path, kLogLimit);
  // Close-on-exec: servers, tasks and terminals started later must not inherit the log.
  const int fd = open(path.c_str(), O_APPEND | O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
  if (fd < 0) return "";
  auto sink = std::make_shared<FileSink>(fd);
  SetLogSink([sink](std::string_view message) { (*sink)(message); });
  theLogPath = path;
  return path;
}

const std::string& logPath() { return theLogPath; }

}  // namespace kestrava::app
