/*
 * Checks whole-file reading, atomic replacement and folder creation on real files in temporary
 * folders. The write tests look at three things after a call: the content, the permission bits,
 * and the list of names in the folder, which would betray a temporary file left behind. Failures
 * are provoked for real, with a file-size limit, a fill function that returns an error, and a
 * child process killed in the middle of a save. Process-wide settings such as the umask are put
 * back before the first assertion on the result.
 */
#include "sys/files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sys/resource.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>

#include <csignal>
#include <filesystem>

#include "sys/testing.h"

namespace kestrava::sys {
namespace {

using testing::ReadAll;
using testing::TempDir;
using testing::WriteAll;
namespace fs = std::filesystem;

mode_t modeOf(const std::string& p) {
  struct stat st;
  EXPECT_EQ(stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

bool isLink(const std::string& p) {
  struct stat st;
  return lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Names in a folder, to see that no temporary file is left behind.
std::vector<std::string> names(const std::string& dir) {
  std::vector<std::string> out;
  // The iterator also lists names that start with a dot, so a forgotten temporary file shows up;
  // sorting is needed because folder order is unspecified.
  for (auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(WriteFileAtomic, NewFileIs0644WhateverTheUmask) {
  TempDir d;
  // Under this umask a plain create with 0644 would end as 0600. WriteFileAtomic sets the mode
  // with fchmod, which ignores the umask.
  mode_t old = umask(077);
  auto r = WriteFileAtomic(d / "f.json", "{}");
  umask(old);
  ASSERT_TRUE(r) << r.error().Text();
  EXPECT_EQ(ReadAll(d / "f.json"), "{}");
  EXPECT_EQ(modeOf(d / "f.json"), 0644u);
  EXPECT_EQ(names(d.path()), std::vector<std::string>{"f.json"});
}

TEST(WriteFileAtomic, ModesOfExistingFiles) {
  TempDir d;
  WriteAll(d / "kept", "old");
  chmod((d / "kept").c_str(), 0640);
  ASSERT_TRUE(WriteFileAtomic(d / "kept", "new"));
  EXPECT_EQ(modeOf(d / "kept"), 0640u);
  EXPECT_EQ(ReadAll(d / "kept"), "new");

  WriteAll(d / "secret", "old");
  chmod((d / "secret").c_str(), 0644);
  ASSERT_TRUE(WriteFileAtomic(d / "secret", "s", {.newMode = 0600, .forceMode = true}));
  EXPECT_EQ(modeOf(d / "secret"), 0600u);
}

TEST(WriteFileAtomic, LinksStayLinks) {
  TempDir d;
  fs::create_directories(d / "real");
  fs::create_directories(d / "links");
  WriteAll(d / "real/settings.json", "old");
  chmod((d / "real/settings.json").c_str(), 0600);
  // links/a -> b (relative) -> ../real/settings.json (relative to links/)
  fs::create_symlink("b", d / "links/a");
  fs::create_symlink("../real/settings.json", d / "links/b");

  // Resolved in two hops, each relative to the link's own folder: links/a to links/b, then to
  // real/settings.json. The temporary file is therefore made in real, not in links.
  ASSERT_TRUE(WriteFileAtomic(d / "links/a", "new"));
  EXPECT_TRUE(isLink(d / "links/a"));
  EXPECT_TRUE(isLink(d / "links/b"));
  EXPECT_EQ(ReadAll(d / "real/settings.json"), "new");
  EXPECT_EQ(modeOf(d / "real/settings.json"), 0600u);
  EXPECT_EQ(names(d / "real"), std::vector<std::string>{"settings.json"});
  EXPECT_EQ(names(d / "links"), (std::vector<std::string>{"a", "b"}));

  // A link whose target does not exist yet creates the target.
  fs::create_symlink(d / "real/later.json", d / "links/dangling");
  ASSERT_TRUE(WriteFileAtomic(d / "links/dangling", "x"));
  EXPECT_TRUE(isLink(d / "links/dangling"));
  EXPECT_EQ(ReadAll(d / "real/later.json"), "x");
  EXPECT_EQ(modeOf(d / "real/later.json"), 0644u);

  // The link names itself, so resolveLinks gives up after 40 hops with ELOOP.
  fs::create_symlink("loop", d / "links/loop");
  EXPECT_FALSE(WriteFileAtomic(d / "links/loop", "x"));
}

TEST(WriteFileAtomic, FailedWriteLeavesTheOldFile) {
  TempDir d;
  std::string old(300, 'o');
  WriteAll(d / "f", old);
  // The file-size limit makes write() fail half-way, the way a full disk does.
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Going over the limit raises SIGXFSZ, which would end the process. Ignored, it lets write()
  // return an error: the first call stores 100 of the 1000 bytes and the next one fails.
  auto prevHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  // Only the soft limit is lowered, so it can be raised again without privileges.
  small.rlim_cur = 100;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  auto r = WriteFileAtomic(d / "f", std::string(1000, 'n'));
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, prevHandler);

  ASSERT_FALSE(r);
  EXPECT_NE(r.error().Text().find("write "), std::string::npos) << r.error().Text();
  EXPECT_EQ(ReadAll(d / "f"), old);
  EXPECT_EQ(names(d.path()), std::vector<std::string>{"f"});
}

TEST(WriteFileAtomic, WriterErrorLeavesTheOldFile) {
  TempDir d;
  WriteAll(d / "f", "old");
  ASSERT_EQ(chmod((d / "f").c_str(), 0640), 0);
  auto r = WriteFileAtomic(d / "f", [](int fd) -> Result<void> {
    EXPECT_EQ(write(fd, "half", 4), 4);
    return Fail("disk gone");
  });
  ASSERT_FALSE(r);
  // The fill function's own error comes back unchanged, without a path or operation in front.
  EXPECT_EQ(r.error().Text(), "disk gone");
  EXPECT_EQ(ReadAll(d / "f"), "old");
  EXPECT_EQ(names(d.path()), std::vector<std::string>{"f"});

  ASSERT_TRUE(WriteFileAtomic(d / "f", [](int fd) -> Result<void> {
    EXPECT_EQ(write(fd, "new", 3), 3);
    return Ok();
  }));
  EXPECT_EQ(ReadAll(d / "f"), "new");
  EXPECT_EQ(modeOf(d / "f"), 0640u);
}

TEST(WriteFileAtomic, AFileWeMayNotWriteIsRefused) {
  if (geteuid() == 0) GTEST_SKIP() << "root may write any file";
  TempDir d;
  WriteAll(d / "ro", "old");
  ASSERT_EQ(chmod((d / "ro").c_str(), 0444), 0);
  auto r = WriteFileAtomic(d / "ro", "new");
  ASSERT_FALSE(r);
  // The folder is writable, so the rename alone would have succeeded; the refusal comes from the
  // access check, which reports it as a failed open.
  EXPECT_NE(r.error().Text().find("open "), std::string::npos) << r.error().Text();
  EXPECT_EQ(ReadAll(d / "ro"), "old");
}

TEST(WriteFileAtomic, MissingFolderFails) {
  TempDir d;
  auto r = WriteFileAtomic(d / "no/such/f", "x");
  ASSERT_FALSE(r);
  // WriteFileAtomic does not create folders. Creating the temporary file fails, and the message
  // carries its path, which includes the missing folder.
  EXPECT_NE(r.error().Text().find(d / "no/such"), std::string::npos) << r.error().Text();
}

// Sets a file's (or a link's own) modification time seconds ago.
void age(const std::string& p, int seconds) {
  struct timespec t[2];
  clock_gettime(CLOCK_REALTIME, &t[0]);
  t[0].tv_sec -= seconds;
  // utimensat takes the access time first and the modification time second; both get the same
  // value.
  t[1] = t[0];
  ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), t, AT_SYMLINK_NOFOLLOW), 0) << p;
}

TEST(WriteFileAtomic, ASaveKilledMidwayLeavesATemporaryFileTheNextSaveRemoves) {
  TempDir d;
  WriteAll(d / "settings.json", "old");
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    (void)WriteFileAtomic(d / "settings.json", [](int fd) -> Result<void> {
      if (write(fd, "half", 4) == 4) raise(SIGKILL);
      _exit(1);
    });
    // _exit skips destructors and exit handlers, so the child cannot remove the parent's temporary
    // folder.
    _exit(1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  auto left = names(d.path());
  ASSERT_EQ(left.size(), 2u);
  // The dot sorts before the letter s, so the temporary file comes first.
  std::string leftover = left[0];
  EXPECT_EQ(leftover.rfind(".settings.json.kestrava-tmp-", 0), 0u) << leftover;
  EXPECT_EQ(ReadAll(d / "settings.json"), "old");

  // Files of other programs, or of other names, stay however old they are.
  const char* foreign[] = {".settings.json.tmp-abcdef", ".a.kestrava-tmp-abc", "a.kestrava-tmp-abcdef",
                           ".b.kestrava-tmp-abcd_f"};
  // Each name breaks one rule of IsWriterTempName: a different mark, three characters after the
  // mark instead of six, no leading dot, and an underscore among the six.
  for (const char* f : foreign) {
    WriteAll(d / f, "x");
    age(d / f, 3600);
  }
  // This name does match, but the cleaner looks at the link itself and removes regular files only.
  ASSERT_EQ(symlink("settings.json", (d / ".c.kestrava-tmp-abcdef").c_str()), 0);
  age(d / ".c.kestrava-tmp-abcdef", 3600);

  // A young one may be a save in progress.
  ASSERT_TRUE(WriteFileAtomic(d / "other.json", "1"));
  EXPECT_TRUE(fs::exists(d / leftover));
  // Just past the limit, as an age of exactly 60 seconds still counts as young.
  age(d / leftover, 61);
  ASSERT_TRUE(WriteFileAtomic(d / "other.json", "2"));
  EXPECT_FALSE(fs::exists(d / leftover));
  std::vector<std::string> want(std::begin(foreign), std::end(foreign));
  want.insert(want.end(), {".c.kestrava-tmp-abcdef", "other.json", "settings.json"});
  std::sort(want.begin(), want.end());
  EXPECT_EQ(names(d.path()), want);
}

TEST(Files, MakeDirsAndReadFile) {
  TempDir d;
  ASSERT_TRUE(MakeDirs(d / "a/b/c", 0755));
  EXPECT_TRUE(fs::is_directory(d / "a/b/c"));
  // Only the owner's bits are compared, since mkdir lets the umask take away others.
  EXPECT_EQ(modeOf(d / "a/b") & 0700, 0700u);
  EXPECT_TRUE(MakeDirs(d / "a/b/c"));
  WriteAll(d / "file", "content");
  // The recursion reaches the plain file as a parent and stops there with ENOTDIR.
  EXPECT_FALSE(MakeDirs(d / "file/sub"));
  EXPECT_EQ(ReadFile(d / "file").value_or("?"), "content");
  EXPECT_FALSE(ReadFile(d / "missing"));
}

// Whole files of every size read back byte for byte: empty, small, a page, large enough for
// the prefaulted buffer, and a file whose size stat does not tell (it grows the buffer).
TEST(Files, ReadFileGivesEveryByte) {
  TempDir d;
  // ReadFile's first buffer is one byte larger than the size stat gives, so a full read still
  // leaves room to notice the end. For 0 it starts at 4096 bytes; 3 MiB is above the 1 MiB from
  // which pages are prefaulted.
  for (size_t size : {size_t(0), size_t(7), size_t(4096), size_t(4097), size_t(3) << 20}) {
    SCOPED_TRACE(size);
    std::string bytes(size, '\0');
    // 7919 leaves 15 when divided by 26, so the letters run a, p, e and so on through all 26. A
    // page is no multiple of 26, so a block put in the wrong place would show.
    for (size_t i = 0; i < size; i++) bytes[i] = char('a' + i * 7919 % 26);
    WriteAll(d / "f", bytes);
    auto got = ReadFile(d / "f");
    ASSERT_TRUE(got);
    EXPECT_TRUE(*got == bytes);
  }
  // stat says 0 bytes; the text is more than the first 4096-byte buffer.
  std::ifstream in("/proc/cpuinfo");
  const std::string want((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto proc = ReadFile("/proc/cpuinfo");
  ASSERT_TRUE(proc);
  // Makes sure the text outgrows the first buffer, so that the doubling is really exercised.
  EXPECT_GT(want.size(), 4096u);
  // Lines are counted instead of comparing text, because values such as the clock speed can change
  // between the two reads.
  EXPECT_EQ(std::count(proc->begin(), proc->end(), '\n'), std::count(want.begin(), want.end(), '\n'));
}

TEST(Files, FolderSync) {
  TempDir d;
  ASSERT_TRUE(WriteFileAtomic(d / "f", "synced", {.syncFolder = true}));
  EXPECT_EQ(ReadAll(d / "f"), "synced");
  EXPECT_EQ(names(d.path()), std::vector<std::string>{"f"});
  EXPECT_TRUE(SyncFolder(d.path()));
  auto r = SyncFolder(d / "missing");
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().Text().find("missing"), std::string::npos) << r.error().Text();
  // O_DIRECTORY makes the open itself fail here.
  EXPECT_FALSE(SyncFolder(d / "f"));  // a file is no folder
}

}  // namespace
}  // namespace kestrava::sys
