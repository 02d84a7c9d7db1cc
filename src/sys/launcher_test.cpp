// Opening with the default application and revealing in the file manager, each test in a
// private session bus with its own desktop files: a recorder script is the default
// application of text files and folders, and a fake file manager may own its bus name.
#include "sys/launcher.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include "sys/testing.h"
#include "base/test_paths.h"

extern char** environ;

namespace kestrava::sys {
namespace {

using testing::Eventually;
using testing::ReadAll;
using testing::TempDir;
using testing::WriteAll;

constexpr const char* InnerVar = "KESTRAVA_LAUNCHER_ROOT";

bool haveSessionTools() {
  return std::system("command -v dbus-run-session >/dev/null 2>&1") == 0 &&
         std::system("/usr/bin/python3 -c 'import dbus, gi' >/dev/null 2>&1") == 0;
}

// Outside the session: lays out the folders, then runs this one test again inside a
// private bus with XDG_* pointing there. Answers true inside (run the body).
bool inSession(TempDir& root) {
  if (getenv(InnerVar)) return true;
  if (!haveSessionTools()) {
    ADD_FAILURE() << "dbus-run-session or python3-dbus missing (scripts/setup installs them)";
    return false;
  }
  const std::string r = root.path();
  std::filesystem::create_directories(r + "/data/applications");
  std::filesystem::create_directories(r + "/config");
  std::filesystem::create_directories(r + "/sys");
  std::filesystem::create_directory_symlink("/usr/share/mime", r + "/sys/mime");  // file types only
  WriteAll(r + "/recorder.sh", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + r + "/opened'\n");
  std::filesystem::permissions(r + "/recorder.sh", std::filesystem::perms::owner_all);
  WriteAll(r + "/data/applications/kestrava-recorder.desktop",
           "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + r +
               "/recorder.sh %u\nMimeType=text/plain;inode/directory;\nNoDisplay=true\n");
  WriteAll(r + "/config/mimeapps.list",
           "[Default Applications]\ntext/plain=kestrava-recorder.desktop\n"
           "inode/directory=kestrava-recorder.desktop\n");
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string cmd = "env -u DBUS_SESSION_BUS_ADDRESS " + std::string(InnerVar) + "='" + r +
                          "' XDG_DATA_HOME='" + r + "/data' XDG_CONFIG_HOME='" + r +
                          "/config' XDG_DATA_DIRS='" + r + "/sys' timeout 60 dbus-run-session -- '" +
                          testing::SelfPath() + "' --gtest_filter='" + info->test_suite_name() + "." +
                          info->name() + "' 2>&1";
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  char buf[4096];
  for (size_t n; p && (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  const int st = p ? pclose(p) : -1;
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << out;
  return false;
}

std::string root() { return getenv(InnerVar); }

// The recorder's lines once it has written n of them (it runs on its own).
std::string waitOpened(size_t n) {
  std::string s;
  Eventually([&] {
    s = ReadAll(root() + "/opened");
    return size_t(std::count(s.begin(), s.end(), '\n')) >= n;
  });
  return s;
}

class FakeFileManager {
 public:
  FakeFileManager() {
    const std::string script = std::string(KESTRAVA_TESTDATA) + "/fake_file_manager.py";
    record_ = root() + "/shown", ready_ = root() + "/ready";
    const char* argv[] = {"/usr/bin/python3", script.c_str(), record_.c_str(), ready_.c_str(), nullptr};
    if (posix_spawn(&pid_, argv[0], nullptr, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = 0;
    if (pid_) Eventually([&] { return !ReadAll(ready_).empty(); });
  }
  ~FakeFileManager() {
    if (!pid_) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  bool ready() const { return !ReadAll(ready_).empty(); }
  std::string shown() const { return ReadAll(record_); }

 private:
  pid_t pid_ = 0;
  std::string record_, ready_;
};

TEST(Launcher, RevealAsksTheFileManagerOfTheSessionForTheFilesUri) {
  TempDir t;
  if (!inSession(t)) return;
  std::filesystem::create_directories(root() + "/work dir");
  const std::string file = root() + "/work dir/main 说明.go";
  WriteAll(file, "package main\n");
  FakeFileManager fm;
  ASSERT_TRUE(fm.ready());
  Result<void> r = RevealInFileManager(file);
  ASSERT_TRUE(r) << r.error().Text();
  EXPECT_EQ(fm.shown(), "file://" + root() + "/work%20dir/main%20%E8%AF%B4%E6%98%8E.go\n");
  EXPECT_EQ(ReadAll(root() + "/opened"), "");  // no folder opened besides
}

TEST(Launcher, RevealWithoutAFileManagerOpensTheParentFolder) {
  TempDir t;
  if (!inSession(t)) return;
  std::filesystem::create_directories(root() + "/proj");
  WriteAll(root() + "/proj/a.go", "package a\n");
  Result<void> r = RevealInFileManager(root() + "/proj/a.go");
  ASSERT_TRUE(r) << r.error().Text();
  EXPECT_EQ(waitOpened(1), root() + "/proj\n");  // gio hands a local file's path
}

TEST(Launcher, OpenWithDefaultAppStartsTheHandlerOnTheFileUri) {
  TempDir t;
  if (!inSession(t)) return;
  const std::string file = root() + "/read me.txt";
  WriteAll(file, "plain text\n");
  Result<void> r = OpenWithDefaultApp(file);
  ASSERT_TRUE(r) << r.error().Text();
  EXPECT_EQ(waitOpened(1), root() + "/read me.txt\n");  // gio hands a local file's path
}

TEST(Launcher, OpenWithoutAHandlerAnswersGiosError) {
  TempDir t;
  if (!inSession(t)) return;
  const std::string file = root() + "/blob.kbin";
  WriteAll(file, std::string("\x00\x01\x02\xff\xfe binary", 13));
  Result<void> r = OpenWithDefaultApp(file);
  ASSERT_FALSE(r);
  EXPECT_FALSE(r.error().Text().empty());
  EXPECT_EQ(ReadAll(root() + "/opened"), "");
}

}  // namespace
}  // namespace kestrava::sys
