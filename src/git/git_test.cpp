// The runner against real git in temporary repositories, with a private configuration and
// identity and no network (the remote is a local bare repository).
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "git/git.h"
#include "sys/testing.h"

namespace kestrava::git {
namespace {

using sys::testing::Eventually;
using sys::testing::ReadAll;
using sys::testing::ScopedEnv;
using sys::testing::TempDir;
using sys::testing::WriteAll;
namespace fs = std::filesystem;

// Each test gets its own temporary folder, which also serves as home and holds the global git
// configuration. The variables are set in this process, so both the scripts of sh and the git runs
// under test inherit them, and the machine's own settings and identity stay out.
class Git : public ::testing::Test {
 protected:
  Git()
      : home_("HOME", tmp_.path()),
        global_("GIT_CONFIG_GLOBAL", tmp_ / "gitconfig"),
        nosystem_("GIT_CONFIG_NOSYSTEM", "1"),
        an_("GIT_AUTHOR_NAME", "Ann"),
        ae_("GIT_AUTHOR_EMAIL", "ann@example.org"),
        cn_("GIT_COMMITTER_NAME", "Ann"),
        ce_("GIT_COMMITTER_EMAIL", "ann@example.org") {
    // The tests name the branch main, so the default is fixed here instead of left to the
    // installed git.
    WriteAll(tmp_ / "gitconfig", "[init]\n\tdefaultBranch = main\n[core]\n\tquotePath = false\n");
  }

  // Runs a shell script in a folder below the temporary one; fails the test when it fails.
  void sh(const std::string& dir, const std::string& script) {
    fs::create_directories(tmp_ / dir);
    // The parentheses put the whole script behind the cd and under one redirection, also when it
    // holds ";" or "||". The folder is in single quotes, so its path must not contain one.
    std::string cmd = "cd '" + (tmp_ / dir) + "' && (" + script + ") >/dev/null 2>&1";
    // ASSERT returns from this helper only; the calling test is marked failed but runs on.
    ASSERT_EQ(std::system(cmd.c_str()), 0) << script;
  }
  std::string path(const std::string& rel) { return tmp_ / rel; }
  // A repository with one commit of a.txt.
  void repo(const std::string& dir) { sh(dir, "git init -q && echo one > a.txt && git add a.txt && git commit -qm first"); }

  // Declared first because members are built in declaration order and the variables below take
  // their values from its path.
  TempDir tmp_;
  ScopedEnv home_, global_, nosystem_, an_, ae_, cn_, ce_;
};

TEST_F(Git, StatusCodesFromRealRepositories) {
  repo("r");
  sh("r",
     "echo m > md.txt && git add md.txt && git commit -qm two && echo n >> md.txt && "    //
     "git add md.txt && rm md.txt && "                                                      // MD
     "echo d > d.txt && git add d.txt && git commit -qm three && rm d.txt && "              //  D
     "mkdir -p new/deep && echo 1 > new/deep/u1 && echo 2 > new/u2 && "                     // ?? each
     "echo l > link && git add link && git commit -qm four && rm link && ln -s a.txt link && "  // T
     "printf 'q' > 'with blank.txt' && printf 'q' > 'quote\"d.txt' && printf 'q' > 'ünï.txt' && "
     "printf 'q' > \"$(printf 'line\\nbreak')\" && echo changed >> a.txt && "
     "echo x > am.txt && git add am.txt && echo y >> am.txt");  // AM
  Info info = Load(path("r"));
  ASSERT_TRUE(info.OK);
  EXPECT_EQ(info.Branch, "main");
  // Two status letters become one code: am.txt, added and then edited (AM), counts as A; md.txt,
  // staged and then deleted (MD), as D; link, turned from a file into a link (T), as M. Files in
  // the new folder are listed one by one, not as "new/", and names with blanks, quotes or line
  // breaks come back unquoted.
  std::map<std::string, std::string> want = {
      {path("r/a.txt"), "M"},        {path("r/am.txt"), "A"},        {path("r/md.txt"), "D"},
      {path("r/d.txt"), "D"},        {path("r/new/deep/u1"), "??"},  {path("r/new/u2"), "??"},
      {path("r/link"), "M"},         {path("r/with blank.txt"), "??"}, {path("r/quote\"d.txt"), "??"},
      {path("r/ünï.txt"), "??"},     {path("r/line\nbreak"), "??"},
  };
  EXPECT_EQ(info.Files, want);
  EXPECT_EQ(info.Dirty, int(want.size()));
}

TEST_F(Git, AMergeConflictIsUnmerged) {
  repo("r");
  // Both branches rewrite the only line of a.txt, so the merge must conflict. It then exits with
  // an error, which "|| true" hides from sh.
  sh("r",
     "git checkout -qb other && echo theirs > a.txt && git commit -qam theirs && git checkout -q main && "
     "echo ours > a.txt && git commit -qam ours && (git merge -q other || true)");
  Info info = Load(path("r"));
  EXPECT_EQ(info.Files, (std::map<std::string, std::string>{{path("r/a.txt"), "U"}}));
}

TEST_F(Git, BranchOfAFreshAndADetachedRepository) {
  sh("fresh", "git init -q && echo x > x.txt");
  Info fresh = Load(path("fresh"));
  EXPECT_TRUE(fresh.OK);
  EXPECT_EQ(fresh.Branch, "");  // no commit yet: no branch to read
  EXPECT_EQ(fresh.Files, (std::map<std::string, std::string>{{path("fresh/x.txt"), "??"}}));
  repo("r");
  // The extra empty commit gives HEAD~1 something to name; checking that out detached leaves no
  // branch.
  sh("r", "git commit -q --allow-empty -m two && git checkout -q --detach HEAD~1");
  EXPECT_EQ(Load(path("r")).Branch, "HEAD");
}

TEST_F(Git, NoWorkTreeOrNoGitIsNotOK) {
  fs::create_directories(path("plain"));
  Info info = Load(path("plain"));
  EXPECT_FALSE(info.OK);
  EXPECT_TRUE(info.Files.empty());
  EXPECT_FALSE(Available(path("plain")));
  EXPECT_FALSE(Available(""));
  repo("r");
  // Set only after the repository is made, because sh finds git through PATH too. The folder named
  // here does not exist, so no git can be found.
  ScopedEnv noGit("PATH", path("empty-bin"));
  info = Load(path("r"));
  EXPECT_FALSE(info.OK);
  EXPECT_TRUE(info.Files.empty());
  EXPECT_FALSE(Numstat(path("r")));
}

TEST_F(Git, NumstatCounts) {
  repo("r");
  sh("r",
     "mkdir sub && printf '1\\n2\\n' > 'sub/f one.txt' && printf '\\0\\1' > bin && git add . && git commit -qm files && "
     "printf '1\\n3\\n4\\n' > 'sub/f one.txt' && printf '\\0\\2\\3' > bin && echo two >> a.txt");
  LineCounts want = {{"a.txt", {1, 0}}, {"bin", {0, 0}}, {"sub/f one.txt", {2, 1}}};
  EXPECT_EQ(Numstat(path("r")).value_or(LineCounts{}), want);
}

TEST_F(Git, AWorkspaceBelowTheTop) {
  repo("r");
  sh("r",
     "mkdir -p ws/pkg && echo committed > ws/pkg/m.go && echo top > top.txt && git add . && git commit -qm ws && "
     "echo edited >> ws/pkg/m.go && echo new > ws/n.go && echo outside >> top.txt && "
     "ln -s r/ws ../link");
  // The same workspace is opened by its real path and through a link. The expected keys start with
  // the folder as it was given, so a result built on the resolved path would fail for the link.
  for (std::string ws : {path("r/ws"), path("link")}) {
    SCOPED_TRACE(ws);
    Info info = Load(ws);
    ASSERT_TRUE(info.OK);
    // top.txt is changed as well but lies above the workspace, so it must not appear.
    EXPECT_EQ(info.Files, (std::map<std::string, std::string>{{ws + "/pkg/m.go", "M"}, {ws + "/n.go", "??"}}));
    EXPECT_EQ(Numstat(ws).value_or(LineCounts{}), (LineCounts{{"pkg/m.go", {1, 0}}}));
    // The work tree has a second line by now; only the committed one is expected.
    EXPECT_EQ(ShowFile(ws, ws + "/pkg/m.go").value_or("?"), "committed\n");
    EXPECT_EQ(ShowAt(ws, "HEAD~0", ws + "/pkg/m.go").value_or("?"), "committed\n");
    EXPECT_EQ(ShowFile(ws, path("r/top.txt")).error().Text(), "这个文件不在工作区里。");
    auto log = Log(ws, ws + "/pkg/m.go", 0);
    ASSERT_TRUE(log);
    ASSERT_EQ(log->size(), 1u);
    EXPECT_EQ(log->at(0).Subject, "ws");
  }
}

TEST_F(Git, LogAndShowAt) {
  repo("r");
  sh("r",
     "i=0; while [ $i -lt 55 ]; do git commit -q --allow-empty -m \"c$i\"; i=$((i+1)); done && "
     "echo b > b.txt && git add b.txt && git commit -qm \"$(printf 'odd\\037subject')\"");
  auto all = Log(path("r"), "", 0);
  ASSERT_TRUE(all);
  // There are 57 commits: the first, c0 to c54 and the last one. A count of 0 falls back to 50, so
  // the oldest seven are left out.
  ASSERT_EQ(all->size(), 50u);
  // Octal 037 in the script is the control character 1f hex; a subject holding it must come back
  // in one piece.
  EXPECT_EQ(all->at(0).Subject, "odd\x1fsubject");
  EXPECT_EQ(all->at(1).Subject, "c54");
  EXPECT_EQ(all->at(0).Author, "Ann");
  EXPECT_EQ(all->at(0).Hash.size(), 7u);
  EXPECT_FALSE(all->at(0).When.empty());
  EXPECT_EQ(Log(path("r"), "", 3)->size(), 3u);
  auto a = Log(path("r"), path("r/a.txt"), 10);
  ASSERT_TRUE(a);
  ASSERT_EQ(a->size(), 1u);
  EXPECT_EQ(a->at(0).Subject, "first");
  EXPECT_EQ(Log(path("r"), path("elsewhere/a.txt"), 10).error().Text(), "这个文件不在工作区里。");
  EXPECT_EQ(ShowAt(path("r"), a->at(0).Hash, path("r/a.txt")).value_or("?"), "one\n");
  // b.txt was added long after this commit, so git fails, and the error carries just the exit
  // status, not git's own message.
  auto missing = ShowAt(path("r"), a->at(0).Hash, path("r/b.txt"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Text(), "exit status 128");
}

TEST_F(Git, CommitTakesExactlyThePathsGiven) {
  repo("r");
  sh("r",
     "echo g > gone.txt && git add gone.txt && git commit -qm gone && rm gone.txt && "
     "echo s > staged.txt && git add staged.txt && echo t > ticked.txt && echo more >> a.txt");
  // gone.txt no longer exists in the work tree; staging its path records the deletion.
  ASSERT_TRUE(StagePaths(path("r"), {"ticked.txt", "a.txt", "gone.txt"}));
  ASSERT_TRUE(StagePaths(path("r"), {}));
  ASSERT_TRUE(Commit(path("r"), "  two files ", {"ticked.txt", "a.txt", "gone.txt"}));
  Info info = Load(path("r"));
  // staged.txt was in the index before the commit and was not named in it, so it must still be
  // there as added.
  EXPECT_EQ(info.Files, (std::map<std::string, std::string>{{path("r/staged.txt"), "A"}}));
  auto log = Log(path("r"), "", 1);
  // The two leading blanks survive, while git's own message cleanup drops the trailing one.
  EXPECT_EQ(log->at(0).Subject, "  two files");  // the message as typed
  EXPECT_FALSE(StagePaths(path("r"), {"no-such-file"}));
}

// Paths are files, never patterns: a glob or a leading ':' must not reach other files.
TEST_F(Git, PathsAreTakenLiterally) {
  repo("r");
  sh("r",
     "for f in :magic.go magic.go 'a[1].go' a1.go; do echo 1 > \"$f\"; git add -- \"$f\"; "
     "git commit -qm \"add $f\" -- \"$f\"; done && "
     "for f in :magic.go magic.go 'a[1].go' a1.go; do echo 2 >> \"$f\"; done");
  auto staged = [&] { return run(path("r"), {"diff", "--cached", "--name-only"}).value_or("?"); };
  // Read as pathspec syntax, the leading ":" would be dropped and magic.go staged instead.
  ASSERT_TRUE(StagePaths(path("r"), {":magic.go"}));
  EXPECT_EQ(staged(), ":magic.go\n");
  // Clears the index between the checks, so that each sees only its own path; the edits in the
  // work tree remain.
  sh("r", "git reset -q");
  ASSERT_TRUE(StagePaths(path("r"), {"a[1].go"}));
  EXPECT_EQ(staged(), "a[1].go\n");
  sh("r", "git reset -q");
  // As a pattern, a[1].go also matches a1.go, which is edited too and would then be committed
  // along with it.
  ASSERT_TRUE(Commit(path("r"), "one file", {"a[1].go"}));
  EXPECT_EQ(run(path("r"), {"show", "--name-only", "--pretty=format:", "HEAD"}).value_or("?"), "a[1].go\n");
  EXPECT_EQ(Load(path("r")).Files.count(path("r/a1.go")), 1u);  // still modified
  auto log = Log(path("r"), path("r/a[1].go"), 0);
  ASSERT_TRUE(log);
  std::vector<std::string> subjects;
  for (auto& e : *log) subjects.push_back(e.Subject);
  // A log that took the path as a pattern would list "add a1.go" as well.
  EXPECT_EQ(subjects, (std::vector<std::string>{"one file", "add a[1].go"}));
}

TEST_F(Git, PushSetsTheUpstreamAndPullFastForwards) {
  sh("remote.git", "git init -q --bare");
  repo("a");
  sh("a", "git remote add origin ../remote.git && git push -q -u origin main");
  sh("", "git clone -q remote.git b");

  // The new branch has no upstream, so a plain push is refused and only the second form, which
  // sets one, can succeed.
  sh("a", "git checkout -qb feature && echo f > f.txt && git add f.txt && git commit -qm feature");
  Outcome pushed = Push(path("a"));
  ASSERT_TRUE(pushed.Err) << pushed.Err.error().Text() << "\n" << pushed.Output;
  EXPECT_NE(pushed.Output.find("feature"), std::string::npos) << pushed.Output;
  // Asks the remote itself: rev-parse fails, and the test with it, when the branch did not arrive.
  sh("remote.git", "git rev-parse --verify -q refs/heads/feature");

  // The commit comes from the second clone, so main in the first is merely behind and can be
  // fast-forwarded.
  sh("b", "echo b >> a.txt && git commit -qam from-b && git push -q");
  sh("a", "git checkout -q main");
  Outcome pulled = Pull(path("a"));
  ASSERT_TRUE(pulled.Err) << pulled.Output;
  EXPECT_EQ(ReadAll(path("a/a.txt")), "one\nb\n");

  sh("b", "echo again >> a.txt && git commit -qam again && git push -q");
  // Now each side has a commit the other lacks, so no fast-forward is possible and the pull must
  // fail instead of merging.
  sh("a", "echo diverged > d.txt && git add d.txt && git commit -qm diverged");
  Outcome failed = Pull(path("a"));
  ASSERT_FALSE(failed.Err);
  EXPECT_NE(failed.Output.find("fast-forward"), std::string::npos) << failed.Output;
  EXPECT_EQ(failed.Err.error().Text(), "exit status 128");
}

// A stand-in git that records how it was started.
TEST_F(Git, HowGitIsStarted) {
  std::string bin = path("bin"), rec = path("rec");
  fs::create_directories(bin);
  // The script writes one argument per line, then the two variables ("unset" when absent), its
  // process id, its session id (field 6 of its stat file) and what its standard input is. It also
  // prints to both outputs, to show which of them a runner keeps.
  WriteAll(bin + "/git",
           "#!/bin/sh\n"
           "{ printf '%s\\n' \"$@\"; echo \"locks=${GIT_OPTIONAL_LOCKS-unset}\"; echo \"prompt=${GIT_TERMINAL_PROMPT-unset}\";\n"
           "  echo \"pid=$$\"; echo \"sid=$(cut -d' ' -f6 /proc/$$/stat)\"; echo \"stdin=$(readlink /proc/$$/fd/0)\"; } > '" +
               rec + "'\n"
               "echo out; echo err >&2\n");
  fs::permissions(bin + "/git", fs::perms::owner_all);
  ScopedEnv fakePath("PATH", bin + ":/usr/bin:/bin");
  ScopedEnv prompt("GIT_TERMINAL_PROMPT", "1");  // ours must win over an inherited one

  auto plain = run("/some/folder", {"status", "x y"});
  ASSERT_TRUE(plain);
  EXPECT_EQ(*plain, "out\n");
  std::string r = ReadAll(rec);
  // "x y" arrives as one argument on one line, so the arguments were not split by a shell.
  EXPECT_TRUE(r.starts_with("-C\n/some/folder\nstatus\nx y\nlocks=0\nprompt=0\n")) << r;
  auto field = [&](const std::string& name) {
    size_t at = r.find(name + "=");
    // Takes the text between "=" and the line end: for "sid=812" the line is 7 long, less 3 for
    // the name and 1 for "=", leaving 3 characters.
    return r.substr(at + name.size() + 1, r.find('\n', at) - at - name.size() - 1);
  };
  EXPECT_EQ(field("sid"), field("pid"));  // a session of its own
  EXPECT_EQ(field("stdin"), "/dev/null");

  Outcome combined = runOut("/f", {"pull"});
  EXPECT_TRUE(combined.Err);
  EXPECT_EQ(combined.Output, "out\nerr");
  r = ReadAll(rec);
  // Unlike the plain runner, this one leaves GIT_OPTIONAL_LOCKS unset; the prompt is turned off in
  // both.
  EXPECT_TRUE(r.starts_with("-C\n/f\npull\nlocks=unset\nprompt=0\n")) << r;
}

TEST_F(Git, TheDeadlineKillsGitWithItsChildren) {
  std::string bin = path("bin"), child = path("child.pid");
  fs::create_directories(bin);
  WriteAll(bin + "/git", "#!/bin/sh\nsleep 100 &\necho $! > '" + child + "'\necho started\nwait\n");
  fs::permissions(bin + "/git", fs::perms::owner_all);
  ScopedEnv fakePath("PATH", bin + ":/usr/bin:/bin");
  auto start = std::chrono::steady_clock::now();
  // Long enough for the stand-in to start and print on a loaded machine; it never ends by itself.
  Outcome o = runOut("/f", {"push"}, std::chrono::seconds(5));
  // The bound is below the child's 100 seconds, so a runner that waited for the child to end would
  // fail here.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));  // guards a hang only
  ASSERT_FALSE(o.Err);
  // What was printed before the deadline is kept although the run failed.
  EXPECT_EQ(o.Output, "started");
  pid_t pid = std::stoi(ReadAll(child));
  // The sleeping child went with the group (it may take a moment to be reaped by init).
  EXPECT_TRUE(Eventually([&] { return !sys::testing::Running(pid); }));
}

}  // namespace
}  // namespace kestrava::git
