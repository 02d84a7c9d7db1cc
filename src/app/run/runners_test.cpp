// The Build, Run and Test commands on a window-less workbench: the runner row for each
// situation, the Go run command with real go on the fixture module and the active run
// configuration, the PATH check, the page bar's cache, and the configurations' file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/testing/headless_app.h"
#include "base/format.h"
#include "i18n/catalog.h"
#include "sys/files.h"
#include "sys/process.h"
#include "sys/testing.h"
#include "base/test_paths.h"

namespace kestrava::app {
namespace {

using testing::HeadlessApp;
namespace fs = std::filesystem;

void writeFile(const std::string& path, std::string_view text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

struct Runners : ::testing::Test {
  HeadlessApp h;
  App& a = h.app();
  std::string root = h.home() + "/ws";
  void SetUp() override {
    fs::create_directories(root);
    a.setRoot(root);
    ASSERT_TRUE(h.settle());
  }
  void TearDown() override {
    a.StopTask();
    EXPECT_TRUE(h.settle());
  }
  std::string rowId() {
    const runnerRow* r = a.runnerFor();
    return r ? std::string(r->id) : "";
  }
  void open(const std::string& rel, std::string_view text = "") {
    writeFile(root + "/" + rel, text);
    ASSERT_TRUE(a.loadDoc(root + "/" + rel));
  }
};

TEST_F(Runners, TheRowForTheSituation) {
  EXPECT_EQ(rowId(), "");
  writeFile(root + "/package.json", "{}");
  EXPECT_EQ(rowId(), "typescript");  // no document: the workspace's languages
  open("x.go", "package x\n");
  EXPECT_EQ(rowId(), "go");
  open("page.phtml", "<?php\n");
  EXPECT_EQ(rowId(), "php");
  // The php row's builders refuse and no other row is tried.
  a.execRun(actRun);
  auto m = h.window().record().messages;
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].title, i18n::T("panel.run"));
  EXPECT_EQ(m[0].message, i18n::T("run.noAction"));
  EXPECT_FALSE(a.running);
  // Only an open .go document says the workspace has Go.
  fs::remove(root + "/package.json");
  open("notes.txt", "x");
  EXPECT_EQ(rowId(), "go");
}

TEST_F(Runners, AProgramNotOnPathIsAlertedAndNothingStarts) {
  taskCmd c;
  c.label = "tool";
  c.name = "kestrava-no-such-tool";
  c.missing = "run.install.node";
  a.execTaskCmd(c);
  auto m = h.window().record().messages;
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].title, i18n::T("run.notFound"));
  EXPECT_EQ(m[0].message, Sprintf(i18n::T("run.notFoundBody"), "kestrava-no-such-tool", i18n::T("run.install.node")));
  EXPECT_FALSE(a.running);
  EXPECT_TRUE(a.out.empty());
}

TEST_F(Runners, ThePageBarsCacheIsReplacedPastItsLimit) {
  writeFile(root + "/go.mod", "module x\n");
  for (int i = 0; i < 97; i++) {
    a.active = root + "/f" + std::to_string(i) + ".go";
    ASSERT_TRUE(a.cachedRunCmd(actBuild));
  }
  EXPECT_EQ(a.runCache->size(), 97u);
  a.active = root + "/f0.go";
  a.cachedRunCmd(actBuild);  // a hit changes nothing
  EXPECT_EQ(a.runCache->size(), 97u);
  a.active = root + "/f97.go";
  a.cachedRunCmd(actBuild);
  EXPECT_EQ(a.runCache->size(), 1u);
}

// The Go run command with real go on a scratch copy of the fixture module.
struct GoRun : ::testing::Test {
  HeadlessApp h;
  App& a = h.app();
  sys::testing::GoScratch go{std::string(KESTRAVA_TESTDATA) + "/gomod", KESTRAVA_GOCACHE};
  std::string root = go.root();
  void SetUp() override {
    if (!sys::LookPath("go")) GTEST_SKIP() << "no go on PATH (scripts/setup installs it)";
    for (const auto& e : go.env()) {
      const size_t eq = e.find('=');
      setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
    }
    a.setRoot(root);
    ASSERT_TRUE(h.settle());
  }
  void TearDown() override {
    a.StopTask();
    EXPECT_TRUE(h.settle());
  }
  std::vector<std::string> run() {
    const size_t from = a.out.size();
    a.execRun(actRun);
    EXPECT_TRUE(h.drainUntil([&] { return !a.running; }));
    h.drain();
    std::vector<std::string> lines;
    for (size_t i = from; i < a.out.size(); i++) lines.push_back(a.out[i].Text);
    return lines;
  }
  static bool has(const std::vector<std::string>& lines, std::string_view text) {
    return std::find(lines.begin(), lines.end(), text) != lines.end();
  }
};

TEST_F(GoRun, TheConfigurationsArgumentsFolderAndEnvironment) {
  a.cfgs.Configs[0].Args = "-v \"integration e2e\"";
  a.cfgs.Configs[0].Env = "# comment\nKFIX = 42\n";
  auto lines = run();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "$ go run . -v integration e2e");
  EXPECT_TRUE(has(lines, "hello"));
  EXPECT_TRUE(has(lines, "args [-v integration e2e]"));
  EXPECT_TRUE(has(lines, "wd " + root));
  EXPECT_TRUE(has(lines, "KFIX 42"));
  // A working folder of its own: the root's package still runs, in that folder.
  a.cfgs.Configs[0] = task::defaultConfig();
  a.cfgs.Configs[0].WorkDir = "p";
  lines = run();
  EXPECT_EQ(lines[0], "$ go run .");
  EXPECT_TRUE(has(lines, "hello"));
  EXPECT_TRUE(has(lines, "wd " + root + "/p"));
}

TEST_F(GoRun, AMainPackageBelowTheRootAndAnUnsavedDocument) {
  writeFile(root + "/a/b/main.go", "package main\n\nimport \"fmt\"\n\nfunc main() { fmt.Println(\"from a/b\") }\n");
  auto d = a.loadDoc(root + "/a/b/main.go");
  ASSERT_TRUE(d);
  (*d)->buf->Edit({{0, 0, "// edited\n"}});
  auto cached = a.cachedRunCmd(actRun);
  ASSERT_TRUE(cached);
  EXPECT_EQ(cached->label, "go run ./a/b");
  EXPECT_TRUE((*d)->buf->Modified());  // the page bar's cache writes nothing
  auto lines = run();
  EXPECT_EQ(lines[0], "$ go run ./a/b");
  EXPECT_TRUE(has(lines, "from a/b"));
  EXPECT_FALSE((*d)->buf->Modified());
  auto text = sys::ReadFile(root + "/a/b/main.go");
  ASSERT_TRUE(text);
  EXPECT_TRUE(text->starts_with("// edited\n"));
  // A test file runs the root package.
  ASSERT_TRUE(a.loadDoc(root + "/main_test.go"));
  EXPECT_EQ(a.cachedRunCmd(actRun)->label, "go run .");
}

TEST_F(Runners, TheConfigurationsFile) {
  const std::string path = a.configPath();
  EXPECT_EQ(fs::path(path).filename().string().size(), std::string("run-0123456789ab.json").size());
  a.cfgs.Configs.push_back({"  ", "", "-x", true, "sub", "A=1"});
  a.cfgs.Active = 1;
  a.cfgDlg.draft = a.cfgs.Configs[1];
  a.commitCfg();
  auto text = sys::ReadFile(path);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text,
            "{\n  \"configs\": [\n    {\n      \"name\": \"默认\",\n      \"program\": \".\",\n      \"args\": \"\",\n"
            "      \"stopOnEntry\": false\n    },\n    {\n      \"name\": \"未命名\",\n      \"program\": \".\",\n"
            "      \"args\": \"-x\",\n      \"stopOnEntry\": true,\n      \"workDir\": \"sub\",\n      \"env\": \"A=1\"\n"
            "    }\n  ],\n  \"active\": 1\n}");
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms(0644));
  a.loadConfig();
  EXPECT_EQ(a.cfgs.Configs.size(), 2u);
  EXPECT_EQ(a.cfgs.Active, 1);
  // A failed write leaves the old file as it was.
  a.cfgFill = [](int, std::string_view) -> Result<void> { return Fail("disk full"); };
  a.cfgs.Configs[1].Args = "changed";
  a.saveConfig();
  EXPECT_EQ(sys::ReadFile(path).value_or(""), *text);
  a.cfgFill = nullptr;
  // Delete: the last of two goes to the first; the only one leaves the default.
  a.deleteActiveCfg();
  EXPECT_EQ(a.cfgs.Configs.size(), 1u);
  EXPECT_EQ(a.cfgs.Active, 0);
  a.deleteActiveCfg();
  EXPECT_EQ(a.cfgs.Configs, std::vector<task::runConfig>{task::defaultConfig()});
  EXPECT_EQ(a.cfgDlg.draft, task::defaultConfig());
  // Two roots differing only in case are two workspaces.
  const std::string upper = h.home() + "/WS";
  fs::create_directories(upper);
  a.setRoot(upper);
  EXPECT_NE(a.configPath(), path);
  EXPECT_EQ(a.cfgs.Configs, std::vector<task::runConfig>{task::defaultConfig()});
  EXPECT_EQ(a.cfgWorkDir({"n", ".", "", false, " rel ", ""}), upper + "/rel");
  EXPECT_EQ(a.cfgWorkDir({"n", ".", "", false, "/abs", ""}), "/abs");
  EXPECT_EQ(a.cfgWorkDir(task::defaultConfig()), upper);
}

}  // namespace
}  // namespace kestrava::app
