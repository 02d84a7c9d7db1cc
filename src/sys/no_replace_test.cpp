/*
 * Checks on a real file system that a taken name is refused and that failures change nothing. The
 * table tests prepare a fresh temporary folder per case, make one call and compare the result, the
 * error text and the folder's names. Process-wide settings that a test alters, such as the umask
 * or the file size limit, are put back right after the call, before expectations run.
 */
#include "sys/no_replace.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <set>

#include "sys/testing.h"

namespace kestrava::sys {
namespace {

namespace fs = std::filesystem;
using testing::ReadAll;
using testing::TempDir;
using testing::WriteAll;

// Names of one level only, hidden ones included, so a forgotten temporary file, which starts with
// a dot, would show up.
std::set<std::string> names(const std::string& dir) {
  std::set<std::string> out;
  for (auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
  return out;
}

TEST(CreateNewFile, NeverReplacesAndLeavesNothingOnFailure) {
  struct Case {
    std::string name;
    std::function<void(const TempDir&)> before;
    std::string path;  // relative to the folder
    bool ok;
    std::string errorHas;
    // The names expected in the folder afterwards, for failures as well as successes.
    std::set<std::string> after;
  };
  const Case cases[] = {
      {"new", [](const TempDir&) {}, "f.go", true, "", {"f.go"}},
      {"existing file", [](const TempDir& d) { WriteAll(d / "f.go", "keep"); }, "f.go", false, "file exists", {"f.go"}},
      {"dangling link", [](const TempDir& d) { fs::create_symlink(d / "gone", d / "f.go"); }, "f.go", false,
       "file exists", {"f.go"}},
      {"existing folder", [](const TempDir& d) { fs::create_directory(d / "f.go"); }, "f.go", false, "file exists",
       {"f.go"}},
      {"missing folder", [](const TempDir&) {}, "no/f.go", false, "no such file or directory", {}},
  };
  for (const Case& c : cases) {
    TempDir d;
    c.before(d);
    // Remembers the old content, to show later that a refused call left it alone. For the dangling
    // link and the folder it stays empty and isn't compared.
    const std::string before = fs::is_regular_file(d / c.path) ? ReadAll(d / c.path) : "";
    // Under this mask a mode given to open would shrink from 0644 to 0600, so the check below
    // proves that it was set separately.
    const mode_t mask = umask(077);
    auto r = CreateNewFile(d / c.path, "package x\n", 0644);
    umask(mask);
    EXPECT_EQ(bool(r), c.ok) << c.name;
    if (!r) {
      EXPECT_NE(r.error().Text().find(c.errorHas), std::string::npos) << c.name << ": " << r.error().Text();
    }
    EXPECT_EQ(names(d.path()), c.after) << c.name << ": no temporary file is left";
    if (c.ok) {
      EXPECT_EQ(ReadAll(d / c.path), "package x\n") << c.name;
      struct stat st;
      ASSERT_EQ(stat((d / c.path).c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0644u) << c.name << ": the mode whatever the umask";
    } else if (fs::is_regular_file(d / c.path)) {
      EXPECT_EQ(ReadAll(d / c.path), before) << c.name;
    }
  }
}

// Uses the file size limit to make a write fail after some bytes have already landed in the
// temporary file.
TEST(CreateNewFile, AWriteThatFailsHalfWayLeavesNoFile) {
  TempDir d;
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Going over the limit raises SIGXFSZ, which kills the process by default; ignored, it lets
  // write fail with an error instead.
  auto prev = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  // Only the soft limit drops, so it can be raised again without privileges. Of the 1000 bytes,
  // 100 fit.
  small.rlim_cur = 100;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  auto r = CreateNewFile(d / "big.go", std::string(1000, 'x'));
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, prev);
  ASSERT_FALSE(r);
  // The text must name the write step, which shows that the call got past creating the file and
  // setting its mode.
  EXPECT_NE(r.error().Text().find("write"), std::string::npos) << r.error().Text();
  EXPECT_TRUE(names(d.path()).empty());
}

TEST(RenameNoReplace, MovesOnlyOntoFreeNames) {
  struct Case {
    std::string name;
    std::function<void(const TempDir&)> before;
    std::string from, to;
    bool ok;
    std::string errorHas;
  };
  const Case cases[] = {
      {"file", [](const TempDir& d) { WriteAll(d / "a", "A"); }, "a", "b", true, ""},
      {"onto a file", [](const TempDir& d) {
         WriteAll(d / "a", "A");
         WriteAll(d / "b", "B");
       }, "a", "b", false,
       "file exists"},
      // rename(2) would replace an empty folder.
      {"folder onto an empty folder",
       [](const TempDir& d) {
         // The source folder has content and the target is empty, the combination a plain rename
         // would accept.
         fs::create_directories(d / "a/in");
         fs::create_directory(d / "b");
       }, "a", "b", false,
       "file exists"},
      {"missing source", [](const TempDir&) {}, "a", "b", false, "no such file or directory"},
      {"into a missing folder", [](const TempDir& d) { WriteAll(d / "a", "A"); }, "a", "no/b", false,
       "no such file or directory"},
  };
  for (const Case& c : cases) {
    TempDir d;
    c.before(d);
    // Taken after the setup, so a failed rename can be held against exactly what was there.
    const std::set<std::string> before = names(d.path());
    auto r = RenameNoReplace(d / c.from, d / c.to);
    EXPECT_EQ(bool(r), c.ok) << c.name;
    if (r) {
      EXPECT_FALSE(fs::exists(d / c.from)) << c.name;
      // The single case expected to succeed moves a file that holds "A".
      EXPECT_EQ(ReadAll(d / c.to), "A") << c.name;
    } else {
      EXPECT_NE(r.error().Text().find(c.errorHas), std::string::npos) << c.name << ": " << r.error().Text();
      EXPECT_NE(r.error().Text().find(d / c.from), std::string::npos) << c.name << ": the error names the entry";
      EXPECT_EQ(names(d.path()), before) << c.name;
    }
  }
  // The table compares names only; this repeats the refused rename to check that both contents
  // survive.
  TempDir d;
  WriteAll(d / "a", "A");
  WriteAll(d / "b", "B");
  ASSERT_FALSE(RenameNoReplace(d / "a", d / "b"));
  EXPECT_EQ(ReadAll(d / "a"), "A");
  EXPECT_EQ(ReadAll(d / "b"), "B");
}

TEST(SameFile, OneInodeOnly) {
  TempDir d;
  WriteAll(d / "a", "x");
  // Equal content in a separate file, so a comparison by content would wrongly match.
  WriteAll(d / "b", "x");
  ASSERT_EQ(link((d / "a").c_str(), (d / "hard").c_str()), 0);
  fs::create_symlink(d / "a", d / "soft");
  EXPECT_TRUE(SameFile(d / "a", d / "a"));
  EXPECT_TRUE(SameFile(d / "a", d / "hard"));
  EXPECT_FALSE(SameFile(d / "a", d / "b"));
  EXPECT_FALSE(SameFile(d / "a", d / "soft")) << "a link is an entry of its own";
  EXPECT_FALSE(SameFile(d / "a", d / "missing"));
}

}  // namespace
}  // namespace kestrava::sys
