// The git diff view over real repositories: what it compares, when it refuses, how it
// follows the document, and the status bar's line counts.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/vcs/vcs_test_repo.h"
#include "files/encoding.h"
#include "app/views/workbench_fixture.h"

namespace kestrava::app {
namespace {

namespace fs = std::filesystem;
using editor::DiffHunk;
using testing::VcsEnv;
using testing::Workbench;
using testing::writeFile;

// Flattens the window's recorded alerts into "title: message" strings in the order they were
// recorded, so one comparison checks their number, order and wording.
std::vector<std::string> alerts(Workbench& w) {
  std::vector<std::string> out;
  for (const auto& m : w.h.window().record().messages) out.push_back(m.title + ": " + m.message);
  return out;
}

// A workspace that is a repository holding shapes.go (two commits) and the two encoded notes.
struct Repo {
  // Members are built in this order: root calls w.openWorkspace, so w must stand above it, and env
  // is destroyed after both.
  VcsEnv env;
  Workbench w;
  std::string root = w.openWorkspace("repo");
  std::string file(const std::string& name) const { return root + "/" + name; }
  Repo() {
    writeFile(file("shapes.go"), VcsEnv::data("shapes_v1.go"));
    writeFile(file("notes_utf16.txt"), VcsEnv::data("notes_utf16.txt"));
    writeFile(file("notes_gb18030.txt"), VcsEnv::data("notes_gb18030.txt"));
    VcsEnv::sh(root, "git init -q");
    env.commit(root, "add shapes");
    writeFile(file("shapes.go"), VcsEnv::data("shapes_v3.go"));
    env.commit(root, "explain the square");
  }
  // A failed load is recorded as a test failure but does not stop the test: the caller gets null
  // and must not use it.
  std::shared_ptr<Doc> open(const std::string& name) {
    auto d = w->loadDoc(file(name));
    EXPECT_TRUE(d);
    return d ? *d : nullptr;
  }
  std::vector<DiffHunk> hunks() { return w->diff.st->Hunks(); }
};

// Each row takes away one of the three conditions and keeps the other two, so the single alert
// shows which check refused.
TEST(OpenDiff, RefusesWithoutADocumentOrAWorkspaceOrARepository) {
  struct Case {
    const char* name;
    bool doc, workspace, repo;
    const char* alert;
  } cases[] = {
      {"no document", false, true, true, "查看差异: 先打开一个文件。"},
      {"no workspace", true, false, true, "查看差异: 当前没有打开工作区。"},
      {"not a repository", true, true, false, "查看差异: 这个工作区不是 git 仓库。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    VcsEnv env;
    Workbench w;
    const std::string root = w.openWorkspace("ws");
    if (c.repo) VcsEnv::sh(root, "git init -q");
    writeFile(root + "/a.go", "package a\n");
    if (c.doc) ASSERT_TRUE(w->loadDoc(root + "/a.go"));
    // The root is cleared only after the document has loaded, so this row still has a current
    // document and fails on the workspace alone.
    if (!c.workspace) w->root.clear();
    w->OpenDiff("");
    EXPECT_FALSE(w->diff.open);
    EXPECT_EQ(alerts(w), std::vector<std::string>{c.alert});
  }
}

TEST(OpenDiff, ComparesTheCurrentTextWithHead) {
  enum step { none, editBefore, editAfter };
  struct Case {
    const char* name;
    const char* file;
    bool open;
    step edit;
    std::vector<DiffHunk> want;
  } cases[] = {
      {"a committed file from disk", "shapes.go", false, none, {}},
      {"unsaved edits of the document", "shapes.go", true, editBefore, {{0, 1, 0, 1}}},
      {"an edit while the view is open", "shapes.go", true, editAfter, {{0, 1, 0, 1}}},
      {"an untracked file is all added", "new.go", false, none, {{0, 0, 0, 3}}},
      {"UTF-16 bytes at HEAD are decoded", "notes_utf16.txt", false, none, {{1, 2, 1, 2}}},
      {"GB18030 bytes at HEAD are decoded", "notes_gb18030.txt", false, none, {{1, 2, 1, 2}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Repo r;
    writeFile(r.file("new.go"), "package shapes\n\nvar X = 1\n");
    for (const char* name : {"notes_utf16.txt", "notes_gb18030.txt"}) {
      // The second line changed in the file's own encoding.
      files::decoded d = files::decodeFile(testing::readFile(r.file(name)));
      // The note has to contain "second": a failed find gives npos, and replace would throw.
      d.text.replace(d.text.find("second"), 6, "2nd");
      writeFile(r.file(name), *files::encodeFile(d.text, d.enc));
    }
    std::shared_ptr<Doc> d = c.open ? r.open(c.file) : nullptr;
    if (c.edit == editBefore) d->buf->Edit({{0, 7, "// pkg"}});
    r.w->OpenDiff(r.file(c.file));
    ASSERT_TRUE(r.w->diff.open);
    if (c.edit == editAfter) d->buf->Edit({{0, 7, "// pkg"}});
    // The view holds the document's own buffer and not a copy, which is how an edit made after
    // opening reaches the hunks.
    if (d) EXPECT_EQ(r.w->diff.st->New, d->buf);
    EXPECT_EQ(r.hunks(), c.want);
    EXPECT_TRUE(alerts(r.w).empty());
  }
}

TEST(OpenDiff, RefusesBytesOfNoEncoding) {
  Repo r;
  // 0xff cannot occur in UTF-8 or begin a GB18030 character, and ff fe would be a UTF-16 byte
  // order mark only at the very start, not after "ab".
  writeFile(r.file("raw.txt"), "ab\xff\xfe\x80");
  r.w->OpenDiff(r.file("raw.txt"));
  EXPECT_FALSE(r.w->diff.open);
  EXPECT_EQ(alerts(r.w), std::vector<std::string>{"查看差异: 无法识别这个文件的编码。"});
}

// Git knows the committed file as sub/shapes.go while the workspace sees shapes.go, so the lookup
// at HEAD has to allow for the folder in between.
TEST(OpenDiff, AWorkspaceBelowTheTopComparesWithTheCommittedText) {
  VcsEnv env;
  Workbench w;
  const std::string top = w.h.home() + "/mono";
  writeFile(top + "/sub/shapes.go", VcsEnv::data("shapes_v1.go"));
  VcsEnv::sh(top, "git init -q");
  env.commit(top, "add shapes");
  writeFile(top + "/sub/shapes.go", VcsEnv::data("shapes_v2.go"));
  w->setRoot(top + "/sub");
  ASSERT_TRUE(w->loadDoc(top + "/sub/shapes.go"));
  w->OpenDiff("");
  ASSERT_TRUE(w->diff.open);
  EXPECT_EQ(w->diff.st->Old->String(), VcsEnv::data("shapes_v1.go"));
  EXPECT_EQ(w->diff.st->Hunks(), (std::vector<DiffHunk>{{19, 20, 19, 20}}));
}

TEST(OpenDiff, OpeningAgainStartsAfresh) {
  Repo r;
  r.open("shapes.go");
  r.w->OpenDiff("");
  // Holding the first state keeps it alive, so the second cannot get the same address and pass for
  // it.
  auto first = r.w->diff.st;
  // An uneven split, so that finding {1, 1} after the second opening proves the layout was not
  // carried over.
  first->split.grow = {3, 1};
  r.w->OpenDiff("");
  EXPECT_NE(r.w->diff.st, first);
  EXPECT_EQ(r.w->diff.st->split.grow, (std::array<float, 2>{1, 1}));
  EXPECT_EQ(r.w->diff.st->New, first->New);  // still the document's own buffer
}

TEST(RenderDiff, ShowsTheHeaderAndClosesByItsButton) {
  Repo r;
  r.open("shapes.go");
  r.w->OpenDiff("");
  r.w.redraw();
  for (const char* t : {"差异", "shapes.go", "HEAD  ↔  编辑器"}) EXPECT_TRUE(r.w.shows(t)) << t;
  ASSERT_TRUE(r.w.button("关闭"));
  r.w.frames.click(r.w.frames.center("diffClose"));
  EXPECT_FALSE(r.w->diff.open);
  // The button has closed the view, so it is opened again for the second way of closing.
  r.w->OpenDiff("");
  r.w->OpenFile(r.file("notes_utf16.txt"));  // opening a tab closes the view
  r.w.h.drain();
  EXPECT_FALSE(r.w->diff.open);
}

TEST(DiffStatText, FormatsTheLineCountsOfTheFile) {
  Repo r;
  // The counts are keyed by path relative to the workspace, while diffStatText takes a full path.
  // Zero counts, an unlisted file and a file outside the workspace give no text, even when the
  // name outside matches a key.
  r.w->gst.stats = {{"shapes.go", {3, 1}}, {"notes_utf16.txt", {0, 0}}};
  struct Case {
    std::string path, want;
  } cases[] = {
      {r.file("shapes.go"), "+3 −1"},
      {r.file("notes_utf16.txt"), ""},
      {r.file("other.go"), ""},
      {"/elsewhere/shapes.go", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(r.w->diffStatText(c.path), c.want) << c.path;
  r.w->gst.stats.clear();
  EXPECT_EQ(r.w->diffStatText(r.file("shapes.go")), "");
}

}  // namespace
}  // namespace kestrava::app
