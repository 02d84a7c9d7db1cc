#pragma once
// Repositories and history stores for the tests of the diff and history views: git with a
// private configuration and fixed identities and dates, snapshots at fixed times on a past
// day, local time in UTC.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "app/testing/test_files.h"
#include "history/store.h"
#include "sys/testing.h"
#include "base/test_paths.h"

namespace kestrava::app::testing {

// 2026-01-05 09:00:00 UTC, and the history clock's "now" two days later.
inline constexpr int64_t kDay = 1767603600000;
inline constexpr int64_t kNow = kDay + 2 * 86400000;

struct VcsEnv {
  sys::testing::TempDir dir;
  sys::testing::ScopedEnv home{"HOME", dir.path()}, global{"GIT_CONFIG_GLOBAL", dir / "gitconfig"},
      nosystem{"GIT_CONFIG_NOSYSTEM", "1"}, an{"GIT_AUTHOR_NAME", "Ann"}, ae{"GIT_AUTHOR_EMAIL", "ann@example.org"},
      cn{"GIT_COMMITTER_NAME", "Ann"}, ce{"GIT_COMMITTER_EMAIL", "ann@example.org"}, tz{"TZ", "UTC"};
  history::NowFn oldClock = history::setHistoryClock([] { return kNow; });
  int commits = 0;

  VcsEnv() {
    tzset();
    writeFile(dir / "gitconfig", "[init]\n\tdefaultBranch = main\n[core]\n\tquotePath = false\n");
  }
  ~VcsEnv() { history::setHistoryClock(oldClock); }

  // Runs a shell script in a folder; fails the test when it fails.
  static void sh(const std::string& dir, const std::string& script) {
    std::filesystem::create_directories(dir);
    const std::string cmd = "cd '" + dir + "' && (" + script + ") >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << script;
  }
  // Commits everything in the repository with the next fixed date, a minute after the last.
  void commit(const std::string& repo, const std::string& subject) {
    const std::string when = std::to_string(kDay / 1000 + 60 * commits++) + " +0000";
    sh(repo, "git add -A && GIT_AUTHOR_DATE='" + when + "' GIT_COMMITTER_DATE='" + when + "' git commit -qm '" +
                 subject + "'");
  }
  static std::string data(const std::string& name) { return readFile(std::filesystem::path(KESTRAVA_TESTDATA) / name); }
};

// Stores a snapshot of path taken at the time.
inline void snapshotAt(const std::string& path, std::string_view bytes, int64_t when, std::string_view reason = "save",
                       bool dirty = false) {
  auto old = history::setHistoryClock([when] { return when; });
  auto r = history::saveSnapshot(path, bytes, reason, dirty);
  history::setHistoryClock(old);
  ASSERT_TRUE(r) << r.error().Text();
}

}  // namespace kestrava::app::testing
