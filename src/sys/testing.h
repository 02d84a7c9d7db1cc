#pragma once
// Test helpers for code that keeps files and secrets: a temporary folder, an in-memory
// secret store, and a private D-Bus session with an unlocked keyring. Header-only, for tests.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "sys/process.h"
#include "sys/secret_store.h"

namespace kestrava::sys::testing {

// A fresh folder, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    std::string t = (std::filesystem::temp_directory_path() / "kestrava-test-XXXXXX").string();
    if (mkdtemp(t.data())) path_ = t;
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::string path_;
};

inline std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// What /proc tells of a process: its name, state letter, parent and process group.
struct ProcInfo {
  std::string comm;
  char state = 0;
  pid_t parent = 0;
  pid_t group = 0;
};

// Nothing when the process is gone. A process reaped while its stat is read fails the read
// (ESRCH), which a stream would throw on, so the stat is read with one plain read.
inline std::optional<ProcInfo> ReadProcInfo(pid_t pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/stat";
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  char buf[1024];
  const ssize_t got = ::read(fd, buf, sizeof buf);
  ::close(fd);
  if (got <= 0) return std::nullopt;
  const std::string stat(buf, size_t(got));
  const size_t open = stat.find('('), close = stat.rfind(')');
  if (open == std::string::npos || close == std::string::npos) return std::nullopt;
  ProcInfo info{stat.substr(open + 1, close - open - 1)};
  if (std::sscanf(stat.c_str() + close + 1, " %c %d %d", &info.state, &info.parent, &info.group) != 3)
    return std::nullopt;
  return info;
}

// There and not a zombie waiting to be collected.
inline bool Running(pid_t pid) {
  auto info = ReadProcInfo(pid);
  return info && info->state != 'Z';
}

inline void WriteAll(const std::string& path, std::string_view data) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(data.data(), std::streamsize(data.size()));
}

// Sets an environment variable (or unsets it for nullopt) and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = getenv(name)) old_ = old;
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// Polls cond until it holds; the limit only guards against a hang.
template <class F>
bool Eventually(F cond, std::chrono::steady_clock::duration limit = std::chrono::seconds(60)) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!cond()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Skips the test when a peer program is missing (scripts/setup installs them all).
#define KESTRAVA_NEED_PROGRAM(program)                                             \
  do {                                                                             \
    if (!kestrava::sys::LookPath(program)) GTEST_SKIP() << program " is not on PATH"; \
  } while (0)

// A scratch copy of a Go module in "work" (so the folder's name never equals the module
// path's last element), with the go tool's environment for it: empty GOPATH and HOME, nothing
// fetched, and the build cache `gocache` that a whole test run shares (the standard library
// compiles once).
class GoScratch {
 public:
  GoScratch(const std::string& module, std::string gocache) : gocache_(std::move(gocache)) {
    namespace fs = std::filesystem;
    fs::copy(module, root(), fs::copy_options::recursive);
    fs::create_directories(tmp_ / "gopath");
    fs::create_directories(tmp_ / "home");
  }
  // The module's root folder.
  std::string root() const { return tmp_ / "work"; }
  std::string operator/(std::string_view name) const { return root() + "/" + std::string(name); }
  // Extra "KEY=VALUE" entries for the go tool.
  std::vector<std::string> env() const {
    return {"GOPATH=" + tmp_ / "gopath", "HOME=" + tmp_ / "home", "GOPROXY=off", "GOFLAGS=", "GOCACHE=" + gocache_};
  }

 private:
  TempDir tmp_;
  std::string gocache_;
};

// A secret store in memory that can be told to refuse writes.
class MemorySecretStore final : public SecretStore {
 public:
  Result<std::string> Read() override {
    ++reads;
    return value;
  }
  Result<void> Write(std::string_view secret) override {
    ++writes;
    if (failWrites) return Fail("store refused");
    value = secret;
    return Ok();
  }
  Result<void> Remove() override {
    ++removes;
    if (failWrites) return Fail("store refused");
    value.clear();
    return Ok();
  }

  std::string value;
  bool failWrites = false;
  int reads = 0, writes = 0, removes = 0;
};

// The first program of the keyring session that is not on PATH, or empty when all are.
inline std::string MissingKeyringProgram() {
  for (const char* p : {"dbus-run-session", "dbus-send", "gnome-keyring-daemon", "secret-tool", "timeout"}) {
    std::string cmd = std::string("command -v ") + p + " >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) return p;
  }
  return "";
}

struct SessionRun {
  int status = -1;  // the script's exit status
  std::string output;
};

// Runs a shell script inside a private D-Bus session whose Secret Service (gnome-keyring) is
// started and unlocked first; HOME, XDG_RUNTIME_DIR and XDG_CONFIG_HOME point into `home`.
// The keyring daemon is stopped when the script ends, and the bus with the session.
inline SessionRun RunInKeyringSession(const std::string& home, const std::string& script) {
  std::string file = home + "/session.sh";
  WriteAll(
      file,
      "printf pass | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &\n"
      "K=$!\n"
      "i=0\n"
      "until dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \\\n"
      "    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q true; do\n"
      "  i=$((i+1)); if [ $i -gt 400 ]; then echo 'keyring did not start'; kill $K; exit 97; fi\n"
      "  sleep 0.05\n"
      "done\n"
      "( " +
          script +
          "\n)\n"
          "rc=$?\n"
          "kill $K 2>/dev/null; wait $K 2>/dev/null\n"
          "exit $rc\n");
  std::filesystem::create_directories(home + "/run");
  std::filesystem::permissions(home + "/run", std::filesystem::perms::owner_all);
  std::string cmd = "env -u DBUS_SESSION_BUS_ADDRESS HOME='" + home + "' XDG_RUNTIME_DIR='" + home +
                    "/run' XDG_CONFIG_HOME='" + home + "/cfg' timeout 120 dbus-run-session -- sh '" + file +
                    "' 2>&1";
  SessionRun run;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return run;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) run.output.append(buf, n);
  int st = pclose(p);
  run.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return run;
}

// This test program's own path, to run one of its tests inside a session.
inline std::string SelfPath() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

}  // namespace kestrava::sys::testing
