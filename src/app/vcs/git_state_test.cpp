// The workbench's git side: refreshes with a stand-in runner, and commit, pull and push
// against real git in temporary repositories (private configuration, a local bare remote).
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <semaphore>

#include "app/testing/test_files.h"
#include "app/views/workbench_fixture.h"
#include "sys/path.h"

namespace kestrava::app {
namespace {

namespace fs = std::filesystem;
using sys::testing::ScopedEnv;
using testing::HeadlessApp;
using testing::runCommand;
using testing::Workbench;
using testing::writeFile;

// A git identity and configuration of the test's own, set before any worker runs.
struct GitEnv {
  // Stands first because home and global are built from its path; it is also destroyed last, after
  // the variables that point into it.
  sys::testing::TempDir dir;
  // The configuration variables keep the machine's own git settings from changing a result, and
  // the identity variables let commits succeed without a configured user.
  ScopedEnv home{"HOME", dir.path()}, global{"GIT_CONFIG_GLOBAL", dir / "gitconfig"},
      nosystem{"GIT_CONFIG_NOSYSTEM", "1"}, an{"GIT_AUTHOR_NAME", "Ann"}, ae{"GIT_AUTHOR_EMAIL", "ann@example.org"},
      cn{"GIT_COMMITTER_NAME", "Ann"}, ce{"GIT_COMMITTER_EMAIL", "ann@example.org"};
  // The branch name matters: Remote pushes main by name and the commit dialog's header is expected
  // to show it.
  GitEnv() { writeFile(dir / "gitconfig", "[init]\n\tdefaultBranch = main\n[core]\n\tquotePath = false\n"); }
};

// Runs a shell script in a folder; fails the test when it fails.
void sh(const std::string& dir, const std::string& script) {
  // Creates the folder first, so a script may start with git init in a place that does not exist
  // yet.
  fs::create_directories(dir);
  // The parentheses make the redirection cover the whole script, not just its last command. The
  // folder is in single quotes, so its path must not contain one.
  const std::string cmd = "cd '" + dir + "' && (" + script + ") >/dev/null 2>&1";
  // ASSERT_EQ returns from this helper only; the calling test runs on with the failure recorded.
  ASSERT_EQ(std::system(cmd.c_str()), 0) << script;
}
// Error output is folded into the returned text, so a git command that fails shows its message in
// the comparison.
std::string git(const std::string& dir, const std::string& args) {
  return runCommand("git -C '" + dir + "' " + args + " 2>&1");
}

// The output panel reduced to text and kind, so that tests can compare whole runs of lines.
std::vector<std::pair<std::string, task::OutKind>> lines(App& a) {
  std::vector<std::pair<std::string, task::OutKind>> out;
  for (const auto& l : a.out) out.emplace_back(l.Text, l.Kind);
  return out;
}
std::vector<std::string> alerts(HeadlessApp& h) {
  std::vector<std::string> out;
  for (const auto& m : h.window().record().messages) out.push_back(m.title + ": " + m.message);
  return out;
}

// A runner whose status reads wait for the test: each load of a gated folder takes one
// release of its gate.
struct FakeGit {
  // Guards loads, which workers append to while the test thread counts.
  std::mutex mu;
  std::vector<std::string> loads;
  // Starts at zero, so the first gated load waits. A release made before the worker gets there is
  // kept, so the test need not time it.
  std::counting_semaphore<16> gate{0};
  // Read by workers without the lock, so a test sets it before the first refresh starts.
  std::string gated;  // loads of this folder wait; others answer at once
  void install(App& a) {
    a.gitRun.load = [this](const std::string& folder) {
      {
        // The lock must end with this block: held across gate.acquire it would block count(), and
        // a test waiting on the count could never release the gate.
        std::lock_guard l(mu);
        // Recorded before the wait, so count() includes a load that has begun but is still held.
        loads.push_back(folder);
      }
      if (folder == gated) gate.acquire();
      // The branch is the folder's own name, which lets a test tell whose result landed.
      return git::Info{.OK = true, .Branch = sys::BaseName(folder), .Files = {{folder + "/x.go", "M"}}, .Dirty = 1};
    };
    a.gitRun.numstat = [](const std::string&) { return git::LineCounts{{"x.go", {2, 1}}}; };
  }
  size_t count() {
    std::lock_guard l(mu);
    return loads.size();
  }
};

TEST(GitRefresh, RequestsDuringARefreshCoalesceIntoOneMore) {
  FakeGit fake;  // outlives the workers, which the workbench waits for
  HeadlessApp h;
  fake.install(h.app());
  const std::string ws = h.home() + "/ws";
  fs::create_directories(ws);
  fake.gated = ws;
  h->setRoot(ws);  // the first refresh, held at its status read
  ASSERT_TRUE(h->gst.busy);
  // While busy, a request only sets gst.again. Three of them therefore leave one flag and cause
  // one more load: two in all, not four.
  for (int i = 0; i < 3; i++) h->refreshGit();
  fake.gate.release();
  ASSERT_TRUE(h.drainUntil([&] { return fake.count() == 2; }));  // the one follow-up has started
  // The first result has landed and started the follow-up, which is now held at the gate, so the
  // new data and the busy flag are seen together.
  EXPECT_TRUE(h->gst.busy);
  EXPECT_EQ(h->gst.info.Branch, "ws");
  EXPECT_EQ(h->gst.stats, (git::LineCounts{{"x.go", {2, 1}}}));
  fake.gate.release();
  ASSERT_TRUE(h.settle());
  EXPECT_EQ(fake.count(), 2u);
  EXPECT_FALSE(h->gst.busy);
  EXPECT_FALSE(h->gst.again);
  EXPECT_EQ(h->gitCode(ws + "/x.go"), "M");
  EXPECT_EQ(h->gitCode(ws + "/y.go"), "");
  // Idle again: a request runs at once.
  h->refreshGit();
  fake.gate.release();
  ASSERT_TRUE(h.settle());
  EXPECT_EQ(fake.count(), 3u);
}

TEST(GitRefresh, AWorkspaceSwitchDropsTheLateResult) {
  FakeGit fake;  // outlives the workers, which the workbench waits for
  HeadlessApp h;
  fake.install(h.app());
  const std::string a = h.home() + "/a", b = h.home() + "/b";
  fs::create_directories(a);
  fs::create_directories(b);
  fake.gated = a;
  h->setRoot(a);
  ASSERT_TRUE(h->gst.busy);
  // Clears busy and moves gitGen on, so the load still held for a will fail the generation check
  // when it lands.
  h->resetGit();
  EXPECT_FALSE(h->gst.busy);
  h->setRoot(b);  // not held back by a's refresh, which still runs
  // The count alone is not enough: b's load is counted before its result is posted, so the wait
  // also asks for busy to clear.
  ASSERT_TRUE(h.drainUntil([&] { return fake.count() == 2 && !h->gst.busy; }));
  EXPECT_EQ(h->gst.info.Branch, "b");
  // Lets a's load finish after b's state is in place; the checks below must still see b.
  fake.gate.release();
  ASSERT_TRUE(h.settle());
  EXPECT_EQ(h->gst.info.Branch, "b");
  EXPECT_EQ(h->gst.info.Files.count(b + "/x.go"), 1u);
  EXPECT_FALSE(h->gst.busy);
}

TEST(GitBadges, LettersAndColours) {
  const kit::Theme th = kit::DarkTheme();
  struct Case {
    const char* code;
    const char* letter;
    kit::Color colour;
  } cases[] = {
      {"M", "M", th.warning}, {"R", "R", th.success}, {"U", "U", th.danger}, {"A", "A", th.success},
      {"D", "D", th.danger},  {"??", "U", th.success}, {"", "", th.text},   {"X", "", th.text},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(gitBadge(c.code), c.letter) << c.code;
    EXPECT_EQ(gitColor(th, c.code), c.colour) << c.code;
  }
}

TEST(OpenCommit, AlertsOrRowsFromTheState) {
  HeadlessApp h;
  const std::string ws = h.home() + "/ws";
  fs::create_directories(ws);
  // Set directly and not through setRoot, which would start a refresh; the state stays what the
  // test puts there.
  h->root = ws;
  // The first call finds the default state, which is no repository; the second finds a repository
  // without changes. Each gives its own alert and opens nothing.
  h->OpenCommit();
  h->gst.info = {.OK = true, .Branch = "main"};
  h->OpenCommit();
  EXPECT_EQ(alerts(h), (std::vector<std::string>{"Git: 当前工作区不是 git 仓库，或者没有安装 git", "Git: 没有需要提交的改动"}));
  EXPECT_FALSE(h->commitOpen);
  h->gst.info = {.OK = true,
                 .Branch = "main",
                 .Files = {{ws + "/b.go", "M"}, {ws + "/sub/a.go", "??"}, {"/elsewhere/x.go", "A"}, {ws + "/B.go", "D"}},
                 .Dirty = 4};
  h->commitMsg = "left over";
  h->OpenCommit();
  // Paths are relative to the workspace and in byte order, so "B.go" comes before "b.go". The file
  // in /elsewhere is left out, which makes three rows although Dirty is 4.
  EXPECT_EQ(h->commitFiles, (std::vector<std::string>{"B.go", "b.go", "sub/a.go"}));
  EXPECT_EQ(h->commitSel, (std::map<std::string, bool>{{"B.go", true}, {"b.go", true}, {"sub/a.go", true}}));
  EXPECT_EQ(h->commitCode, (std::map<std::string, std::string>{{"B.go", "D"}, {"b.go", "M"}, {"sub/a.go", "??"}}));
  EXPECT_EQ(h->commitChecked(), 3);
  EXPECT_TRUE(h->commitOpen);
  EXPECT_TRUE(h->commitDlg);
  EXPECT_EQ(h->commitMsg, "");
}

// A repository with a.txt committed, staged.txt staged, a.txt changed and n.txt new, opened
// as the workspace once its state has arrived.
struct CommitRepo {
  // Stands before the app so that the variables are set before its workers run git and last until
  // they are done.
  GitEnv env;
  HeadlessApp h;
  std::string ws = h.home() + "/repo";
  CommitRepo() {
    // Leaves one change of each sort: a new file in the index, a tracked file edited but not
    // staged, and an untracked file. That makes the three in Dirty.
    sh(ws, "git init -q && echo one > a.txt && git add a.txt && git commit -qm first && "
           "echo s > staged.txt && git add staged.txt && echo two >> a.txt && echo n > n.txt");
    h->setRoot(ws);
    EXPECT_TRUE(h.settle());
    EXPECT_EQ(h->gst.info.Dirty, 3);
  }
};

TEST(ConfirmCommit, CommitsExactlyTheTickedFiles) {
  // An empty message and one of blanks only must both fall back to the default subject.
  for (const char* msg : {"", " \t "}) {
    SCOPED_TRACE(::testing::PrintToString(msg));
    CommitRepo r;
    r.h->OpenCommit();
    // This file is already in the index, so a plain git commit would take it along. It must be
    // missing from the commit and still be staged afterwards.
    r.h->commitSel["staged.txt"] = false;
    r.h->commitMsg = msg;
    r.h->confirmCommit();
    EXPECT_FALSE(r.h->commitOpen);
    ASSERT_TRUE(r.h.settle());
    EXPECT_EQ(git(r.ws, "log -1 --format=%s"), "更新\n");
    EXPECT_EQ(git(r.ws, "show --name-only --format= HEAD"), "a.txt\nn.txt\n");
    EXPECT_EQ(git(r.ws, "status --porcelain"), "A  staged.txt\n");
    EXPECT_EQ(lines(r.h.app()), (std::vector<std::pair<std::string, task::OutKind>>{{"已提交 2 个文件：更新", task::OutSuccess}}));
    EXPECT_TRUE(r.h->panel);
    EXPECT_EQ(r.h->panelTab, 0);
    // The refresh after the commit has arrived.
    EXPECT_EQ(r.h->gst.info.Files, (std::map<std::string, std::string>{{r.ws + "/staged.txt", "A"}}));
  }
}

TEST(ConfirmCommit, AFailureIsAnErrorLine) {
  CommitRepo r;
  r.h->OpenCommit();
  r.h->commitMsg = "typed";
  fs::remove(r.ws + "/n.txt");  // gone since the dialog opened: git add fails
  r.h->confirmCommit();
  ASSERT_TRUE(r.h.settle());
  EXPECT_EQ(lines(r.h.app()),
            (std::vector<std::pair<std::string, task::OutKind>>{{"git add 失败：exit status 128", task::OutError}}));
  // The failed add stops the run before any commit, so the last subject is still the first one.
  EXPECT_EQ(git(r.ws, "log -1 --format=%s"), "first\n");
}

TEST(CommitDialog, NothingTickedKeepsItOpen) {
  GitEnv env;
  Workbench w({1000, 700});
  const std::string ws = w.openWorkspace("repo");
  sh(ws, "git init -q && echo x > x.go && git add x.go && git commit -qm one && echo more >> x.go && "
         "mkdir sub && echo y > sub/y.go");
  // The workspace was opened before git init ran, so the state has to be read again, and
  // OpenCommit reads it only once it has arrived.
  w->refreshGit();
  ASSERT_TRUE(w.h.settle());
  w->OpenCommit();
  w.redraw();
  EXPECT_TRUE(w.shows("main · 勾选 2 / 2")) << ::testing::PrintToString(w.texts());
  EXPECT_TRUE(w.frames.focused("commitField"));
  w.frames.click(w.frames.center("commitNone"));
  w.frames.settle();
  EXPECT_EQ(w->commitChecked(), 0);
  // The click on the other button may have taken the focus, so the field is clicked again before
  // Enter.
  w.frames.click(w.frames.center("commitField"));
  w.frames.key(kit::Key::Enter).frame();  // Enter in the message field
  w.frames.settle();
  EXPECT_EQ(alerts(w.h), (std::vector<std::string>{"Git: 没有勾选任何文件"}));
  // The dialog stays open after the alert, so the ticks can be put right without starting over.
  EXPECT_TRUE(w->commitOpen);
  w.frames.click(w.frames.center("commitAll"));
  w.frames.settle();
  EXPECT_EQ(w->commitChecked(), 2);
}

// A repository "a" with origin a bare "remote.git", and a second clone "b" of it.
struct Remote {
  GitEnv env;
  HeadlessApp h;
  // Built from left to right: top needs h, and a and b need top.
  std::string top = h.home(), a = top + "/a", b = top + "/b";
  Remote() {
    // A bare repository has no checked-out branch, so both clones can push main to it.
    sh(top + "/remote.git", "git init -q --bare");
    sh(a, "git init -q && echo one > f.txt && git add f.txt && git commit -qm first && "
          "git remote add origin ../remote.git && git push -q -u origin main");
    // Cloned after a's push, so b starts from the first commit with main already tracking the
    // remote.
    sh(top, "git clone -q remote.git b");
    h->setRoot(a);
    EXPECT_TRUE(h.settle());
    // Pull and push only alert when the state is not OK, so the tests need this before they begin.
    EXPECT_TRUE(h->gst.info.OK);
  }
};

TEST(GitPush, ANewBranchIsPushedWithItsUpstream) {
  Remote r;
  // The new branch has no upstream, a case in which a plain git push refuses under git's default
  // settings.
  sh(r.a, "git checkout -qb feature && echo f > g.txt && git add g.txt && git commit -qm feature");
  r.h->gitPush();
  ASSERT_TRUE(r.h.settle());
  auto got = lines(r.h.app());
  ASSERT_GE(got.size(), 3u);
  // The echo line is written before the worker starts, then comes the result line, then git's own
  // output, one entry per line and of the same kind as the result.
  EXPECT_EQ(got[0], std::make_pair(std::string("git push …"), task::OutPlain));
  EXPECT_EQ(got[1], std::make_pair(std::string("推送完成"), task::OutSuccess));
  bool tracked = false;
  for (size_t i = 2; i < got.size(); i++) {
    EXPECT_EQ(got[i].second, task::OutSuccess) << got[i].first;
    tracked |= got[i].first.find("set up to track") != std::string::npos;
  }
  EXPECT_TRUE(tracked) << ::testing::PrintToString(got);
  // Asks the bare remote itself, so the check does not rest on what a believes it pushed.
  EXPECT_EQ(git(r.top + "/remote.git", "log -1 --format=%s feature"), "feature\n");
  EXPECT_TRUE(r.h->panel);
}

TEST(GitPull, FastForwardsOrFailsWithGitsMessage) {
  Remote r;
  // b moves the remote one commit ahead while a has none of its own, so the pull can fast-forward.
  sh(r.b, "echo b >> f.txt && git commit -qam from-b && git push -q");
  r.h->gitPull();
  ASSERT_TRUE(r.h.settle());
  auto got = lines(r.h.app());
  ASSERT_GE(got.size(), 2u);
  EXPECT_EQ(got[0], std::make_pair(std::string("git pull …"), task::OutPlain));
  EXPECT_EQ(got[1], std::make_pair(std::string("拉取完成"), task::OutSuccess));
  EXPECT_EQ(testing::readFile(r.a + "/f.txt"), "one\nb\n");

  // Emptied so that the indexes below count from the second pull's echo line.
  r.h->out.clear();
  sh(r.b, "echo again >> f.txt && git commit -qam again && git push -q");
  // Now a and the remote each have a commit the other lacks, so a fast-forward is impossible and
  // the pull must fail.
  sh(r.a, "echo d > d.txt && git add d.txt && git commit -qm diverged");
  r.h->gitPull();
  ASSERT_TRUE(r.h.settle());
  got = lines(r.h.app());
  ASSERT_GE(got.size(), 3u);
  EXPECT_EQ(got[1], std::make_pair(std::string("拉取失败：exit status 128"), task::OutError));
  bool said = false;
  for (size_t i = 2; i < got.size(); i++) {
    EXPECT_EQ(got[i].second, task::OutError);
    said |= got[i].first.find("fast-forward") != std::string::npos;
  }
  EXPECT_TRUE(said) << ::testing::PrintToString(got);
}

TEST(GitPull, OutsideAWorkTreeAlerts) {
  HeadlessApp h;
  h->gitPull();
  h->gitPush();
  EXPECT_EQ(alerts(h), (std::vector<std::string>{"Git: 当前工作区不是 git 仓库，或者没有安装 git",
                                                 "Git: 当前工作区不是 git 仓库，或者没有安装 git"}));
  // The alert comes before the echo line, so a refused pull or push leaves the panel untouched.
  EXPECT_TRUE(h->out.empty());
}

}  // namespace
}  // namespace kestrava::app
