/*
 * Moves packages and files inside a small Go module on disk, then checks the planned edits, the
 * files and the open documents. Module writes the tree into a headless workbench's workspace;
 * planning comes before the rename because it reads the old paths, and applying comes after it
 * because it writes to the new ones. Two tests run the real go tool over the result and skip when
 * it is not installed. The failure tests stop the writes at the third file and compare bytes and
 * modes with those taken before.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <set>

#include "app/testing/headless_app.h"
#include "app/testing/test_files.h"

namespace kestrava::app {
namespace {

namespace fs = std::filesystem;
using testing::HeadlessApp;
using testing::readFile;
using testing::runCommand;
using testing::writeFile;

bool haveGo() { return std::system("command -v go >/dev/null 2>&1") == 0; }

// The go tool on the workspace alone: no network, no module cache or settings of the user.
struct goRun {
  // The exit code of the go command, or -1 when the output holds no rc= mark.
  int status;
  std::string out;
};
// The shell echoes the exit code as a last rc= line, which is parsed and then cut off, so out
// holds what go itself printed, stderr included.
goRun goIn(const fs::path& dir, const std::string& args) {
  // One scratch folder serves every call, so later builds can reuse the cache of earlier ones.
  static const fs::path scratch = fs::temp_directory_path() / "kestrava-gomove-go";
  const std::string env = "env HOME=" + scratch.string() + " GOPATH=" + (scratch / "gopath").string() +
                          " GOCACHE=" + (scratch / "cache").string() + " GOPROXY=off GOFLAGS=-mod=mod GOWORK=off ";
  std::string out = runCommand("cd '" + dir.string() + "' && " + env + "go " + args + " 2>&1; echo \"rc=$?\"");
  // Searched from the end, because go's own output may contain rc= as well.
  const size_t at = out.rfind("rc=");
  const int status = at == std::string::npos ? -1 : std::stoi(out.substr(at + 3));
  out.resize(at == std::string::npos ? out.size() : at);
  return {status, out};
}

// The module the moves are made in, written into a headless workbench's workspace.
struct Module {
  // h has to stay declared before root: members are initialised in declaration order, and root is
  // built from h.home().
  HeadlessApp h;
  fs::path root = fs::path(h.home()) / "m";
  explicit Module(bool gomod = true) {
    if (gomod) writeFile(root / "go.mod", "module example.com/m // main module\n\ngo 1.19\n");
    // util imports its own subpackage, so a move of util has to rewrite an import inside the moved
    // folder too.
    writeFile(root / "util/util.go",
              "package util\n\nimport \"example.com/m/util/x\"\n\nfunc Hello() string { return x.Name() }\n");
    writeFile(root / "util/x/x.go", "package x\n\nfunc Name() string { return \"x\" }\n");
    // An external test package reaches util by its import path, so it breaks on a move unless test
    // files are rewritten as well.
    writeFile(root / "util/util_ext_test.go",
              "package util_test\n\nimport (\n\t\"testing\"\n\n\t\"example.com/m/util\"\n)\n\n"
              "func TestHello(t *testing.T) {\n\tif util.Hello() != \"x\" {\n\t\tt.Fatal()\n\t}\n}\n");
    // utility begins with the same letters as util but is another package; its import must survive
    // a move of util unchanged.
    writeFile(root / "utility/utility.go", "package utility\n\nfunc U() int { return 1 }\n");
    // Holds the import forms a rewrite has to cope with: a plain path, a named import in
    // backquotes, and the lookalike utility.
    writeFile(root / "cmd/app/main.go",
              "package main\n\nimport (\n\t\"fmt\"\n\n\t\"example.com/m/util\"\n\tux `example.com/m/util/x`\n"
              "\t\"example.com/m/utility\"\n)\n\nfunc main() { fmt.Println(util.Hello(), ux.Name(), utility.U()) }\n");
    writeFile(root / "a/a.go", "package a\n\nfunc A() int { return 1 }\n");
    // The package is called bee while the folder is b, which shows whether a moved file takes its
    // name from the folder's sources or from the folder.
    writeFile(root / "b/b.go", "package bee\n\nfunc B() int { return 2 }\n");
    writeFile(root / "c/c.go", "package c\n");
    writeFile(root / "c/x_test.go", "package c_test\n\nimport \"testing\"\n\nfunc TestX(t *testing.T) {}\n");
    // planGoMoveEdits returns an empty plan while the app has no root, so it is set before a test
    // plans anything.
    h->setRoot(root.string());
    h.settle();
  }
  std::string at(std::string_view rel) const { return (root / rel).string(); }
  // The plan's paths relative to the module root, so that expectations do not depend on the
  // temporary home.
  std::set<std::string> keys(const goMovePlan& plan) const {
    std::set<std::string> out;
    for (const auto& [p, _] : plan) out.insert(fs::relative(p, root).string());
    return out;
  }
  // Plans, moves and applies, as a rename in the project tree does.
  goMovePlan move(std::string_view from, std::string_view to) {
    goMovePlan plan = h->planGoMoveEdits(at(from), at(to));
    fs::create_directories(fs::path(at(to)).parent_path());
    fs::rename(at(from), at(to));
    auto r = h->applyGoMoveEdits(plan);
    EXPECT_TRUE(r) << r.error().Text();
    return plan;
  }
};

// Text after the last newline is dropped; a list that ends in a newline gives no empty last entry.
std::vector<std::string> lines(const std::string& s) {
  std::vector<std::string> out;
  size_t at = 0;
  for (size_t nl; (nl = s.find('\n', at)) != std::string::npos; at = nl + 1) out.push_back(s.substr(at, nl - at));
  return out;
}

TEST(GoMoveApp, PackageMoveKeepsTheModuleBuilding) {
  if (!haveGo()) GTEST_SKIP() << "go is not installed (scripts/setup installs it)";
  Module m;
  // The module has to build before the move, or the later builds would prove nothing about it.
  ASSERT_EQ(goIn(m.root, "build ./...").status, 0);
  const goMovePlan plan = m.move("util", "lib/util");
  // util/x/x.go moves along but has no import to change, so it is not in the plan.
  EXPECT_EQ(m.keys(plan), (std::set<std::string>{"cmd/app/main.go", "lib/util/util.go", "lib/util/util_ext_test.go"}));
  // The backquoted path comes back in double quotes, with its name ux kept.
  EXPECT_NE(readFile(m.root / "cmd/app/main.go").find("\tux \"example.com/m/lib/util/x\"\n"), std::string::npos);
  EXPECT_NE(readFile(m.root / "cmd/app/main.go").find("\t\"example.com/m/utility\"\n"), std::string::npos);
  const goRun build = goIn(m.root, "build ./...");
  EXPECT_EQ(build.status, 0) << build.out;
  // vet also checks the test files, which build leaves out, so it covers the import in
  // util_ext_test.go.
  const goRun vet = goIn(m.root, "vet ./...");
  EXPECT_EQ(vet.status, 0) << vet.out;
  const goRun deps = goIn(m.root, "list -deps ./...");
  ASSERT_EQ(deps.status, 0) << deps.out;
  const std::vector<std::string> pkgs = lines(deps.out);
  EXPECT_NE(std::find(pkgs.begin(), pkgs.end(), "example.com/m/lib/util"), pkgs.end());
  EXPECT_NE(std::find(pkgs.begin(), pkgs.end(), "example.com/m/lib/util/x"), pkgs.end());
  // The old path must be gone from the dependencies; one importer left behind would still name it.
  EXPECT_EQ(std::find(pkgs.begin(), pkgs.end(), "example.com/m/util"), pkgs.end());
}

TEST(GoMoveApp, FileMovesTakeTheFoldersPackage) {
  if (!haveGo()) GTEST_SKIP() << "go is not installed (scripts/setup installs it)";
  Module m;
  const goMovePlan plan = m.move("a/a.go", "b/a.go");
  EXPECT_EQ(m.keys(plan), std::set<std::string>{"b/a.go"});
  EXPECT_EQ(readFile(m.root / "b/a.go"), "package bee\n\nfunc A() int { return 1 }\n");
  const goRun build = goIn(m.root, "build ./...");
  EXPECT_EQ(build.status, 0) << build.out;

  // A test file takes the folder's package, not an external test package's name.
  m.move("c/x_test.go", "b/x_test.go");
  // The file declared c_test before the move; the folder's package bee replaces the whole name,
  // _test suffix included.
  EXPECT_TRUE(readFile(m.root / "b/x_test.go").starts_with("package bee\n"));
  const goRun vet = goIn(m.root, "vet ./...");
  EXPECT_EQ(vet.status, 0) << vet.out;

  // Within one folder nothing changes.
  EXPECT_TRUE(m.h->planGoMoveEdits(m.at("b/b.go"), m.at("b/c.go")).empty());
  // Into an empty folder named 2d: package _2d.
  fs::create_directories(m.root / "2d");
  // The folder has no Go source to take a name from, so the name is made from 2d, with an
  // underscore because a Go identifier cannot start with a digit. This move is planned but not
  // carried out.
  EXPECT_EQ(m.h->planGoMoveEdits(m.at("b/b.go"), m.at("2d/b.go")).begin()->second, "package _2d\n\nfunc B() int { return 2 }\n");
}

TEST(GoMoveApp, NothingIsPlannedWithoutModuleOrOutsideIt) {
  Module m;
  // The target is a sibling of the module root and so has no import path in the module.
  EXPECT_TRUE(m.h->planGoMoveEdits(m.at("util"), (m.root.parent_path() / "elsewhere").string()).empty());
  // A source that does not exist fails the stat call, before any file is read for edits.
  EXPECT_TRUE(m.h->planGoMoveEdits(m.at("missing"), m.at("lib/missing")).empty());
  EXPECT_TRUE(m.h->planGoMoveEdits(m.at("util"), m.at("util")).empty());
  Module bare(false);
  EXPECT_TRUE(bare.h->planGoMoveEdits(bare.at("util"), bare.at("lib/util")).empty());
  // A file move needs go.mod too, though its edit touches just the package clause.
  EXPECT_TRUE(bare.h->planGoMoveEdits(bare.at("a/a.go"), bare.at("b/a.go")).empty());
}

TEST(GoMoveApp, LinksAreNeverWrittenThrough) {
  Module m;
  HeadlessApp& h = m.h;
  const fs::path outside = fs::path(h.home()) / "outside";
  // Imports the old path on purpose: following the link would make this file a candidate for
  // rewriting.
  const std::string importer = "package o\n\nimport \"example.com/m/util\"\n\nvar _ = util.Hello\n";
  writeFile(outside / "o.go", importer);
  fs::create_symlink(outside / "o.go", m.root / "linked.go");
  // This link leads to a file inside the module, which must be planned once, under its real path,
  // and not a second time as alias.go.
  fs::create_symlink(m.root / "cmd/app/main.go", m.root / "alias.go");
  const goMovePlan plan = m.move("util", "lib/util");
  EXPECT_EQ(m.keys(plan), (std::set<std::string>{"cmd/app/main.go", "lib/util/util.go", "lib/util/util_ext_test.go"}));
  EXPECT_EQ(readFile(outside / "o.go"), importer);
  EXPECT_TRUE(fs::is_symlink(m.root / "linked.go"));
  EXPECT_TRUE(fs::is_symlink(m.root / "alias.go"));
  const std::string main = readFile(m.root / "cmd/app/main.go");
  EXPECT_NE(main.find("\t\"example.com/m/lib/util\"\n\tux \"example.com/m/lib/util/x\"\n"), std::string::npos) << main;
}

// The bytes and mode of every file of a plan.
std::map<std::string, std::pair<std::string, mode_t>> contents(const goMovePlan& plan) {
  std::map<std::string, std::pair<std::string, mode_t>> out;
  for (const auto& [p, _] : plan) {
    struct stat st{};
    stat(p.c_str(), &st);
    // The mask drops the file type and keeps the permission bits, so a rewrite that loses a file's
    // mode shows up in a comparison.
    out[p] = {readFile(p), st.st_mode & 07777};
  }
  return out;
}

// The plan of the util move, made and then the folder moved, but not applied.
goMovePlan plannedAndMoved(Module& m) {
  goMovePlan plan = m.h->planGoMoveEdits(m.at("util"), m.at("lib/util"));
  fs::create_directories(m.root / "lib");
  fs::rename(m.at("util"), m.at("lib/util"));
  return plan;
}

TEST(GoMoveApp, AFailedWriteRestoresEveryFile) {
  Module m;
  // The last file in path order grows past the size limit; its old bytes fit under it.
  std::string test = readFile(m.root / "util/util_ext_test.go");
  // Adds 4004 bytes in one comment line, which makes this file far larger than the other two, so
  // the limit below stops this write alone.
  test.insert(0, "// " + std::string(4000, 'x') + "\n");
  writeFile(m.root / "util/util_ext_test.go", test);
  // An unusual mode, to show that neither the write nor the restore resets it.
  ASSERT_EQ(chmod((m.root / "cmd/app/main.go").c_str(), 0600), 0);
  const goMovePlan plan = plannedAndMoved(m);
  ASSERT_EQ(plan.size(), 3u);
  const auto before = contents(plan);

  struct rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // By default SIGXFSZ ends the process; ignored, it lets the oversized write fail with an error
  // that applyGoMoveEdits can handle.
  auto prevHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  // The new import path is four bytes longer than the old one, so the rewritten file needs
  // test.size() + 4 and misses the limit by three, while the old bytes fit with one to spare. Just
  // the soft limit is lowered, so it can be raised again.
  small.rlim_cur = test.size() + 1;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  auto r = m.h->applyGoMoveEdits(plan);
  // Limit and handler are put back before the assertions, since a failed ASSERT returns at once
  // and would leave them set for the tests that follow.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, prevHandler);

  ASSERT_FALSE(r);
  // restoreAll adds this word when a restore fails, so its absence means that the restores went
  // through.
  EXPECT_EQ(r.error().Text().find("恢复"), std::string::npos) << r.error().Text();
  EXPECT_EQ(contents(plan), before);
  EXPECT_EQ(before.at(m.at("cmd/app/main.go")).second, mode_t(0600));
}

TEST(GoMoveApp, AFailedRestoreIsNamedInTheError) {
  Module m;
  const goMovePlan plan = plannedAndMoved(m);
  const auto before = contents(plan);
  std::vector<std::string> calls;
  // The third write fails, and then the restore of the first file.
  auto writer = [&](const std::string& p, std::string_view data) -> Result<void> {
    calls.push_back(p);
    if (calls.size() == 3) return Fail("disk full");
    // Calls one to three are the writes, four to six the restores in reverse order, so the sixth
    // puts back the first file.
    if (calls.size() == 6) return Fail("gone");
    return sys::WriteFileAtomic(p, data);
  };
  auto r = m.h->applyGoMoveEdits(plan, writer);
  ASSERT_FALSE(r);
  const std::string first = plan.begin()->first, second = std::next(plan.begin())->first;
  EXPECT_EQ(r.error().Text(), "disk full；恢复 " + first + " 失败: gone");
  const std::string third = std::prev(plan.end())->first;
  // The third path appears twice in a row: its write failed, but its backup was already taken, so
  // it is restored first.
  EXPECT_EQ(calls, (std::vector<std::string>{first, second, third, third, second, first}));
  const auto after = contents(plan);
  EXPECT_EQ(after.at(second), before.at(second));
  EXPECT_EQ(after.at(third), before.at(third));
  EXPECT_EQ(after.at(first).first, plan.at(first));  // its restore failed
}

TEST(GoMoveApp, AVanishedFileStopsTheWrites) {
  Module m;
  const goMovePlan plan = plannedAndMoved(m);
  const auto before = contents(plan);
  const std::string last = std::prev(plan.end())->first;
  fs::remove(last);
  // Reading a folder as a file fails, so the apply stops at the last path with two files already
  // written.
  fs::create_directory(last);  // a folder in the file's place
  auto r = m.h->applyGoMoveEdits(plan);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().Text().find(last), std::string::npos) << r.error().Text();
  // The last path is left out of the comparison, as it no longer holds a file.
  goMovePlan others = plan;
  others.erase(last);
  auto expected = before;
  expected.erase(last);
  EXPECT_EQ(contents(others), expected);
}

TEST(GoMoveApp, OpenDocumentsFollowUnlessModified) {
  Module m;
  HeadlessApp& h = m.h;
  // A second importer of util, so that the plan covers both an unmodified and a modified document.
  writeFile(m.root / "cmd/tool/main.go", "package main\n\nimport \"example.com/m/util\"\n\nfunc main() { util.Hello() }\n");
  auto clean = h->loadDoc(m.at("cmd/app/main.go"));
  auto dirty = h->loadDoc(m.at("cmd/tool/main.go"));
  ASSERT_TRUE(clean && dirty);
  (*dirty)->buf->Edit({{0, 0, "// mine\n"}});
  // Taken after the edit, so the comparison at the end covers the user's unsaved line.
  const std::string dirtyText = (*dirty)->buf->Snapshot().String();
  const goMovePlan plan = plannedAndMoved(m);
  ASSERT_TRUE(h->applyGoMoveEdits(plan));
  h->syncGoMoveBuffers(plan);

  const Doc& c = **clean;
  EXPECT_EQ(c.buf->Snapshot().String(), readFile(m.root / "cmd/app/main.go"));
  EXPECT_NE(c.buf->Snapshot().String().find("example.com/m/lib/util"), std::string::npos);
  EXPECT_FALSE(c.buf->Modified());
  struct stat st{};
  ASSERT_EQ(stat(c.path.c_str(), &st), 0);
  ASSERT_TRUE(c.watch);
  // The watch must already know the new file state, or the app's own write would look like a
  // change from outside.
  EXPECT_TRUE(c.watch->unchanged(st));
  // The file on disk was rewritten, but the buffer keeps its text and stays modified.
  EXPECT_EQ((*dirty)->buf->Snapshot().String(), dirtyText);
  EXPECT_TRUE((*dirty)->buf->Modified());
  h.settle();
}

}  // namespace
}  // namespace kestrava::app
