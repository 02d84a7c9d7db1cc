/*
 * Crashes a separate probe program in a chosen way, then checks how it ended and what it left in
 * crash.log. The test process forks, the child becomes the probe under an environment built from
 * nothing, and the wait status comes back, so the fault never hits the tests themselves. Each test
 * points the probe at a temporary or absent configuration folder and compares the block's layout,
 * its time stamp or the number of blocks with what that folder should give.
 */
#include "app/shell/crash_log.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "base/test_paths.h"
#include "sys/testing.h"

namespace kestrava::app {
namespace {

using sys::testing::ReadAll;
using sys::testing::TempDir;

// Runs the probe with exactly the given environment, in folder cwd; answers its wait status.
int runProbe(const std::string& kase, const std::vector<std::string>& env, const std::string& cwd) {
  pid_t pid = fork();
  if (pid == 0) {
    // Exit codes 120 and 121 tell a failed chdir or exec from a crash, since WIFSIGNALED is false
    // for both. _exit skips the exit handlers and stdio buffers copied from the test process.
    if (chdir(cwd.c_str()) != 0) _exit(120);
    const rlimit noCore{0, 0};  // a core file would land in cwd
    setrlimit(RLIMIT_CORE, &noCore);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    // The probe's own messages (the runtime's "terminate called ...") are not the test's.
    freopen("/dev/null", "w", stderr);
    execle(KESTRAVA_CRASH_PROBE, KESTRAVA_CRASH_PROBE, kase.c_str(), nullptr, envp.data());
    _exit(121);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

// Same layout as the recorder's stamp but made by localtime_r and strftime, so the recorder's own
// calendar arithmetic is checked against the C library.
std::string localStamp(time_t t) {
  tm local{};
  localtime_r(&t, &local);
  char s[32];
  strftime(s, sizeof s, "%Y-%m-%d %H:%M:%S", &local);
  return s;
}

TEST(CrashRecorder, MainThreadFaultsAreRecordedOthersAreNot) {
  struct Case {
    std::string kase;
    int signal;         // how the process ends, as it would without the recorder
    std::string value;  // "" when no block may be written
  };
  const Case cases[] = {
      {"throw-main", SIGABRT, "boom on main"},
      {"segv-main", SIGSEGV, "SIGSEGV: segmentation violation"},
      {"segv-worker", SIGSEGV, ""},
      {"throw-before", SIGABRT, ""},
  };
  // The last group demands at least one stack line. regex_match must cover the whole text, so a
  // second block or stray output fails too.
  const std::regex block(
      "==== (\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d) ====\npanic: ([^\n]*)\n((?:[^\n]+\n)+)\n\n");
  for (const auto& c : cases) {
    TempDir home;
    const std::string cfg = home / "cfg";
    std::filesystem::create_directories(cfg + "/kestrava");
    const time_t before = time(nullptr);
    const int status = runProbe(c.kase, {"XDG_CONFIG_HOME=" + cfg, "HOME=" + home.path()}, home.path());
    const time_t after = time(nullptr);
    ASSERT_TRUE(WIFSIGNALED(status)) << c.kase << " status " << status;
    EXPECT_EQ(WTERMSIG(status), c.signal) << c.kase;

    const std::string log = cfg + "/kestrava/crash.log";
    if (c.value.empty()) {
      EXPECT_FALSE(std::filesystem::exists(log)) << c.kase;
      continue;
    }
    const std::string text = ReadAll(log);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(text, m, block)) << c.kase << ":\n" << text;
    EXPECT_EQ(m[2].str(), c.value) << c.kase;
    bool near = false;
    // The stamp has whole seconds and the crash falls somewhere between the two clock readings, so
    // every second in that span is tried with one spare on each side: before 100 and after 101 try
    // 99 to 102.
    for (time_t t = before - 1; t <= after + 1; t++) near = near || m[1].str() == localStamp(t);
    EXPECT_TRUE(near) << c.kase << " stamped " << m[1].str();
  }
}

TEST(CrashRecorder, BlocksAreAppended) {
  TempDir home;
  const std::string cfg = home / "cfg";
  std::filesystem::create_directories(cfg + "/kestrava");
  for (int i = 0; i < 2; i++) runProbe("segv-main", {"XDG_CONFIG_HOME=" + cfg}, home.path());
  const std::string text = ReadAll(cfg + "/kestrava/crash.log");
  size_t blocks = 0;
  // The first header starts the file with no newline before it; later ones are found by the
  // newline in front.
  for (size_t at = text.find("==== "); at != std::string::npos; at = text.find("\n==== ", at + 1)) blocks++;
  EXPECT_EQ(blocks, 2u) << text;
}

TEST(CrashRecorder, NoConfigurationFolderWritesNothing) {
  // Neither variable set: no path at all. A folder that does not exist: never made.
  for (const std::vector<std::string>& env :
       {std::vector<std::string>{}, std::vector<std::string>{"XDG_CONFIG_HOME=/nonexistent-kestrava-cfg"}}) {
    TempDir cwd;
    const int status = runProbe("segv-main", env, cwd.path());
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    // Catches a log written relative to the current folder, which a path built from an empty
    // folder name could cause.
    EXPECT_TRUE(std::filesystem::is_empty(cwd.path()));
    EXPECT_FALSE(std::filesystem::exists("/nonexistent-kestrava-cfg"));
  }
}

}  // namespace
}  // namespace kestrava::app
