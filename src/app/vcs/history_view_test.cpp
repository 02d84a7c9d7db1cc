// The history view: local snapshots of a file or folder and the git commits of a file, the
// comparison of the chosen row, the rows' texts, late git results and Escape.
#include <gtest/gtest.h>

#include <filesystem>
#include <semaphore>

#include "app/vcs/vcs_test_repo.h"
#include "app/views/workbench_fixture.h"

namespace kestrava::app {
namespace {

using testing::kDay;
using testing::snapshotAt;
using testing::VcsEnv;
using testing::Workbench;
using testing::writeFile;

// Snapshot times are in milliseconds: the tests below see kDay as 01-05 09:00 and kDay + kMinute
// as 01-05 09:01.
constexpr int64_t kMinute = 60000;

// The order of the members matters: root's initialiser calls w, so w must be built first, and env
// is declared before w so that it outlives the workbench.
struct Hist {
  VcsEnv env;
  Workbench w;
  std::string root = w.openWorkspace("proj");
  std::string file(const std::string& name) const { return root + "/" + name; }
  // A reference, so a test can set sel itself and then call previewHistorySel instead of clicking
  // a row.
  historyViewState& v() { return w->histView; }
};

TEST(LocalHistory, AFileWithoutSnapshotsShowsNoRecordsAndTheFileHint) {
  Hist t;
  writeFile(t.file("a.go"), "package a\n");
  t.w->OpenHistoryView(t.file("a.go"), false, true);
  t.w.redraw();
  EXPECT_TRUE(t.v().open);
  EXPECT_TRUE(t.v().blank);
  for (const char* s : {"本地历史", "a.go", "0 条快照", "没有记录", "选一条看它和当前代码的差异"}) EXPECT_TRUE(t.w.shows(s)) << s;
  EXPECT_FALSE(t.w.button("恢复这条"));
  EXPECT_TRUE(t.w.button("关闭（Esc）"));
}

TEST(LocalHistory, TheNewestSnapshotIsComparedAtOnce) {
  Hist t;
  writeFile(t.file("a.go"), "package a\n\nvar X = 3\n");
  snapshotAt(t.file("a.go"), "package a\n\nvar X = 1\n", kDay);
  // A minute later than the first, so this one becomes row 0 and is the one compared at opening.
  // The first was stored without a reason argument and its row reads 保存.
  snapshotAt(t.file("a.go"), "package a\n\nvar X = 2\n", kDay + kMinute, "auto");
  ASSERT_TRUE(t.w->loadDoc(t.file("a.go")));
  t.w->OpenHistoryView(t.file("a.go"), false, true);
  t.w.redraw();
  ASSERT_EQ(t.v().items.size(), 2u);
  EXPECT_FALSE(t.v().blank);
  EXPECT_EQ(t.v().title, "01-05 09:01 自动 ↔ 当前");
  EXPECT_EQ(t.v().diff->Old->String(), "package a\n\nvar X = 2\n");
  EXPECT_EQ(t.v().diff->New->String(), "package a\n\nvar X = 3\n");
  EXPECT_EQ(t.v().diff->Hunks(), (std::vector<editor::DiffHunk>{{2, 3, 2, 3}}));
  for (const char* s : {"2 条快照", "左：历史　右：当前", "01-05 09:01 自动 ↔ 当前"}) EXPECT_TRUE(t.w.shows(s)) << s;
  // A row is a button named by its two lines.
  for (const char* row : {"01-05 09:01 自动 · 1 KB", "01-05 09:00 保存 · 1 KB"}) EXPECT_TRUE(t.w.button(row)) << row;
  EXPECT_TRUE(t.w.button("恢复这条"));
  // The second row: its snapshot against a copy of the current text, which later edits leave.
  t.w.frames.click(t.w.frames.center("histRow1"));
  EXPECT_EQ(t.v().sel, 1);
  EXPECT_EQ(t.v().title, "01-05 09:00 保存 ↔ 当前");
  EXPECT_EQ(t.v().diff->Old->String(), "package a\n\nvar X = 1\n");
  t.w->doc()->buf->Edit({{0, 0, "// x\n"}});
  EXPECT_EQ(t.v().diff->New->String(), "package a\n\nvar X = 3\n");
}

TEST(LocalHistory, FailuresOfTheChosenSnapshotLeaveNoComparison) {
  Hist t;
  writeFile(t.file("a.go"), "package a\n");
  // Bytes that do not decode as text. The older of the two snapshots, so it is row 1.
  snapshotAt(t.file("a.go"), "ab\xff\xfe\x80", kDay);
  snapshotAt(t.file("a.go"), "package a // gone\n", kDay + kMinute);
  // Snapshots are stored under the hash of their bytes. Removing the file while its entry stays
  // listed leaves a row whose text cannot be read, and being the newest it is chosen at opening.
  std::filesystem::remove(history::historyDir(t.file("a.go")) + "/" + history::snapshotHash("package a // gone\n") +
                          ".snap");
  t.w->OpenHistoryView(t.file("a.go"), false, true);
  EXPECT_TRUE(t.v().blank);
  EXPECT_EQ(t.v().title, "读取快照失败");
  t.v().sel = 1;
  // Setting sel changes nothing else by itself; this call makes the title and the comparison
  // follow it.
  t.w->previewHistorySel();
  EXPECT_TRUE(t.v().blank);
  EXPECT_EQ(t.v().title, "快照内容无法解码");
}

TEST(LocalHistory, AFolderListsEveryFileNewestFirstWithoutComparing) {
  Hist t;
  writeFile(t.file("pkg/a.go"), "package pkg\n");
  writeFile(t.file("pkg/b.go"), "package pkg\n");
  snapshotAt(t.file("pkg/a.go"), "package pkg // 1\n", kDay);
  snapshotAt(t.file("pkg/b.go"), "package pkg // 2\n", kDay + 2 * kMinute);
  // The newest of the three but outside pkg, so it would head the list if the folder did not limit
  // it.
  snapshotAt(t.file("a.go"), "package outside\n", kDay + 3 * kMinute);
  t.w->OpenHistoryView(t.file("pkg"), true, true);
  // The folder's rows are read after the queued work has finished, unlike those of a single file
  // above.
  ASSERT_TRUE(t.w.h.settle());
  t.w.redraw();
  ASSERT_EQ(t.v().items.size(), 2u);
  EXPECT_EQ(t.v().items[0].Path, t.file("pkg/b.go"));
  for (const char* s : {"pkg/", "2 条快照", "目录只列提交；点具体文件看差异"}) EXPECT_TRUE(t.w.shows(s)) << s;
  for (const char* row : {"b.go · 01-05 09:02 保存 · 1 KB", "a.go · 01-05 09:00 保存 · 1 KB"})
    EXPECT_TRUE(t.w.button(row)) << row;
  EXPECT_FALSE(t.w.button("恢复这条"));
  t.w.frames.click(t.w.frames.center("histRow1"));
  // The click moves the selection, yet the comparison stays blank: a folder's rows are a list and
  // nothing more.
  EXPECT_EQ(t.v().sel, 1);
  EXPECT_TRUE(t.v().blank);
}

// The parts are joined with " · ", the unsaved mark last. A reason without a text of its own, here
// merge, is shown as it stands.
TEST(LocalHistory, RowDetailsGiveTheReasonTheSizeInKiBAndTheUnsavedMark) {
  struct Case {
    std::string reason;
    // In bytes, rounded up to whole units of 1024: 1 and 1024 both give 1 KB, 1025 gives 2 KB, and
    // 0 stays 0 KB.
    int64_t size;
    bool dirty;
    std::string want;
  } cases[] = {
      {"save", 1, false, "保存 · 1 KB"},
      {"auto", 1025, false, "自动 · 2 KB"},
      {"close", 1024, true, "退出时未保存 · 1 KB · 未保存"},
      {"merge", 0, false, "merge · 0 KB"},
  };
  for (const auto& c : cases) {
    history::histEntry e;
    e.Reason = c.reason;
    e.Size = c.size;
    e.Dirty = c.dirty;
    EXPECT_EQ(localRowDetail(e), c.want) << c.reason;
  }
}

TEST(LocalHistory, EscapeClosesTheViewUnlessASideBarIsOpen) {
  Hist t;
  writeFile(t.file("a.go"), "package a\n");
  snapshotAt(t.file("a.go"), "package b\n", kDay);
  t.w->OpenHistoryView(t.file("a.go"), false, true);
  t.w.redraw();
  ASSERT_TRUE(t.v().diff->eds[1]);
  // An open find bar in one of the comparison's editors takes precedence: the first Escape must
  // leave the view open.
  t.v().diff->eds[1]->find.open = true;
  t.w.frames.key(kit::Key::Escape).frame();
  EXPECT_TRUE(t.v().open);
  // Cleared by hand, so the second Escape does not depend on what the first one did to the bar.
  t.v().diff->eds[1]->find.open = false;
  t.w.frames.key(kit::Key::Escape).frame();
  EXPECT_FALSE(t.v().open);
}

// A repository whose shapes.go has 55 commits, the last with a 40-character subject, and
// whose added.go was added, deleted and added again.
struct GitHist : Hist {
  // Hist is built before this body runs, so the workspace is already open when the repository is
  // made in it.
  GitHist() {
    VcsEnv::sh(root, "git init -q");
    // Steps 0 to 53, and the commit after the loop makes 55, five more than the view lists.
    for (int i = 0; i < 54; i++) {
      writeFile(file("shapes.go"), "package shapes\n\nconst N = " + std::to_string(i) + "\n");
      env.commit(root, "step " + std::to_string(i));
    }
    writeFile(file("shapes.go"), "package shapes\n\nconst N = 99\n");
    env.commit(root, "a subject of exactly forty characters ok");
    writeFile(file("added.go"), "package shapes\n");
    env.commit(root, "add added.go");
    VcsEnv::sh(root, "git rm -q added.go");
    env.commit(root, "drop added.go");
    writeFile(file("added.go"), "package shapes // again\n");
    env.commit(root, "add added.go again");
    // Left uncommitted: the file on disk says 100 and the newest commit 99, which gives the
    // comparison its one hunk.
    writeFile(file("shapes.go"), "package shapes\n\nconst N = 100\n");
  }
};

TEST(GitHistory, ShowsTheLast50CommitsAndComparesTheNewest) {
  GitHist t;
  t.w->OpenGitLog(t.file("shapes.go"), false);
  EXPECT_TRUE(t.v().open);
  ASSERT_TRUE(t.w.h.settle());
  t.w.redraw();
  // The newest commit and then step 53 down to step 5. The three later commits touch added.go
  // alone and do not appear.
  ASSERT_EQ(t.v().commits.size(), 50u);
  const git::LogEntry& newest = t.v().commits[0];
  EXPECT_EQ(newest.Subject, "a subject of exactly forty characters ok");
  // The title cuts the 40-character subject to 34 characters and an ellipsis, while the row
  // further down carries it whole.
  EXPECT_EQ(t.v().title, newest.Hash + " ↔ 当前 · a subject of exactly forty charact…");
  EXPECT_FALSE(t.v().blank);
  EXPECT_EQ(t.v().diff->Hunks(), (std::vector<editor::DiffHunk>{{2, 3, 2, 3}}));
  for (const char* s : {"Git 历史", "50 条提交"}) EXPECT_TRUE(t.w.shows(s)) << s;
  EXPECT_TRUE(t.w.button(newest.Subject + " " + newest.Hash + "  Ann  " + newest.When));
  EXPECT_TRUE(t.w.button("step 53 " + t.v().commits[1].Hash + "  Ann  " + t.v().commits[1].When));
  EXPECT_FALSE(t.w.button("恢复这条"));
}

TEST(GitHistory, ACommitWithoutTheFileIsTitledSo) {
  GitHist t;
  t.w->OpenGitLog(t.file("added.go"), false);
  ASSERT_TRUE(t.w.h.settle());
  ASSERT_EQ(t.v().commits.size(), 3u);
  EXPECT_EQ(t.v().diff->Old->String(), "package shapes // again\n");
  // A deletion belongs to the file's log although its commit holds no text of the file, so there
  // is nothing to compare.
  t.v().sel = 1;  // "drop added.go"
  t.w->previewHistorySel();
  EXPECT_TRUE(t.v().blank);
  EXPECT_EQ(t.v().title, t.v().commits[1].Hash + " 里没有这个文件");
}

TEST(GitHistory, RefusesOutsideARepository) {
  Hist t;
  t.w->OpenGitLog(t.file("a.go"), false);
  // The first call was refused because Hist makes no repository; without a root the second is
  // refused for the lack of a workspace.
  t.w->root.clear();
  t.w->OpenGitLog("/x/a.go", false);
  EXPECT_FALSE(t.v().open);
  std::vector<std::string> got;
  for (const auto& m : t.w.h.window().record().messages) got.push_back(m.title + ": " + m.message);
  EXPECT_EQ(got, (std::vector<std::string>{"Git 历史: 这个工作区不是 git 仓库。", "Git 历史: 当前没有打开工作区。"}));
}

TEST(GitHistory, ALateLogResultIsDropped) {
  enum then { closed, reopened };
  for (then how : {closed, reopened}) {
    SCOPED_TRACE(how == closed ? "closed" : "reopened");
    GitHist t;
    // Starts at zero, so the first log blocks in acquire until the test releases it, after the
    // view has been closed or reopened.
    std::binary_semaphore held{0};
    const auto real = t.w->histLog;
    t.w->histLog = [&held, real](const std::string& folder, const std::string& path, int n) {
      held.acquire();
      return real(folder, path, n);
    };
    t.w->OpenGitLog(t.file("shapes.go"), false);
    t.w->histLog = real;  // each opening keeps the runner it started with: only the first waits
    if (how == closed)
      t.w->closeHistoryView();
    else
      t.w->OpenHistoryView(t.file("shapes.go"), false, false);
    if (how == reopened) {
      // The first log is still blocked here, so the wait is for the second opening's rows and not
      // for all work to end.
      ASSERT_TRUE(t.w.h.drainUntil([&] { return !t.v().commits.empty(); }));
      t.v().commits.clear();  // the second opening's rows; the first one's must not return
    }
    held.release();
    ASSERT_TRUE(t.w.h.settle());
    // Holds in both cases: a closed view takes no rows, and a reopened one takes none from the
    // opening before it.
    EXPECT_TRUE(t.v().commits.empty());
    EXPECT_EQ(t.v().open, how == reopened);
  }
}

}  // namespace
}  // namespace kestrava::app
