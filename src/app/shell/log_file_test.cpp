/*
 * Runs rotateLog and SetupLog on real files in temporary folders and reads back what is left on
 * disk. The rotation cases come from a table, while the logging test lets several threads write
 * through the installed sink and compares the log file with a captured standard error. The log
 * sink, descriptor 2 and the environment belong to the whole process, so a test has to put back
 * what it changes there.
 */
#include "app/shell/log_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "base/log.h"
#include "sys/testing.h"

namespace kestrava::app {
namespace {

namespace fs = std::filesystem;
using sys::testing::ReadAll;
using sys::testing::ScopedEnv;
using sys::testing::TempDir;
using sys::testing::WriteAll;

TEST(RotateLog, MovesOnlyALogOverTheLimit) {
  struct Case {
    std::string name;
    int64_t size;
    bool folderInTheWay;  // ".1" is a non-empty folder, so the move fails
    bool moved;
  };
  // kLogLimit is 4 * 1024 * 1024 = 4194304 bytes and rotateLog returns while the size is <= limit,
  // so a log of 4194304 bytes stays and one of 4194305 moves.
  const Case cases[] = {
      {"exactly the limit", kLogLimit, false, false},
      {"one byte more", kLogLimit + 1, false, true},
      {"small", 10, false, false},
      {"the move fails", kLogLimit + 1, true, false},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const std::string log = dir / "kestrava.log", old = log + ".1";
    WriteAll(log, std::string(size_t(c.size), 'x'));
    // unlink does not remove a folder and rename does not put a file over one, so the log must
    // stay in place for further appending.
    if (c.folderInTheWay) {
      fs::create_directories(old);
      WriteAll(old + "/keep", "k");
    } else {
      WriteAll(old, "older copy");
    }
    LogCapture logs;
    rotateLog(log, kLogLimit);
    if (c.moved) {
      EXPECT_FALSE(fs::exists(log)) << c.name;
      EXPECT_EQ(int64_t(fs::file_size(old)), c.size) << c.name;
    } else {
      EXPECT_EQ(int64_t(fs::file_size(log)), c.size) << c.name;
    }
    if (c.folderInTheWay) {
      ASSERT_EQ(logs.Lines().size(), 1u) << c.name;
      // Only the start is compared, since the paths and the system's error text follow it.
      EXPECT_EQ(logs.Lines()[0].rfind("日志轮转失败，继续追加：rename ", 0), 0u) << logs.Text();
      EXPECT_TRUE(fs::exists(old + "/keep"));
    } else {
      EXPECT_EQ(logs.Text(), "") << c.name;
      // A log that stays must leave the older copy alone: rotateLog returns before its unlink.
      if (!c.moved) { EXPECT_EQ(ReadAll(old), "older copy") << c.name; }
    }
  }
  TempDir dir;
  rotateLog(dir / "missing.log", kLogLimit);  // nothing to examine: nothing happens
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

// Sends standard error to a file while it lives.
class StderrToFile {
 public:
  explicit StderrToFile(const std::string& path) {
    // The duplicate keeps the real standard error open for the destructor to put back. After dup2,
    // descriptor 2 refers to the file by itself, so fd can be closed.
    saved_ = dup(STDERR_FILENO);
    int fd = open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
    dup2(fd, STDERR_FILENO);
    close(fd);
  }
  ~StderrToFile() {
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }

 private:
  int saved_;
};

TEST(SetupLog, EveryLineToTheFileAndStandardErrorWholeAndStamped) {
  TempDir dir;
  ScopedEnv cache("XDG_CACHE_HOME", dir.path());
  const std::string log = dir / "kestrava/kestrava.log";
  fs::create_directories(dir / "kestrava");
  WriteAll(log, std::string(size_t(kLogLimit + 1), 'x'));  // rotated by this start

  constexpr int kThreads = 8, kLines = 200;
  {
    StderrToFile err(dir / "stderr.txt");
    ASSERT_EQ(SetupLog(), log);
    EXPECT_EQ(logPath(), log);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++) {
      threads.emplace_back([t] {
        // Each thread repeats its own letter, 50 to 249 times, so a torn or mixed line fails the
        // checks below.
        for (int i = 0; i < kLines; i++) Logf("thread %d line %d %s", t, i, std::string(size_t(50 + i), 'a' + t));
      });
    }
    for (auto& th : threads) th.join();
    Logf("ends with its own break\n");
    SetLogSink({});  // closes the file
  }
  EXPECT_EQ(fs::file_size(log + ".1"), uint64_t(kLogLimit + 1));

  const std::string text = ReadAll(log);
  EXPECT_EQ(ReadAll(dir / "stderr.txt"), text);
  const std::regex line(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d\.\d{6} thread (\d) line (\d+) ([a-h]+))");
  std::istringstream in(text);
  std::string l;
  // Lines of different threads may interleave freely; next[t] is the line number expected next
  // from thread t.
  std::vector<int> next(kThreads, 0);
  int count = 0;
  while (std::getline(in, l)) {
    std::smatch m;
    if (l.ends_with(" ends with its own break")) continue;
    ASSERT_TRUE(std::regex_match(l, m, line)) << l;
    const int t = std::stoi(m[1]), i = std::stoi(m[2]);
    EXPECT_EQ(i, next[t]++) << "lines of one thread keep their order";
    EXPECT_EQ(m[3].str(), std::string(size_t(50 + i), char('a' + t)));
    count++;
  }
  EXPECT_EQ(count, kThreads * kLines);
  EXPECT_TRUE(text.ends_with(" ends with its own break\n")) << "no second line break";
}

TEST(SetupLog, NoCacheFolderMeansNoFile) {
  ScopedEnv cache("XDG_CACHE_HOME", std::nullopt), home("HOME", std::nullopt);
  EXPECT_EQ(SetupLog(), "");
  TempDir dir;
  WriteAll(dir / "file", "");
  ScopedEnv blocked("XDG_CACHE_HOME", dir / "file");  // a file where the folder would go
  EXPECT_EQ(SetupLog(), "");
}

}  // namespace
}  // namespace kestrava::app
