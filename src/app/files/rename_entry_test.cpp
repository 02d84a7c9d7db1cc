// Renaming and moving entries on real files, and the workbench following a move.
#include "app/files/rename_entry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "app/testing/headless_app.h"
#include "app/testing/test_files.h"
#include "lsp/uri.h"
#include "sys/file_watch.h"
#include "sys/files.h"
#include "sys/no_replace.h"
#include "sys/testing.h"

namespace kestrava::app {
namespace {

namespace fs = std::filesystem;
using testing::HeadlessApp;
using testing::readFile;
using testing::runCommand;
using testing::writeFile;

// Every regular file below root with its bytes, relative paths as keys.
std::map<std::string, std::string> tree(const fs::path& root) {
  std::map<std::string, std::string> out;
  // Folders leave no entry, so two trees that differ only by an empty folder compare equal.
  for (auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) out[fs::relative(e.path(), root).string()] = readFile(e.path());
  return out;
}

struct goRun {
  int status;
  std::string out;
};
// Runs go with HOME, GOPATH and GOCACHE in a scratch folder for this user, apart from the user's
// own setup. GOPROXY=off forbids downloads and GOWORK=off ignores any go.work file in a parent
// folder.
goRun goIn(const fs::path& dir, const std::string& args) {
  static const fs::path scratch = fs::temp_directory_path() / ("kestrava-entries-go-" + std::to_string(getuid()));
  const std::string env = "env HOME=" + scratch.string() + " GOPATH=" + (scratch / "gopath").string() +
                          " GOCACHE=" + (scratch / "cache").string() + " GOPROXY=off GOFLAGS=-mod=mod GOWORK=off ";
  // The exit status travels as text at the end of the output: "ok\nrc=0\n" becomes status 0 and
  // out "ok\n". Searching from the end keeps an "rc=" printed by go itself from being taken for
  // it.
  std::string out = runCommand("cd '" + dir.string() + "' && " + env + "go " + args + " 2>&1; echo \"rc=$?\"");
  const size_t at = out.rfind("rc=");
  // Output without the marker gives -1, which no check for success accepts, and is kept whole.
  const int status = at == std::string::npos ? -1 : std::stoi(out.substr(at + 3));
  out.resize(at == std::string::npos ? out.size() : at);
  return {status, out};
}

bool haveGo() { return std::system("command -v go >/dev/null 2>&1") == 0; }

// A workspace of a small module in a headless workbench.
struct Ws {
  // Must stay declared before root, whose initializer calls h.home(); members are built in order
  // of declaration.
  HeadlessApp h;
  fs::path root = fs::path(h.home()) / "w";
  Ws() {
    // main.go imports example.com/w/a, the path a move of folder a has to rewrite; z.go and
    // lower.go serve as the names that renames collide with or start from.
    writeFile(root / "go.mod", "module example.com/w\n\ngo 1.19\n");
    writeFile(root / "a/x.go", "package a\n\nfunc X() int { return 1 }\n");
    writeFile(root / "a/z.go", "package a\n");
    writeFile(root / "a/lower.go", "package a // lower\n");
    writeFile(root / "other/o.go", "package other\n");
    writeFile(root / "main.go",
              "package main\n\nimport (\n\t\"fmt\"\n\n\t\"example.com/w/a\"\n)\n\nfunc main() { fmt.Println(a.X()) }\n");
    h->setRoot(root.string());
    h.settle();
  }
  std::string at(std::string_view rel) const { return (root / rel).string(); }
  // The dialog opened on the entry, the name typed and confirmed.
  void rename(std::string_view rel, std::string name) {
    // Whether the entry is a folder is read from disk here, while it still has its old name.
    h->BeginRename(at(rel), fs::is_directory(at(rel)));
    h->renEntry.name = std::move(name);
    // Called directly, as the OK button's handler does, so the test need not draw the dialog or
    // click in it.
    h->confirmRenameEntry();
    h.settle();
  }
  std::vector<kit::qt::MessageBoxOptions> alerts() { return h.window().record().messages; }
};

TEST(ConfirmRenameEntry, OnRealFiles) {
  struct Case {
    std::string name;
    // An empty typed stands for the absolute path of other/z2.go, which is known only once the
    // case's workspace exists.
    std::string entry, typed;
    std::string alertTitle, alertHas;            // "" for no alert
    std::vector<std::string> gone, made;         // relative paths after
    std::function<void(Ws&)> before = {};        // more files, seams
  };
  const Case cases[] = {
      {"unchanged", "a/x.go", "x.go", "", "", {}, {"a/x.go"}},
      {"blanks trimmed", "a/x.go", "  y.go\t", "", "", {"a/x.go"}, {"a/y.go"}},
      {"an existing target", "a/x.go", "z.go", "重命名失败", "目标已存在：z.go", {}, {"a/x.go", "a/z.go"}},
      {"a missing sub-folder", "a/x.go", "sub/x.go", "重命名失败", "no such file or directory", {"a/sub"},
       {"a/x.go"}},
      {"into the sibling folder", "a/x.go", "../other/x.go", "", "", {"a/x.go"}, {"other/x.go"}},
      {"an absolute name", "a/z.go", "", "", "", {"a/z.go"}, {"other/z2.go"}},
      {"a case-only rename beside another file", "a/lower.go", "Lower.go", "重命名失败", "目标已存在：Lower.go",
       {}, {"a/lower.go", "a/Lower.go"},
       [](Ws& w) { writeFile(w.root / "a/Lower.go", "package a // upper\n"); }},
      {"only blanks", "a/x.go", "   ", "", "", {}, {"a/x.go"}},
  };
  for (const Case& c : cases) {
    Ws w;
    if (c.before) c.before(w);
    // Taken after the case's own files are added, so they count as part of what a refused rename
    // must leave alone.
    const auto before = tree(w.root);
    std::string typed = c.typed.empty() ? w.at("other/z2.go") : c.typed;
    w.rename(c.entry, typed);
    EXPECT_FALSE(w.h->renEntry.open) << c.name << ": the dialog closes in every case";
    const auto alerts = w.alerts();
    if (c.alertTitle.empty()) {
      EXPECT_TRUE(alerts.empty()) << c.name << ": " << (alerts.empty() ? "" : alerts[0].message);
    } else {
      ASSERT_EQ(alerts.size(), 1u) << c.name;
      EXPECT_EQ(alerts[0].title, c.alertTitle) << c.name;
      EXPECT_NE(alerts[0].message.find(c.alertHas), std::string::npos) << c.name << ": " << alerts[0].message;
      // A refused rename must leave every file with its old name and bytes, not merely raise the
      // alert.
      EXPECT_EQ(tree(w.root), before) << c.name << ": nothing changed";
    }
    // The list also holds paths that must never have come into being: "a/sub" would be an empty
    // folder, which the tree comparison cannot see.
    for (const auto& g : c.gone) EXPECT_FALSE(fs::exists(w.at(g))) << c.name << ": " << g;
    for (const auto& m : c.made) EXPECT_TRUE(fs::exists(w.at(m))) << c.name << ": " << m;
  }
}

// Runs on whatever file system the tests use: the sameFile seam plays the case-insensitive mount,
// while the renames are real apart from the one made to fail.
TEST(ConfirmRenameEntry, CaseOnlyOnACaseInsensitiveMountGoesThroughATemporaryName) {
  struct Case {
    std::string name;
    bool tmpTaken;     // a.go.renaming exists already
    bool secondFails;  // the step onto the new name fails
  };
  for (const Case& c : {Case{"plain", false, false}, Case{"temporary name taken", true, false},
                        Case{"second step fails", false, true}}) {
    Ws w;
    writeFile(w.root / "a/a.go", "package a // mine\n");
    if (c.tmpTaken) writeFile(w.root / "a/a.go.renaming", "someone's\n");
    auto d = w.h->loadDoc(w.at("a/a.go"));
    ASSERT_TRUE(d);
    std::vector<std::pair<std::string, std::string>> renames;
    // As such a mount answers: both spellings name one file.
    w.h->renSeams.sameFile = [&](const std::string& a, const std::string& b) {
      // True for this pair in this order only, so the code under test has to ask with the old path
      // first.
      return a == w.at("a/a.go") && b == w.at("a/A.go");
    };
    w.h->renSeams.rename = [&](const std::string& from, const std::string& to) -> Result<void> {
      // Recorded before the outcome is known, so refused attempts appear in the list as well.
      renames.emplace_back(fs::relative(from, w.root).string(), fs::relative(to, w.root).string());
      // Only the step onto the new name fails; the way back from the temporary name goes through
      // and can be checked on disk.
      if (c.secondFails && to == w.at("a/A.go")) return Fail("rename: Input/output error");
      return sys::RenameNoReplace(from, to);
    };
    w.rename("a/a.go", "A.go");
    const std::string tmp = c.tmpTaken ? "a/a.go.renaming1" : "a/a.go.renaming";
    // With the temporary name taken, the list is a.go to a.go.renaming (refused), a.go to
    // a.go.renaming1, then a.go.renaming1 to A.go. With a failing second step it is a.go to
    // a.go.renaming, on to A.go (refused), and back to a.go.
    std::vector<std::pair<std::string, std::string>> want;
    if (c.tmpTaken) want.emplace_back("a/a.go", "a/a.go.renaming");
    want.emplace_back("a/a.go", tmp);
    want.emplace_back(tmp, "a/A.go");
    if (c.secondFails) want.emplace_back(tmp, "a/a.go");
    EXPECT_EQ(renames, want) << c.name;
    const std::string now = c.secondFails ? "a/a.go" : "a/A.go";
    EXPECT_EQ(readFile(w.at(now)), "package a // mine\n") << c.name;
    EXPECT_FALSE(fs::exists(w.at(tmp))) << c.name;
    if (c.tmpTaken) {
      // The file that held the temporary name first must keep its bytes; the numbered name exists
      // for its sake.
      EXPECT_EQ(readFile(w.at("a/a.go.renaming")), "someone's\n") << c.name;
    }
    // After a failed second step afterRename never runs, so the document must still carry a/a.go.
    EXPECT_EQ((*d)->path, w.at(now)) << c.name << ": the document follows";
    const auto alerts = w.alerts();
    EXPECT_EQ(alerts.size(), c.secondFails ? 1u : 0u) << c.name;
    if (c.secondFails && !alerts.empty()) {
      EXPECT_EQ(alerts[0].title, "重命名失败");
      EXPECT_NE(alerts[0].message.find("Input/output error"), std::string::npos) << alerts[0].message;
    }
  }
}

TEST(ConfirmRenameEntry, AGoPackageMoveKeepsTheModuleBuilding) {
  if (!haveGo()) GTEST_SKIP() << "go is not installed (scripts/setup installs it)";
  Ws w;
  // Building before the move proves the module and the go setup are sound, so a failure afterwards
  // points at the move.
  ASSERT_EQ(goIn(w.root, "build ./...").status, 0);
  // The parent has to exist beforehand, since a rename into a missing folder is refused.
  fs::create_directories(w.at("lib"));
  w.rename("a", "lib/a");
  EXPECT_TRUE(w.alerts().empty());
  EXPECT_TRUE(fs::exists(w.at("lib/a/x.go")));
  EXPECT_NE(readFile(w.at("main.go")).find("\"example.com/w/lib/a\""), std::string::npos);
  const goRun build = goIn(w.root, "build ./...");
  EXPECT_EQ(build.status, 0) << build.out;
}

TEST(ConfirmRenameEntry, AFailedGoEditMovesTheEntryBack) {
  Ws w;
  const auto before = tree(w.root);
  int writes = 0;
  // The first file is written, the second fails: the first gets its bytes back.
  w.h->renSeams.writeGo = [&](const std::string& path, std::string_view data) -> Result<void> {
    // Exactly the second call fails; later ones work again, so the writer stays usable for putting
    // the first file's bytes back.
    if (++writes == 2) return Fail("write " + path + ": No space left on device");
    return sys::WriteFileAtomic(path, data);
  };
  // A second importer of the package, so that moving a has at least two files to edit and one is
  // already written when the other fails.
  writeFile(w.root / "cmd/b.go", "package main\n\nimport _ \"example.com/w/a\"\n");
  const auto withB = tree(w.root);
  w.rename("a", "b2");
  // A lower bound only: restoring the first file may go through this writer too.
  ASSERT_GE(writes, 2);
  const auto alerts = w.alerts();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].title, "移动失败");
  EXPECT_TRUE(alerts[0].message.starts_with("已回滚文件移动；同步 import 时出错：")) << alerts[0].message;
  EXPECT_NE(alerts[0].message.find("No space left on device"), std::string::npos) << alerts[0].message;
  // Compared with the tree that includes cmd/b.go, taken just before the rename, so this covers
  // the restored import as well as the entry's place.
  EXPECT_EQ(tree(w.root), withB) << "byte-identical, the entry back in place";
  EXPECT_FALSE(fs::exists(w.at("b2")));
  (void)before;
}

// A folder with three open documents moved, the tree expanded inside it.
TEST(AfterRename, DocumentsTreeSelectionAndWatchesFollow) {
  Ws w;
  writeFile(w.root / "a/sub/s.go", "package sub\n");
  std::vector<std::shared_ptr<Doc>> docs;
  // The order matters: afterRename goes through the documents in turn, and the expected calls
  // below follow it. main.go sits between the moved ones to show that it is passed over.
  for (const char* rel : {"a/x.go", "main.go", "a/sub/s.go", "a/z.go"}) docs.push_back(w.h->loadDoc(w.at(rel)).value());
  w.h->active = w.at("a/sub/s.go");
  for (const char* rel : {"a", "a/sub", "other"}) w.h->folderOpen(w.at(rel)) = true;
  w.h->sel = {{w.at("a/sub/s.go"), true}, {w.at("main.go"), true}};
  for (auto& d : docs) d->opened = true;  // as if their server had them
  std::vector<std::string> calls;
  // The URI is noted at the moment of the call, which shows that the close sees the old one and
  // the open the new one.
  w.h->renSeams.lspClose = [&](Doc& d) { calls.push_back("close " + d.uri); };
  w.h->renSeams.lspOpen = [&](Doc& d) { calls.push_back("open " + d.uri); };
  // Counted with all four documents loaded; stopping and starting three watches must bring it back
  // to the same number.
  const size_t subscriptions = sys::FileWatcher::Shared().value()->Subscriptions();

  // The test moves the folder itself, because afterRename changes the workbench's state and leaves
  // the entry on disk to its caller.
  fs::rename(w.at("a"), w.at("moved"));
  w.h->afterRename(w.at("a"), w.at("moved"));

  EXPECT_EQ(docs[0]->path, w.at("moved/x.go"));
  EXPECT_EQ(docs[1]->path, w.at("main.go"));
  EXPECT_EQ(docs[2]->path, w.at("moved/sub/s.go"));
  EXPECT_EQ(docs[0]->uri, lsp::PathToURI(w.at("moved/x.go")));
  EXPECT_EQ(w.h->active, w.at("moved/sub/s.go"));
  // Compares the object, not just the path, so closing the document and loading it again under the
  // new name would fail.
  EXPECT_EQ(w.h->doc(), docs[2].get()) << "the same document stays active";
  auto uri = [&](std::string_view rel) { return lsp::PathToURI(w.at(rel)); };
  EXPECT_EQ(calls, (std::vector<std::string>{"close " + uri("a/x.go"), "open " + uri("moved/x.go"),
                                             "close " + uri("a/sub/s.go"), "open " + uri("moved/sub/s.go"),
                                             "close " + uri("a/z.go"), "open " + uri("moved/z.go")}));
  // The lspOpen seam only notes the call, so the flag keeps the false that afterRename gave it.
  EXPECT_FALSE(docs[0]->opened) << "marked not open until a server takes it again";
  EXPECT_TRUE(docs[1]->opened);
  EXPECT_TRUE(*w.h->open.at(w.at("moved")));
  EXPECT_TRUE(*w.h->open.at(w.at("moved/sub")));
  EXPECT_TRUE(*w.h->open.at(w.at("other")));
  EXPECT_FALSE(w.h->open.contains(w.at("a")));
  EXPECT_FALSE(w.h->open.contains(w.at("a/sub")));
  EXPECT_EQ(w.h->sel, (std::map<std::string, bool>{{w.at("moved/sub/s.go"), true}, {w.at("main.go"), true}}));
  EXPECT_EQ(sys::FileWatcher::Shared().value()->Subscriptions(), subscriptions) << "each watch restarted once";
  for (auto& d : docs) EXPECT_TRUE(d->watch) << d->path;

  // A write to the old path is nobody's business now; one to the moved file reloads it.
  writeFile(w.root / "a/x.go", "package a // old place\n");
  // Read before the write, so the wait below ends only on a disk check made after this point.
  const int64_t checks = w.h->diskChecks;
  sys::testing::WriteAll(w.at("moved/x.go"), "package a // outside\n");
  ASSERT_TRUE(w.h.drainUntil([&] { return w.h->diskChecks > checks; }));
  w.h.settle();
  EXPECT_EQ(docs[0]->buf->Snapshot().String(), "package a // outside\n");
  // The neighbour in the same folder was not written and must keep its text.
  EXPECT_EQ(docs[3]->buf->Snapshot().String(), "package a\n");
}

}  // namespace
}  // namespace kestrava::app
