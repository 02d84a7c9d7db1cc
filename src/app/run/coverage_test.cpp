// Coverage runs on a window-less workbench whose posted closures the test runs: a real go test
// -coverprofile run on the fixture module (whose folder is not named after its module), the
// matching of documents to profile entries, stand-in go tools that write no profile or
// finish late, and the temporary folder left empty after every run.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/testing/headless_app.h"
#include "base/format.h"
#include "sys/path.h"
#include "sys/process.h"
#include "sys/testing.h"
#include "base/test_paths.h"

namespace kestrava::app {
namespace {

using namespace std::chrono_literals;
using testing::HeadlessApp;
namespace fs = std::filesystem;

const std::string kMod = "example.org/kfix/app";

#define NEED_GO() \
  if (!sys::LookPath("go")) GTEST_SKIP() << "no go on PATH (scripts/setup installs it)"

void writeFile(const std::string& path, std::string_view text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::string> entries(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  return out;
}

// A workbench on a scratch copy of the fixture module. go's folders and TMPDIR are in the
// scratch space: runs start go with this process's environment.
struct Coverage : ::testing::Test {
  HeadlessApp h;
  App& a = h.app();
  sys::testing::GoScratch go{std::string(KESTRAVA_TESTDATA) + "/gomod", KESTRAVA_GOCACHE};
  sys::testing::TempDir scratch;
  std::string root = go.root();
  std::string tmp = scratch / "tmp";
  std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  std::string oldTmp = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";

  void SetUp() override {
    for (const auto& e : go.env()) {
      const size_t eq = e.find('=');
      setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
    }
    fs::create_directories(tmp);
    setenv("TMPDIR", tmp.c_str(), 1);
    a.setRoot(root);
    ASSERT_TRUE(h.settle());
  }
  void TearDown() override {
    EXPECT_TRUE(h.settle());
    setenv("PATH", oldPath.c_str(), 1);
    if (oldTmp.empty())
      unsetenv("TMPDIR");
    else
      setenv("TMPDIR", oldTmp.c_str(), 1);
  }
  // A stand-in go (a shell script) first on PATH.
  void standIn(std::string_view script) {
    const std::string bin = scratch / "bin";
    writeFile(bin + "/go", "#!/bin/sh\n" + std::string(script));
    chmod((bin + "/go").c_str(), 0755);
    setenv("PATH", (bin + ":" + oldPath).c_str(), 1);
  }
  void finish() { ASSERT_TRUE(h.drainUntil([&] { return !a.cover.running; })); }
  Doc& open(const std::string& path) {
    auto d = a.loadDoc(path);
    EXPECT_TRUE(d) << path;
    return **d;
  }
  bool printed(std::string_view line) const {
    return std::any_of(a.out.begin(), a.out.end(), [&](const task::OutLine& l) { return l.Text == line; });
  }
  // The lines (from 0) coloured as covered and as missed.
  std::pair<std::vector<int>, std::vector<int>> colours(const Doc& d) const {
    std::pair<std::vector<int>, std::vector<int>> out;
    for (const auto& b : d.coverBG) {
      EXPECT_EQ(b.First, b.Last);
      if (b.Color == a.th.success.withAlpha(0.20))
        out.first.push_back(b.First);
      else if (b.Color == a.th.danger.withAlpha(0.18))
        out.second.push_back(b.First);
      else
        ADD_FAILURE() << "another colour on line " << b.First;
    }
    std::sort(out.first.begin(), out.first.end());
    std::sort(out.second.begin(), out.second.end());
    return out;
  }
};

using Lines = std::vector<int>;

TEST_F(Coverage, TheFixtureRunColoursTheRootPackageAndItsSubpackage) {
  NEED_GO();
  ASSERT_NE(sys::BaseName(root), "app");  // the case the module path must settle
  Doc& main = open(root + "/main.go");
  a.panelH = 100;
  a.RunCoverage();
  EXPECT_TRUE(a.cover.running);
  EXPECT_TRUE(a.panel);
  EXPECT_EQ(a.panelTab, 6);
  EXPECT_EQ(a.panelH, 280);
  a.RunCoverage();  // nothing while one runs
  finish();

  EXPECT_EQ(a.cover.failMsg, "1 个包失败 · 1 个用例失败（退出码 1），覆盖率数字仅供参考");
  EXPECT_TRUE(printed("$ go test -coverprofile=… ./..."));
  EXPECT_TRUE(std::any_of(a.out.begin(), a.out.end(),
                          [](const task::OutLine& l) { return l.Text.starts_with("--- FAIL: TestFail"); }));
  EXPECT_TRUE(printed("覆盖率：测试未全部通过，以上数字仅供参考"));
  ASSERT_EQ(a.cover.files.size(), 2u);
  const task::coverFile& p = a.cover.files.at(kMod + "/p/p.go");
  const task::coverFile& m = a.cover.files.at(kMod + "/main.go");
  const int64_t total = p.Total + m.Total;
  EXPECT_DOUBLE_EQ(a.cover.all, double(p.Hit) * 100 / double(total));
  EXPECT_EQ(a.cover.total, Sprintf("覆盖率 %.1f%%", a.cover.all));
  EXPECT_TRUE(printed(Sprintf("覆盖率：%.1f%%（%d/%d 条语句）", a.cover.all, p.Hit, total)));

  // main is never called by a test: its body is missed; Sum is covered whole.
  EXPECT_EQ(colours(main), std::make_pair(Lines{}, Lines{10, 11, 12, 13, 14, 15, 16, 17, 18}));
  EXPECT_EQ(a.coverStatText(main.path), "覆盖 0%");
  Doc& sum = open(root + "/p/p.go");  // opened after the run: colours at load
  EXPECT_EQ(colours(sum), std::make_pair(Lines{4, 5, 6, 7, 8}, Lines{}));
  EXPECT_EQ(a.coverStatText(sum.path), "覆盖 100%");

  // An equally named p/p.go elsewhere is another file.
  writeFile(scratch / "other/p/p.go", "package p\n\nfunc Sum(a, b int) int {\n\treturn a + b\n}\n");
  Doc& other = open(scratch / "other/p/p.go");
  EXPECT_TRUE(other.coverBG.empty());
  EXPECT_EQ(a.coverStatText(other.path), "");
  EXPECT_TRUE(entries(tmp).empty());
}

TEST_F(Coverage, DocumentsMeetProfileEntries) {
  struct Case {
    std::string_view name;
    std::string mod;  // of the run; "" without go.mod
    std::string profile;
    std::string doc;  // relative to the run's root unless absolute
    bool found;
  };
  const std::string elsewhere = scratch / "elsewhere";
  const Case cases[] = {
      {"root package", kMod, "example.org/kfix/app/main.go:1.1,2.1 1 1\n", "main.go", true},
      {"sub package", kMod, "example.org/kfix/app/p/p.go:1.1,2.1 1 1\n", "p/p.go", true},
      {"path written loosely", kMod, "example.org/kfix/app/p/p.go:1.1,2.1 1 1\n", "./p//p.go", true},
      {"suffix alone is not enough", kMod, "example.org/other/p/p.go:1.1,2.1 1 1\n", "p/p.go", false},
      {"outside the root", kMod, "example.org/kfix/app/p/p.go:1.1,2.1 1 1\n", elsewhere + "/p/p.go", false},
      {"sibling sharing the prefix", kMod, "example.org/kfix/app/p/p.go:1.1,2.1 1 1\n", root + "x/p/p.go", false},
      {"letter case counts", kMod, "example.org/kfix/app/P/p.go:1.1,2.1 1 1\n", "p/p.go", false},
      {"no module: unique suffix", "", "_/somewhere/p/p.go:1.1,2.1 1 1\n", elsewhere + "/p/p.go", true},
      {"no module: two suffixes", "", "a/p/p.go:1.1,2.1 1 1\nb/p/p.go:1.1,2.1 1 0\n", "p/p.go", false},
      {"no module: the path itself", "", "a/p/p.go:1.1,2.1 1 1\n" + elsewhere + "/p/p.go:1.1,2.1 1 0\n",
       elsewhere + "/p/p.go", true},
  };
  for (const auto& c : cases) {
    a.applyCoverage(c.profile, root, c.mod);
    const std::string path = c.doc.starts_with('/') ? c.doc : root + "/" + c.doc;
    EXPECT_EQ(a.coverFor(path) != nullptr, c.found) << c.name;
  }
}

TEST_F(Coverage, LinesOfHitAndMissedBlocks) {
  std::string text;
  for (int i = 1; i <= 12; i++) text += "// line " + std::to_string(i) + "\n";
  writeFile(root + "/a.go", text);
  Doc& d = open(root + "/a.go");
  // Lines 3 to 5 in a hit and a missed block, 7 and 8 missed, 10 hit, and a block running
  // far past the end.
  a.applyCoverage(kMod + "/a.go:3.14,5.2 2 1\n" + kMod + "/a.go:3.1,5.1 1 0\n" + kMod + "/a.go:7.1,8.3 1 0\n" +
                      kMod + "/a.go:10.1,10.9 1 4\n" + kMod + "/a.go:12.1,2000000000.1 1 0\n",
                  root, kMod);
  EXPECT_EQ(colours(d), std::make_pair(Lines{2, 3, 4, 9}, Lines{6, 7, 11, 12}));
  EXPECT_EQ(a.coverStatText(d.path), "覆盖 50%");  // 3 of 6 statements

  a.clearCoverage();
  EXPECT_TRUE(d.coverBG.empty());
  EXPECT_TRUE(a.cover.files.empty());
  EXPECT_EQ(a.coverStatText(d.path), "");
}

TEST_F(Coverage, AProfileWithoutStatementsShowsNothingCovered) {
  a.applyCoverage(kMod + "/main.go:1.1,3.1 2 1\n", root, kMod);
  ASSERT_EQ(a.cover.total, "覆盖率 100.0%");
  a.applyCoverage("mode: set\n", root, kMod);
  EXPECT_EQ(a.cover.all, 0);
  EXPECT_EQ(a.cover.total, "");
  EXPECT_TRUE(a.cover.files.empty());
  EXPECT_TRUE(printed("覆盖率：0.0%（0/0 条语句）"));
}

TEST_F(Coverage, WithoutGoAnAlertAndNoFolderLeft) {
  setenv("PATH", (scratch / "nothing").c_str(), 1);
  a.RunCoverage();
  EXPECT_FALSE(a.cover.running);
  auto msgs = h.window().record().messages;
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0].title, "覆盖率");
  EXPECT_FALSE(msgs[0].message.empty());
  EXPECT_TRUE(entries(tmp).empty());
}

TEST_F(Coverage, WithoutAWorkspaceAnAlert) {
  a.root.clear();
  a.RunCoverage();
  auto msgs = h.window().record().messages;
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0].title, "覆盖率");
  EXPECT_EQ(msgs[0].message, "先打开一个工作区。");
}

TEST_F(Coverage, NoProfileWrittenKeepsTheOldData) {
  struct Case {
    int code;
    std::string_view line;
    std::string_view failMsg;
  };
  const Case cases[] = {
      {1, "覆盖率失败：测试未通过，没有生成 coverprofile", "go test 未通过（退出码 1），覆盖率数字仅供参考"},
      {0, "覆盖率失败：没拿到 coverprofile", ""},
  };
  for (const auto& c : cases) {
    a.applyCoverage(kMod + "/main.go:1.1,3.1 2 1\n", root, kMod);
    a.cover.failMsg = "earlier";
    standIn(Sprintf("echo 'no tests here'\nexit %d\n", c.code));
    a.RunCoverage();
    finish();
    EXPECT_TRUE(printed(c.line)) << c.code;
    EXPECT_EQ(a.cover.failMsg, c.failMsg);
    EXPECT_EQ(a.cover.files.size(), 1u) << c.code;
    EXPECT_EQ(a.cover.total, "覆盖率 100.0%") << c.code;
    EXPECT_TRUE(entries(tmp).empty()) << c.code;
  }
}

TEST_F(Coverage, ALateResultOfARunClearedMeanwhileChangesNothing) {
  // The first call waits for a release file (30 s at most) before writing its profile; later
  // ones write at once.
  const std::string dir = scratch.path();
  standIn("for a; do case $a in -coverprofile=*) p=${a#-coverprofile=};; esac; done\n"
          "n=$(cat '" + dir + "/count' 2>/dev/null || echo 0); n=$((n+1)); echo $n > '" + dir + "/count.new'; mv '" + dir + "/count.new' '" + dir + "/count'\n"
          "if [ $n = 1 ]; then\n"
          "  i=0; while [ ! -e '" + dir + "/release' ] && [ $i -lt 600 ]; do sleep 0.05; i=$((i+1)); done\n"
          "  printf 'mode: set\\nfirst/a.go:1.1,2.1 1 1\\n' > \"$p\"\n"
          "else printf 'mode: set\\nsecond/b.go:1.1,2.1 1 0\\n' > \"$p\"; fi\n");
  a.RunCoverage();
  ASSERT_TRUE(a.cover.running);
  // The second call must see the first one's count.
  for (int i = 0; i < 600 && !fs::exists(dir + "/count"); i++) std::this_thread::sleep_for(50ms);
  a.clearCoverage();
  EXPECT_FALSE(a.cover.running);
  a.RunCoverage();
  finish();
  ASSERT_EQ(a.cover.files.size(), 1u);
  EXPECT_TRUE(a.cover.files.count("second/b.go"));
  writeFile(dir + "/release", "");
  ASSERT_TRUE(h.settle());
  EXPECT_FALSE(a.cover.running);
  ASSERT_EQ(a.cover.files.size(), 1u);
  EXPECT_TRUE(a.cover.files.count("second/b.go"));
  EXPECT_TRUE(entries(tmp).empty());
}

}  // namespace
}  // namespace kestrava::app
