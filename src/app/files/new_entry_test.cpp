// New files and folders: the starting content of new Go files (checked with the go tool too)
// and createEntry on real folders.
#include "app/files/new_entry.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/testing/headless_app.h"
#include "app/testing/test_files.h"
#include "i18n/catalog.h"

namespace kestrava::app {
namespace {

namespace fs = std::filesystem;
using testing::HeadlessApp;
using testing::readFile;
using testing::runCommand;
using testing::writeFile;

// Checks what a new Go file starts with and what createEntry() does on real folders. The first
// tests compare package names and contents with tables; the next builds a small module with the go
// tool after each created file. The last ones drive the App as the dialog would: beginNew(), then
// the fields, then createEntry(), followed by a look at the disk, the output panel and the open
// documents. Each test that needs an App works under the home folder of its own HeadlessApp.
constexpr std::string_view kMain =
    "package main\n\nimport \"fmt\"\n\nfunc main() {\n\tfmt.Println(\"Hello, World!\")\n}\n";

// Spelled out here rather than taken from goFileTemplate(), so a changed template makes the tests
// fail.
std::string example(std::string_view pkg) {
  return "package " + std::string(pkg) +
         "\n\nimport \"fmt\"\n\n// Example 是一个可直接运行的示例：go test 会执行它，\n"
         "// 并把输出与下面的 Output 注释比对。\nfunc Example() {\n\tfmt.Println(\"Hello, World!\")\n"
         "\t// Output: Hello, World!\n}\n";
}

TEST(NewGoFile, PackageNameTemplateAndContent) {
  // Pins the exact length of the expected program, so a slip in this copy shows up by itself.
  ASSERT_EQ(kMain.size(), 74u);
  struct Case {
    std::string name;
    std::vector<std::pair<std::string, std::string>> files;  // the folder's files before
    std::string path;                                        // the new file, relative
    std::string pkg;                                         // goPackageName
    std::string withExample, without;                        // newFileContent
  };
  // The folder "---" has no usable letters, so the package falls back to main, and with it the
  // example becomes the whole main program. In "2fa" a leading digit gets an underscore in front.
  const Case cases[] = {
      {"folder name cleaned", {}, "My-Tool 2/util.go", "mytool2", example("mytool2"), "package mytool2\n"},
      {"leading digit", {}, "2fa/x.go", "_2fa", example("_2fa"), "package _2fa\n"},
      {"nothing left", {}, "---/x.go", "main", std::string(kMain), "package main\n"},
      {"letters of any script", {}, "Über工具/x.go", "über工具", example("über工具"), "package über工具\n"},
      {"main.go anywhere", {}, "lib/main.go", "main", std::string(kMain), "package main\n"},
      {"MAIN.GO too", {}, "lib/MAIN.GO", "main", std::string(kMain), "package main\n"},
      // A folder's own package decides over its name, and a template's function is never
      // declared twice in one folder.
      {"a package main folder",
       {{"tool/main.go", std::string(kMain)}},
       "tool/helper.go",
       "main",
       "package main\n",
       "package main\n"},
      {"a declared package", {{"str/s.go", "package strs\n"}}, "str/x.go", "strs", example("strs"), "package strs\n"},
      {"test files do not decide",
       {{"str/s_test.go", "package strs_test\n"}},
       "str/x.go",
       "str",
       example("str"),
       "package str\n"},
      {"an example already there",
       {{"str/s.go", "package strs\n"}, {"str/e_test.go", example("strs")}},
       "str/y.go",
       "strs",
       "package strs\n",
       "package strs\n"},
      {"an example only mentioned", {{"str/s.go", "package strs\n// func Example()\n"}}, "str/y.go", "strs",
       example("strs"), "package strs\n"},
      {"upper-case extension", {}, "lib/X.GO", "lib", example("lib"), "package lib\n"},
      {"not Go", {}, "lib/README.md", "lib", "", ""},
      {"Go in the name only", {}, "lib/x.gox", "lib", "", ""},
  };
  for (const Case& c : cases) {
    HeadlessApp h;
    const fs::path dir = fs::path(h.home()) / "w";
    // Only the parent folder is made. The new file itself must not exist, as its content is worked
    // out from its path and its neighbours.
    fs::create_directories((dir / c.path).parent_path());
    for (const auto& [rel, bytes] : c.files) writeFile(dir / rel, bytes);
    const std::string path = (dir / c.path).string();
    EXPECT_EQ(goPackageName(path), c.pkg) << c.name;
    // goFileTemplate() does not look for an example already in the folder, while newFileContent()
    // does. The two agree for certain only when the folder starts out empty.
    if (isGoFile(c.path) && c.files.empty()) {
      EXPECT_EQ(goFileTemplate(path), c.withExample) << c.name;
    }
    EXPECT_EQ(newFileContent(path, true), c.withExample) << c.name;
    EXPECT_EQ(newFileContent(path, false), c.without) << c.name;
  }
}

TEST(NewGoFile, IsGoFile) {
  // ".go" is the shortest name that counts; "go" and "" are shorter than the suffix and must be
  // turned down without reading out of range.
  for (auto [name, want] : std::initializer_list<std::pair<std::string_view, bool>>{
           {"a.go", true}, {"A.GO", true}, {"a.Go", true}, {".go", true}, {"go", false}, {"a.gox", false},
           {"a_go", false}, {"", false}})
    EXPECT_EQ(isGoFile(name), want) << name;
}

// The go tool on a scratch folder: no network, its own caches and home.
struct goRun {
  // The tool's exit code, or -1 when no "rc=" was found in the output.
  int status;
  std::string out;
};
goRun goIn(const fs::path& dir, const std::string& args) {
  // The user id in the name keeps users of one machine apart. The folder is not removed, so later
  // runs find the build cache filled.
  static const fs::path scratch = fs::temp_directory_path() / ("kestrava-entries-go-" + std::to_string(getuid()));
  // GOPROXY=off stops module downloads, and GOWORK=off keeps a workspace file further up from
  // changing the build.
  const std::string env = "env HOME=" + scratch.string() + " GOPATH=" + (scratch / "gopath").string() +
                          " GOCACHE=" + (scratch / "cache").string() + " GOPROXY=off GOFLAGS=-mod=mod GOWORK=off ";
  // Errors are merged into the output, and the echo puts the exit code at its end: a failed build
  // ends in "rc=1".
  std::string out = runCommand("cd '" + dir.string() + "' && " + env + "go " + args + " 2>&1; echo \"rc=$?\"");
  // Searched from the end because the tool's own output could contain "rc=" too; the echoed one is
  // last. It is then cut off, leaving only the tool's text.
  const size_t at = out.rfind("rc=");
  const int status = at == std::string::npos ? -1 : std::stoi(out.substr(at + 3));
  out.resize(at == std::string::npos ? out.size() : at);
  return {status, out};
}

// The dialog's fields set as a user leaves them, then its OK.
void create(App& a, const std::string& dir, std::string name, bool isDir = false, bool example = true) {
  // Must come first: beginNew() clears the name and turns the example on, which would undo the two
  // lines after it.
  a.beginNew(dir, isDir);
  a.newName = std::move(name);
  a.newExample = example;
  a.createEntry();
}

TEST(NewGoFile, EveryStepBuildsWithGo) {
  // Without the go tool the test is skipped, not failed.
  if (std::system("command -v go >/dev/null 2>&1") != 0) GTEST_SKIP() << "go is not installed (scripts/setup installs it)";
  HeadlessApp h;
  const fs::path root = fs::path(h.home()) / "m";
  writeFile(root / "go.mod", "module example.com/m\n\ngo 1.19\n");
  // A second package, so that go build writes no program.
  writeFile(root / "base/base.go", "package base\n");
  h->setRoot(root.string());
  h.settle();
  // Runs after each created file, so a failure names the step that broke the module. vet also
  // checks the test files, which build leaves out.
  auto builds = [&](const std::string& step) {
    const goRun vet = goIn(root, "vet ./...");
    EXPECT_EQ(vet.status, 0) << step << ":\n" << vet.out;
    const goRun build = goIn(root, "build ./...");
    EXPECT_EQ(build.status, 0) << step << ":\n" << build.out;
  };
  // Neither folder exists yet; createEntry() makes them along with their first file.
  const std::string tool = (root / "tool").string(), lib = (root / "strutil").string();
  create(h.app(), tool, "main.go");
  builds("main.go");
  create(h.app(), tool, "util.go", false, false);
  builds("util.go");
  // The example is asked for, but main.go already has a main function, so the file must get the
  // package clause alone.
  create(h.app(), tool, "helper.go");
  builds("helper.go with the example");
  EXPECT_EQ(readFile(root / "tool/helper.go"), "package main\n");
  // No file here declares a package yet, so the name comes from the folder, strutil. The example
  // lands in a test file, where go test can run it.
  create(h.app(), lib, "strutil_test.go");
  builds("the first example");
  // The example in strutil_test.go must be found and not repeated, or the package would declare
  // Example twice.
  create(h.app(), lib, "more.go");
  builds("the second example");
  EXPECT_EQ(readFile(root / "strutil/more.go"), "package strutil\n");
  // Needs -v, as passing examples are not listed without it. The pass line also shows that the
  // example's output matched its Output comment.
  const goRun test = goIn(root, "test -v ./strutil/");
  EXPECT_EQ(test.status, 0) << test.out;
  EXPECT_NE(test.out.find("--- PASS: Example"), std::string::npos) << test.out;
  // The message is evaluated only when the check fails, which means out has a first entry to read.
  EXPECT_TRUE(h->out.empty()) << h->out.front().Text;
}

TEST(CreateEntry, OutcomesOnRealFolders) {
  // none means that nothing happens at all: the dialog stays open and no message appears, as for a
  // name of blanks only.
  enum class want { created, refused, none };
  struct Case {
    std::string name;
    std::string dir;  // relative to the workspace
    std::string typed;
    bool isDir;
    want outcome;
    std::string outHas;   // the output panel's last line contains it
    std::string created;  // the entry made, relative; its bytes for a file
    std::string bytes;
    bool opens;
  };
  // An existing folder counts as created because making it again succeeds, whereas an existing
  // file is refused. Under plain.txt the refusal comes from making the parent folders, before any
  // file is written.
  const Case cases[] = {
      {"a sub-path", "", "sub/x.go", false, want::refused, "名字里不能带路径分隔符: sub/x.go", "", "", false},
      {"a backslash", "", "a\\b", false, want::refused, "名字里不能带路径分隔符: a\\b", "", "", false},
      {"an existing file", "", "keep.go", false, want::refused, "file exists", "", "", false},
      {"a missing parent made", "new/deep", "x.go", false, want::created, "", "new/deep/x.go", "package deep\n", true},
      {"blanks trimmed", "", "  README.md \t", false, want::created, "", "README.md", "", true},
      {"an existing folder", "", "sub", true, want::created, "", "sub", "", false},
      {"a folder sub-path", "", "made/inner", true, want::refused, "名字里不能带路径分隔符", "", "", false},
      {"a new folder, not opened", "", "made", true, want::created, "", "made", "", false},
      {"a parent that is a file", "plain.txt", "x.go", false, want::refused, "Not a directory", "", "", false},
      {"only blanks", "", "  ", false, want::none, "", "", "", false},
  };
  for (const Case& c : cases) {
    HeadlessApp h;
    const fs::path root = fs::path(h.home()) / "w";
    writeFile(root / "keep.go", "package keep // mine\n");
    writeFile(root / "plain.txt", "text\n");
    fs::create_directories(root / "sub");
    h->setRoot(root.string());
    h.settle();
    h->beginNew((root / c.dir).string(), c.isDir);
    h->newName = c.typed;
    // With the example off, a Go file holds just its clause, which keeps the expected bytes short.
    h->newExample = false;
    h->createEntry();
    // The file is opened by a task that createEntry() starts, so the documents can be checked only
    // after this.
    h.settle();
    const bool open = h->newOpen;
    // The dialog closes only on success; after a refusal it stays open so the name can be
    // corrected.
    EXPECT_EQ(open, c.outcome != want::created) << c.name;
    if (c.outcome == want::refused) {
      // Stops the test here, as back() on an empty list must not run.
      ASSERT_FALSE(h->out.empty()) << c.name;
      EXPECT_NE(h->out.back().Text.find(c.outHas), std::string::npos) << c.name << ": " << h->out.back().Text;
      EXPECT_TRUE(h->panel) << c.name << ": the output panel opens";
      EXPECT_EQ(h->newName, c.typed) << c.name << ": the name stays as typed";
    } else {
      EXPECT_TRUE(h->out.empty()) << c.name;
    }
    if (c.outcome == want::created) {
      EXPECT_EQ(h->newName, "") << c.name;
      const fs::path made = root / c.created;
      if (c.isDir) {
        EXPECT_TRUE(fs::is_directory(made)) << c.name;
      } else {
        EXPECT_EQ(readFile(made), c.bytes) << c.name;
        EXPECT_EQ(fs::status(made).permissions() & fs::perms::mask, fs::perms(0644)) << c.name;
      }
    }
    // Checked in every case, not only for the name that clashes with it.
    EXPECT_EQ(readFile(root / "keep.go"), "package keep // mine\n") << c.name;
    // Each case has a new App, so the count shows just what this entry opened. New folders and
    // files that were refused open nothing.
    EXPECT_EQ(h->docs.size(), c.opens ? 1u : 0u) << c.name;
    // EXPECT_EQ above does not stop the test, so an empty list has to be ruled out before docs[0].
    if (c.opens && !h->docs.empty()) {
      EXPECT_EQ(h->docs[0]->path, (root / c.created).string()) << c.name;
    }
  }
}

TEST(CreateEntry, NothingWithoutAWindow) {
  testing::HeadlessApp h;
  // The name and folder below are valid, so the missing window is the only thing that can keep the
  // file from being made.
  h->win.reset();
  h->beginNew(h.home(), false);
  h->newName = "x.go";
  h->createEntry();
  EXPECT_FALSE(fs::exists(fs::path(h.home()) / "x.go"));
}

}  // namespace
}  // namespace kestrava::app
