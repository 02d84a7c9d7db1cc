#include "app/shell/crash_log.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <exception>
#include <string>

#include "app/shell/write_fd.h"
#include "sys/config_dir.h"
#include "sys/path.h"

namespace kestrava::app {

namespace {

// Set once by installCrashRecorder, read by the handlers; plain data only.
char crashPath[4096];
pid_t mainTid = 0;
long utcOffset = 0;  // seconds east of UTC at install
std::terminate_handler previousTerminate = nullptr;
constexpr std::array kFatalSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// A stack overflow leaves no stack for the handler: it runs on this one.
alignas(16) char altStack[64 * 1024];

// Writes v with at least `width` digits into out; returns the end.
char* digits(char* out, long v, int width) {
  char tmp[24];
  int n = 0;
  do {
    tmp[n++] = char('0' + v % 10);
    v /= 10;
  } while (v > 0 || n < width);
  while (n > 0) *out++ = tmp[--n];
  return out;
}

// "YYYY-MM-DD HH:MM:SS" of local time from the offset taken at install (localtime_r is not
// safe in a signal handler). Days to a civil date after H. Hinnant's days_from_civil inverse.
size_t formatNow(char* out) {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  long t = long(ts.tv_sec) + utcOffset;
  long days = t / 86400, secs = t % 86400;
  if (secs < 0) {
    secs += 86400;
    days -= 1;
  }
  const long z = days + 719468;
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const long doe = z - era * 146097;
  const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long mp = (5 * doy + 2) / 153;
  const long day = doy - (153 * mp + 2) / 5 + 1;
  const long month = mp < 10 ? mp + 3 : mp - 9;
  const long year = yoe + era * 400 + (month <= 2);
  char* p = out;
  p = digits(p, year, 4);
  *p++ = '-';
  p = digits(p, month, 2);
  *p++ = '-';
  p = digits(p, day, 2);
  *p++ = ' ';
  p = digits(p, secs / 3600, 2);
  *p++ = ':';
  p = digits(p, secs / 60 % 60, 2);
  *p++ = ':';
  p = digits(p, secs % 60, 2);
  return size_t(p - out);
}

bool onMainThread() { return mainTid != 0 && gettid() == mainTid; }

std::string_view signalName(int sig) {
  switch (sig) {
    case SIGSEGV: return "SIGSEGV: segmentation violation";
    case SIGBUS: return "SIGBUS: bus error";
    case SIGFPE: return "SIGFPE: floating-point exception";
    case SIGILL: return "SIGILL: illegal instruction";
    case SIGABRT: return "SIGABRT: abort";
    default: return "fatal signal";
  }
}

// The default action is put back and the signal raised again; it is blocked while the
// handler runs, so it ends the process as soon as the handler returns.
void onFatalSignal(int sig) {
  if (onMainThread()) writeCrashLog(signalName(sig));
  signal(sig, SIG_DFL);
  raise(sig);
}

void onTerminate() {
  if (onMainThread()) {
    std::string what = "unknown exception";
    if (auto e = std::current_exception()) {
      try {
        std::rethrow_exception(e);
      } catch (const std::exception& ex) {
        what = ex.what();
      } catch (...) {
      }
    }
    writeCrashLog(what);
    signal(SIGABRT, SIG_DFL);  // the abort that follows is already recorded
  }
  if (previousTerminate) previousTerminate();
  std::abort();
}

}  // namespace

void writeCrashLog(std::string_view value) {
  if (crashPath[0] == '\0') return;
  const int fd = open(crashPath, O_APPEND | O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
  if (fd < 0) return;
  char when[32];
  const size_t n = formatNow(when);
  writeFd(fd, "==== ");
  writeFd(fd, std::string_view(when, n));
  writeFd(fd, " ====\npanic: ");
  writeFd(fd, value);
  writeFd(fd, "\n");
  void* frames[64];
  const int depth = backtrace(frames, 64);
  backtrace_symbols_fd(frames, depth, fd);
  writeFd(fd, "\n\n");
  close(fd);
}

void installCrashRecorder() {
  const std::string dir = sys::sessionDir();
  const std::string path = dir.empty() ? "" : sys::JoinPath(dir, "crash.log");
  if (path.size() < sizeof crashPath) std::memcpy(crashPath, path.c_str(), path.size() + 1);
  mainTid = gettid();
  const time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  utcOffset = local.tm_gmtoff;
  // The first backtrace loads the unwinder; a signal handler must not be the one to do it.
  void* frame[1];
  backtrace(frame, 1);

  stack_t ss{};
  ss.ss_sp = altStack;
  ss.ss_size = sizeof altStack;
  sigaltstack(&ss, nullptr);
  struct sigaction sa{};
  sa.sa_handler = onFatalSignal;
  sa.sa_flags = SA_ONSTACK;
  sigemptyset(&sa.sa_mask);
  for (int sig : kFatalSignals) sigaction(sig, &sa, nullptr);
  previousTerminate = std::set_terminate(onTerminate);
}

}  // namespace kestrava::app
