// The store under killed writers, concurrent processes and full disks. The test program is
// also its own child: with KESTRAVA_HISTORY_CHILD set it runs one of the modes below
// instead of the tests.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <thread>

#include "base/log.h"
#include "history/test_util.h"
#include "sys/files.h"
#include "sys/path.h"
#include "sys/testing.h"

extern char** environ;

namespace kestrava::history {
namespace {

using sys::testing::ReadAll;
using testing::hashes;
using testing::names;
using testing::Store;
using testing::storeIsSound;
namespace fs = std::filesystem;

const char* kDoc = "/work/project/main.go";

// Distinct content for every round and step, of varying size.
std::string content(int writer, int round, int step) {
  std::string line = "writer " + std::to_string(writer) + " round " + std::to_string(round) + " step " +
                     std::to_string(step) + "\n";
  std::string out;
  size_t n = 1 + size_t((round * 131 + step * 17) % 2000);
  while (out.size() < n * 8) out += line;
  return out;
}

// ---- child modes ----

// Stores snapshots until killed (steps < 0) or for `steps` snapshots, writing each stored
// hash as one line to fd 3.
int runWriter(int writer, int round, int steps) {
  for (int i = 0; steps < 0 || i < steps; ++i) {
    std::string c = content(writer, round, i);
    if (auto r = saveSnapshot(kDoc, c, "auto", true); !r) {
      fprintf(stderr, "store failed: %s\n", r.error().Text().c_str());
      return 2;
    }
    std::string line = snapshotHash(c) + "\n";
    if (write(3, line.data(), line.size()) != ssize_t(line.size())) return 3;
  }
  return 0;
}

// In a small tmpfs: stores snapshots until the disk is full and checks that the failing one
// changed nothing.
int runTmpfs() {
  std::string dir = historyDir(kDoc);
  std::mt19937 rng(11);
  for (int i = 0; i < 1000; ++i) {
    std::string before = ReadAll(dir + "/index.json");
    auto filesBefore = names(dir);
    std::string c(9000 + rng() % 20000, ' ');
    for (auto& ch : c) ch = char('a' + rng() % 26);
    auto r = saveSnapshot(kDoc, c, "save", false);
    if (r) continue;
    std::string why = r.error().Text();
    if (why.find("No space left") == std::string::npos) {
      fprintf(stderr, "unexpected failure: %s\n", why.c_str());
      return 2;
    }
    if (ReadAll(dir + "/index.json") != before || names(dir) != filesBefore) {
      fprintf(stderr, "the failed store changed the folder (%d snapshots before)\n", i);
      return 3;
    }
    if (!storeIsSound(kDoc) || listHistory(kDoc).size() != size_t(i)) {
      fprintf(stderr, "the store is not sound after %d snapshots\n", i);
      return 4;
    }
    printf("full after %d snapshots: %s\n", i, why.c_str());
    return 0;
  }
  fprintf(stderr, "the disk never filled\n");
  return 5;
}

int runChild(const std::string& mode) {
  int writer = atoi(getenv("KESTRAVA_HISTORY_WRITER") ? getenv("KESTRAVA_HISTORY_WRITER") : "0");
  int round = atoi(getenv("KESTRAVA_HISTORY_ROUND") ? getenv("KESTRAVA_HISTORY_ROUND") : "0");
  if (mode == "loop") return runWriter(writer, round, -1);
  if (mode == "count") return runWriter(writer, round, atoi(getenv("KESTRAVA_HISTORY_STEPS")));
  if (mode == "tmpfs") return runTmpfs();
  return 9;
}

// ---- the parent side ----

struct Child {
  pid_t pid = -1;
  int out = -1;  // the read end of its report pipe
};

// Starts this program in a child mode with its report pipe on fd 3.
Child spawnChild(const std::string& mode, int writer, int round, int steps = 0) {
  int fds[2];
  EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 3);
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  env.push_back("KESTRAVA_HISTORY_CHILD=" + mode);
  env.push_back("KESTRAVA_HISTORY_WRITER=" + std::to_string(writer));
  env.push_back("KESTRAVA_HISTORY_ROUND=" + std::to_string(round));
  env.push_back("KESTRAVA_HISTORY_STEPS=" + std::to_string(steps));
  std::vector<char*> envp;
  for (auto& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string self = sys::testing::SelfPath();
  char* argv[] = {self.data(), nullptr};
  Child c;
  EXPECT_EQ(posix_spawn(&c.pid, self.c_str(), &fa, nullptr, argv, envp.data()), 0);
  posix_spawn_file_actions_destroy(&fa);
  close(fds[1]);
  c.out = fds[0];
  return c;
}

// Every line the child wrote until its pipe closed.
std::vector<std::string> drain(int fd) {
  std::string all;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR)) {
    if (n > 0) all.append(buf, size_t(n));
  }
  close(fd);
  std::vector<std::string> lines;
  size_t i = 0, j;
  while ((j = all.find('\n', i)) != std::string::npos) {
    lines.push_back(all.substr(i, j - i));
    i = j + 1;
  }
  return lines;  // a line cut by the kill has no line break and is not a report
}

int waitExit(pid_t pid) {
  int st = 0;
  while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
  }
  return st;
}

// Reported stores missing from the listing must be the oldest ones, pruned by the limit.
void expectReportsListed(const std::vector<std::string>& reported) {
  auto listed = hashes(listHistory(kDoc));
  std::set<std::string> in(listed.begin(), listed.end());
  size_t firstKept = reported.size();
  for (size_t i = 0; i < reported.size(); ++i) {
    if (in.count(reported[i])) {
      firstKept = std::min(firstKept, i);
      continue;
    }
    EXPECT_EQ(firstKept, reported.size()) << "store " << i << " was lost while an older one was kept";
  }
  if (firstKept > 0 && !reported.empty()) {
    EXPECT_EQ(listed.size(), kMaxSnapshots);
  }
}

// Reads up to the first line break (the child's first completed store); false at the end.
bool waitFirstReport(int fd, std::string& got) {
  char ch;
  ssize_t n;
  while ((n = read(fd, &ch, 1)) > 0 || (n < 0 && errno == EINTR)) {
    if (n <= 0) continue;
    got += ch;
    if (ch == '\n') return true;
  }
  return false;
}

TEST(HistoryCrash, KilledWritersLoseNothing) {
  Store s;
  unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  std::vector<std::string> reported;
  // At least 20 rounds, and on until the limit of 60 has been passed.
  for (int round = 0; round < 200 && (round < 20 || reported.size() <= kMaxSnapshots); ++round) {
    Child c = spawnChild("loop", 0, round);
    // Once the child is storing, kill it at a random point of its next stores.
    std::string first;
    ASSERT_TRUE(waitFirstReport(c.out, first)) << "the writer ended before its first store";
    std::this_thread::sleep_for(std::chrono::milliseconds(rng() % 250));
    kill(c.pid, SIGKILL);
    auto lines = drain(c.out);
    int st = waitExit(c.pid);
    ASSERT_TRUE(WIFSIGNALED(st)) << "the writer ended by itself, status " << st;
    reported.push_back(first.substr(0, first.size() - 1));
    reported.insert(reported.end(), lines.begin(), lines.end());
    ASSERT_TRUE(storeIsSound(kDoc)) << "round " << round;
    expectReportsListed(reported);
  }
  EXPECT_GT(reported.size(), kMaxSnapshots);
}

TEST(HistoryCrash, TwoProcessesAtOnce) {
  Store s;
  const int steps = 45;
  Child a = spawnChild("count", 1, 0, steps), b = spawnChild("count", 2, 0, steps);
  std::vector<std::string> ra, rb;
  std::thread ta([&] { ra = drain(a.out); });
  rb = drain(b.out);
  ta.join();
  int sa = waitExit(a.pid), sb = waitExit(b.pid);
  ASSERT_TRUE(WIFEXITED(sa) && WEXITSTATUS(sa) == 0) << sa;
  ASSERT_TRUE(WIFEXITED(sb) && WEXITSTATUS(sb) == 0) << sb;
  ASSERT_EQ(ra.size(), size_t(steps));
  ASSERT_EQ(rb.size(), size_t(steps));
  ASSERT_TRUE(storeIsSound(kDoc));
  expectReportsListed(ra);
  expectReportsListed(rb);
  auto listed = listHistory(kDoc);
  EXPECT_EQ(listed.size(), kMaxSnapshots);
  // Only unlisted snapshots were deleted: the folder holds exactly the listed files.
  std::vector<std::string> want = {"index.json"};
  for (auto& h : hashes(listed)) want.push_back(h + ".snap");
  std::sort(want.begin(), want.end());
  EXPECT_EQ(names(historyDir(kDoc)), want);
}

// A writer that fails at one step the way a full disk or a failing device does.
enum class failAt { snapshotWrite, snapshotSync, indexWrite, indexRename, indexSync };

FileWriter failingWriter(failAt where, int& failures) {
  return [where, &failures](const std::string& path, std::string_view data, sys::WriteOptions opts) -> Result<void> {
    bool snap = path.ends_with(".snap"), index = path.ends_with("/index.json");
    bool armed = failures == 0 && (snap ? where <= failAt::snapshotSync : index && where > failAt::snapshotSync);
    if (!armed) return sys::WriteFileAtomic(path, data, opts);
    ++failures;
    switch (where) {
      case failAt::snapshotWrite:
      case failAt::indexWrite:
        return sys::WriteFileAtomic(path, [&](int fd) -> Result<void> {
          (void)!write(fd, data.data(), data.size() / 2);
          return Fail("write " + path + ": No space left on device");
        });
      case failAt::indexRename: {
        // The temporary file is complete, then the rename fails and it is removed.
        std::string tmp = sys::DirName(path) + "/.index.json.tmp-test";
        sys::testing::WriteAll(tmp, data);
        unlink(tmp.c_str());
        return Fail("rename " + path + ": Input/output error");
      }
      case failAt::snapshotSync:
      case failAt::indexSync:
        // The rename went through, the folder sync did not.
        opts.syncFolder = false;
        if (auto r = sys::WriteFileAtomic(path, data, opts); !r) return r;
        return Fail("sync " + sys::DirName(path) + ": Input/output error");
    }
    return Ok();
  };
}

TEST(HistoryCrash, AFailingWriteChangesNothing) {
  struct Case {
    failAt where;
    const char* name;
  } cases[] = {{failAt::snapshotWrite, "ENOSPC at the snapshot"},
               {failAt::snapshotSync, "folder sync after the snapshot"},
               {failAt::indexWrite, "ENOSPC at the index"},
               {failAt::indexRename, "the index's rename"},
               {failAt::indexSync, "folder sync after the index"}};
  for (auto& c : cases) {
    for (int existing : {0, 3, 60}) {  // a first snapshot, a few, and one that would prune
      SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(existing) + " stored before");
      Store s;
      // The stored state is set up without syncing, which only costs time here.
      setFileWriter([](const std::string& path, std::string_view data, sys::WriteOptions) -> Result<void> {
        sys::testing::WriteAll(path, data);
        return Ok();
      });
      for (int i = 0; i < existing; ++i) ASSERT_TRUE(saveSnapshot(kDoc, "old " + std::to_string(i), "save", false));
      std::string dir = historyDir(kDoc);
      std::string before = ReadAll(dir + "/index.json");
      auto filesBefore = names(dir);
      int failures = 0;
      setFileWriter(failingWriter(c.where, failures));
      auto r = saveSnapshot(kDoc, "new content", "save", false);
      setFileWriter({});
      ASSERT_EQ(failures, 1);
      ASSERT_FALSE(r);
      EXPECT_EQ(ReadAll(dir + "/index.json"), before);
      EXPECT_EQ(names(dir), filesBefore);  // no temporary file left, no snapshot deleted or added
      EXPECT_TRUE(storeIsSound(kDoc));
      EXPECT_EQ(listHistory(kDoc).size(), size_t(existing));
      // The next attempt, on a working disk, stores it.
      ASSERT_TRUE(saveSnapshot(kDoc, "new content", "save", false));
      EXPECT_EQ(listHistory(kDoc).front().Hash, snapshotHash("new content"));
    }
  }
}

TEST(HistoryCrash, AFullTmpfs) {
  if (std::system("command -v unshare >/dev/null 2>&1") != 0) {
    printf("tmpfs case skipped: unshare is not installed\n");
    return;
  }
  Store s;
  std::string mnt = s.root() + "/small";
  fs::create_directories(mnt);
  std::string out = s.root() + "/out.txt";
  // The mount is private to the child's namespaces; "mounted" says that part worked.
  std::string cmd = "XDG_CONFIG_HOME='" + mnt + "' KESTRAVA_HISTORY_CHILD=tmpfs unshare -rm sh -c " +
                    "'mount -t tmpfs -o size=256k tmpfs \"$XDG_CONFIG_HOME\" && echo mounted && exec \"$0\"' '" +
                    sys::testing::SelfPath() + "' > '" + out + "' 2>&1";
  int st = std::system(cmd.c_str());
  std::string text = ReadAll(out);
  if (text.find("mounted") == std::string::npos) {
    printf("tmpfs case skipped: unshare -rm could not mount a tmpfs: %s\n", text.c_str());
    return;
  }
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << text;
  EXPECT_NE(text.find("full after"), std::string::npos) << text;
  printf("%s", text.c_str());
}

}  // namespace
}  // namespace kestrava::history

int main(int argc, char** argv) {
  if (const char* mode = getenv("KESTRAVA_HISTORY_CHILD")) return kestrava::history::runChild(mode);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
