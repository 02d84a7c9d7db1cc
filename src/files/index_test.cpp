// The workspace walk and the file index: skip names, limits, links and special files,
// stale walks, and git's list of untracked files as a peer.
#include "files/index.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <thread>

#include "files/test_util.h"
#include "files/walk.h"

namespace kestrava::files {
namespace {

using testing::scratchDir;

// Sorts the result because the walk gives files depth first, which need not be the order of the
// full path strings. The default stop token never asks for a stop, so the walk ends by itself or
// at the limit.
std::vector<std::string> walkAll(const scratchDir& ws) {
  auto w = walkWorkspace(ws.str(), loadIgnoreRules(ws.str()), IndexFileLimit, {});
  std::sort(w.files.begin(), w.files.end());
  return w.files;
}

// Runs each job on the calling thread at once.
void inlineRunner(indexJob job) { job({}); }

// Pins how names are compared. Folder names count case: "build" and "vendor" are skipped, "Build"
// and "Vendor" kept, and "src/build" shows that the depth does not matter. "tool.exe" goes while
// "App.EXE" stays, and "__debug_bin" counts only at the start of a name. The pairs that differ
// only in case need a file system that keeps them apart.
TEST(Walk, SkipNames) {
  scratchDir ws;
  for (const char* f : {"Build/a.go", "build/b.go", "src/build/c.go", "node_modules/x.js", ".git/HEAD",
                        "vendor/v.go", "Vendor/V.go", "app.test", "tool.exe", "App.EXE", "__debug_bin123",
                        "x__debug_bin", "main.go", ".gitignore", "target.go"})
    ws.write(f);
  // The expected list is in byte order: "." comes before the capitals, and the capitals before the
  // small letters.
  EXPECT_EQ(walkAll(ws), (std::vector<std::string>{".gitignore", "App.EXE", "Build/a.go", "Vendor/V.go",
                                                   "main.go", "target.go", "x__debug_bin"}));
}

// "src/gen" must match a whole path component, so src/gen.go stays although it begins with the
// same letters. The later "!keep.log" wins over "*.log" for that one file, so the order of the
// rules matters.
TEST(Walk, IgnoredFoldersAreSkippedWhole) {
  scratchDir ws;
  ws.write(".gitignore", "src/gen\n*.log\n!keep.log\n");
  for (const char* f : {"src/gen/x.go", "src/gen.go", "a.log", "keep.log", "src/main.go"}) ws.write(f);
  EXPECT_EQ(walkAll(ws), (std::vector<std::string>{".gitignore", "keep.log", "src/gen.go", "src/main.go"}));
}

// A link is listed only when it leads to a regular file. "a/loop" leads back to the workspace
// root, so following folder links would find the same files again under ever longer paths.
// secret.txt is expected once, under its own folder and not under "a/away".
TEST(Walk, LinksAndSpecialFiles) {
  scratchDir ws;
  ws.write("a/real.go");
  ws.write("outside/secret.txt");
  ASSERT_EQ(symlink("..", (ws.path() / "a/loop").c_str()), 0);           // a link loop
  ASSERT_EQ(symlink("../outside", (ws.path() / "a/away").c_str()), 0);   // a link to a folder
  ASSERT_EQ(symlink("real.go", (ws.path() / "a/alias.go").c_str()), 0);  // a link to a file
  ASSERT_EQ(symlink("missing", (ws.path() / "a/dangling").c_str()), 0);  // a link to nothing
  ASSERT_EQ(mkfifo((ws.path() / "a/pipe").c_str(), 0600), 0);            // would block a reader
  EXPECT_EQ(walkAll(ws), (std::vector<std::string>{"a/alias.go", "a/real.go", "outside/secret.txt"}));
}

TEST(Walk, UnreadableFolderIsPassedOver) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every folder";
  scratchDir ws;
  ws.write("locked/x.go");
  ws.write("open/y.go");
  // With mode 0 the folder cannot be listed by an ordinary user; the walk must go on to its
  // siblings instead of failing as a whole. Root ignores the mode, hence the skip above.
  chmod((ws.path() / "locked").c_str(), 0);
  EXPECT_EQ(walkAll(ws), std::vector<std::string>{"open/y.go"});
  // Gives the rights back, since a folder with mode 0 cannot be emptied by an ordinary user
  // either.
  chmod((ws.path() / "locked").c_str(), 0755);
}

TEST(Walk, StopsRightAfterTheLimit) {
  scratchDir ws;
  // Spreads the files by i % 3, so d0, d1 and d2 get ten each; d0 holds f0, f3 and so on up to
  // f27.
  for (int i = 0; i < 30; i++) ws.write("d" + std::to_string(i % 3) + "/f" + std::to_string(i));
  auto w = walkWorkspace(ws.str(), nullptr, 10, {});
  // One file past the limit is kept, which tells a tree that is too large from one that just fits:
  // 30 files under a limit of 30 are not truncated below.
  EXPECT_EQ(w.files.size(), 11u);
  EXPECT_TRUE(w.truncated);
  // Walk order: folders and files by name, depth first.
  EXPECT_EQ(w.files.front(), "d0/f0");
  // d0 uses up ten places, so the eleventh file is the first of d1 by name, and "f1" sorts before
  // "f10".
  EXPECT_EQ(w.files.back(), "d1/f1");
  auto all = walkWorkspace(ws.str(), nullptr, 30, {});
  EXPECT_EQ(all.files.size(), 30u);
  EXPECT_FALSE(all.truncated);
  std::stop_source stop;
  stop.request_stop();
  // The stop is asked for before the walk begins. The test asks only for an incomplete list, not
  // for a certain count.
  EXPECT_TRUE(walkWorkspace(ws.str(), nullptr, 30, stop.get_token()).files.size() < 30u);
}

TEST(Index, TwentyFiveThousandFilesAreTruncated) {
  scratchDir ws;
  for (int d = 0; d < 50; d++) {
    ws.mkdir("p" + std::to_string(d));
    for (int f = 0; f < 500; f++) {
      auto p = ws.path() / ("p" + std::to_string(d)) / ("f" + std::to_string(f) + ".go");
      close(creat(p.c_str(), 0644));
    }
  }
  indexState idx;
  idx.resetIndex(ws.str());
  EXPECT_FALSE(idx.indexTruncated());
  idx.buildIndex(ws.str(), inlineRunner);
  auto snap = idx.indexSnapshot();
  EXPECT_TRUE(snap.ready);
  // 20000 files and the one that goes past the limit, out of 50 * 500 = 25000, just as a limit of
  // 10 gave 11 above.
  EXPECT_EQ(snap.files->size(), 20001u);
  EXPECT_TRUE(std::is_sorted(snap.files->begin(), snap.files->end()));
  EXPECT_TRUE(idx.indexTruncated());
}

TEST(Index, ResetToAnotherRootDropsTheWalk) {
  scratchDir a, b;
  a.write("a.go");
  b.write("b.go");
  indexState idx;
  idx.resetIndex(a.str());
  indexJob pending;
  // This runner keeps the job instead of running it, so the test decides what happens between the
  // start of a walk and its store.
  idx.buildIndex(a.str(), [&](indexJob j) { pending = std::move(j); });
  idx.resetIndex(b.str());  // the workspace changes before the walk stores its list
  // The token passed here never asks for a stop, so it is the index itself that must drop the
  // result for the old root.
  pending({});
  EXPECT_FALSE(idx.indexSnapshot().ready);
  idx.buildIndex(b.str(), inlineRunner);
  auto snap = idx.indexSnapshot();
  EXPECT_TRUE(snap.ready);
  EXPECT_EQ(*snap.files, std::vector<std::string>{"b.go"});

  // A reset to the same root does not stop a walk of it.
  idx.buildIndex(b.str(), [&](indexJob j) { pending = std::move(j); });
  // The reset empties the list and clears the ready flag, yet the pending walk is still for the
  // current root and may store its list.
  idx.resetIndex(b.str());
  EXPECT_FALSE(idx.indexSnapshot().ready);
  pending({});
  EXPECT_TRUE(idx.indexSnapshot().ready);
}

TEST(Index, SnapshotStaysValidAcrossRebuilds) {
  scratchDir ws;
  ws.write("one.go");
  indexState idx;
  idx.resetIndex(ws.str());
  idx.buildIndex(ws.str(), inlineRunner);
  // The shared pointer keeps this list alive after the index has moved on to another one, so the
  // reset and the rebuild must replace the list, not edit it.
  fileList before = idx.indexSnapshot().files;
  ws.write("two.go");
  idx.resetIndex(ws.str());
  EXPECT_TRUE(idx.indexSnapshot().files->empty());
  idx.buildIndex(ws.str(), inlineRunner);
  EXPECT_EQ(*before, std::vector<std::string>{"one.go"});
  EXPECT_EQ(idx.indexSnapshot().files->size(), 2u);
}

TEST(Index, ADroppedPathLeavesTheList) {
  scratchDir ws, other;
  for (const char* f : {"a.go", "b.go", "sub/c.go"}) ws.write(f);
  indexState idx;
  idx.resetIndex(ws.str());
  idx.buildIndex(ws.str(), inlineRunner);
  const fileList before = idx.indexSnapshot().files;
  const struct {
    std::string root, rel;
    std::vector<std::string> want;
  } cases[] = {
      {ws.str(), "b.go", {"a.go", "sub/c.go"}},
      {ws.str(), "b.go", {"a.go", "sub/c.go"}},  // gone already
      {ws.str(), "sub", {"a.go", "sub/c.go"}},   // a folder is not an entry
      {other.str(), "a.go", {"a.go", "sub/c.go"}},
      {ws.str(), "sub/c.go", {"a.go"}},
  };
  // The cases run in order on one index, so each expected list builds on the drops before it. The
  // fourth names a path that the list does hold, but under another root, and must change nothing.
  for (const auto& c : cases) {
    idx.dropPath(c.root, c.rel);
    EXPECT_EQ(*idx.indexSnapshot().files, c.want) << c.rel;
  }
  EXPECT_TRUE(idx.indexSnapshot().ready);
  EXPECT_EQ(before->size(), 3u) << "a list handed out stays as it was";
}

TEST(Index, WalksOnAThread) {
  scratchDir ws;
  for (int i = 0; i < 200; i++) ws.write("d" + std::to_string(i % 7) + "/f" + std::to_string(i) + ".go");
  indexState idx;
  // Declared after the index, so the threads are destroyed, and with that joined, before the index
  // their jobs refer to.
  std::vector<std::jthread> threads;
  auto onThread = [&](indexJob j) { threads.emplace_back(std::move(j)); };
  idx.resetIndex(ws.str());
  idx.buildIndex(ws.str(), onThread);
  idx.buildIndex(ws.str(), onThread);  // two walks of one root: both store
  while (!idx.indexSnapshot().ready) {
    (void)idx.quickResults("f1", 60);  // reads race with the walk's store
    std::this_thread::yield();
  }
  // Destroying a jthread asks its job to stop and then joins it. Whether the slower walk stores or
  // ends early, the list holds the same 200 files.
  threads.clear();
  EXPECT_EQ(idx.indexSnapshot().files->size(), 200u);

  // A walk stopped by its runner stores nothing.
  idx.resetIndex(ws.str());
  // The token is already stopped when the job gets it, so the index must stay unready.
  idx.buildIndex(ws.str(), [](indexJob j) {
    std::stop_source s;
    s.request_stop();
    j(s.get_token());
  });
  EXPECT_FALSE(idx.indexSnapshot().ready);
}

TEST(Index, QuickResults) {
  scratchDir ws;
  // "a\\b" is one folder whose name holds a backslash, which a POSIX file system allows.
  for (const char* f : {"internal/app/grep.go", "grep.go", "main.go", "a\\b/grep.txt"}) ws.write(f);
  indexState idx;
  idx.resetIndex(ws.str());
  EXPECT_TRUE(idx.quickResults("", 60).empty());  // not built yet
  idx.buildIndex(ws.str(), inlineRunner);
  // The query is in capitals and the names are not, so matching must ignore case. main.go does not
  // match, and the root's grep.go comes before the ones in folders.
  auto items = idx.quickResults("GREP", 60);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].path, ws.str() + "/grep.go");
  EXPECT_EQ(items[0].label, "grep.go");
  EXPECT_EQ(items[0].hint, ".");
  // "\" is a name character here, not a separator.
  EXPECT_EQ(items[1].label, "grep.txt");
  EXPECT_EQ(items[1].hint, "a\\b");
  EXPECT_EQ(items[2].path, ws.str() + "/internal/app/grep.go");
  EXPECT_EQ(items[2].hint, "internal/app");
  EXPECT_EQ(idx.quickResults("", 2).size(), 2u);
  EXPECT_EQ(joinRoot("/", "a.go"), "/a.go");
  EXPECT_EQ(joinRoot("/ws/", "a.go"), "/ws/a.go");
}

// On a tree without the skip names and rules that both sides read alike, the index
// is git's list of untracked, not ignored files.
TEST(Index, AgreesWithGitLsFiles) {
  if (!testing::havePeer("git")) GTEST_SKIP() << "git is not installed";
  scratchDir ws;
  ws.write(".gitignore",
           "# common subset\n*.log\n!keep.log\n/tmp\ncache/\n**/gen\nsrc/*.pb.go\ndoc/**/*.png\n"
           "data[0-9].csv\nfile[^a].c\nnotes?.txt\n\\#draft\n");
  // An empty config, named in the environment below, keeps the user's own git settings, such as a
  // global ignore file, out of the comparison. Both lists leave it out before they are compared.
  ws.write(".gitconfig", "");
  // The fixed seed and the plain "%" give the same tree on each run and with each standard
  // library; the results of the library's distributions may differ between them.
  std::mt19937 rng(113);
  const char* dirs[] = {"src", "pkg", "cmd", "tmp", "cache", "gen", "doc", "img", "a b", "x.log"};
  const char* names[] = {"main.go", "a.log",   "keep.log",   "api.pb.go", "pic.png", "data1.csv", "dataz.csv",
                         "fileb.c", "filea.c", "notes1.txt", "notes.txt", "#draft",  "README",    "ü.go"};
  for (int i = 0; i < 300; i++) {
    // Paths have up to three folders. No name is in both arrays, so no path is needed as a file
    // and as a folder; a path drawn twice is one file, so there may be fewer than 300.
    std::string rel;
    int depth = int(rng() % 4);
    for (int d = 0; d < depth; d++) rel += std::string(dirs[rng() % std::size(dirs)]) + "/";
    rel += names[rng() % std::size(names)];
    ws.write(rel);
  }
  ws.write("tmp/x.go");
  ws.write("lib/tmp/y.go");  // "/tmp" is anchored: kept
  indexState idx;
  idx.resetIndex(ws.str());
  idx.buildIndex(ws.str(), inlineRunner);
  std::string env =
      "HOME='" + ws.str() + "' GIT_CONFIG_GLOBAL='" + ws.str() + "/.gitconfig' GIT_CONFIG_NOSYSTEM=1 ";
  // Nothing is ever added to the new repository, so "-o" covers each file that is not ignored.
  // "-z" ends names with a 00 byte and leaves them unquoted, so "a b" and "ü.go" compare byte for
  // byte.
  std::string out = testing::runOutput("cd '" + ws.str() + "' && " + env + "git init -q . && " + env +
                                       "git -c core.quotePath=false ls-files -z -o --exclude-standard");
  std::vector<std::string> git;
  std::stringstream ss(out);
  for (std::string line; std::getline(ss, line, '\0');)
    if (line != ".gitconfig") git.push_back(line);
  std::sort(git.begin(), git.end());
  std::vector<std::string> ours = *idx.indexSnapshot().files;
  ours.erase(std::remove(ours.begin(), ours.end(), ".gitconfig"), ours.end());
  // Keeps the test from passing on two lists that are equal because they are empty or nearly so.
  EXPECT_GT(ours.size(), 50u);
  EXPECT_EQ(ours, git);
}

}  // namespace
}  // namespace kestrava::files
