// The builders of the other languages' rows: their command lines recorded by stand-ins on
// PATH (scripts that print their own name and arguments), then each but cargo's run once for
// real on a one-file fixture, its output reaching the panel with exit status 0.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/testing/headless_app.h"
#include "base/test_paths.h"
#include "sys/process.h"

namespace kestrava::app {
namespace {

using testing::HeadlessApp;
namespace fs = std::filesystem;

// Creates the missing parent folders first, so a nested name such as "src/main.rs" needs no
// preparation, and replaces what an existing file held. The stream is a temporary that closes at
// the end of its statement, so the text is on disk before chmod.
void writeFile(const std::string& path, std::string_view text, bool executable = false) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
  if (executable) chmod(path.c_str(), 0755);
}

// PATH with a folder in front for the test's lifetime.
struct PathFront {
  // Initialised before the constructor body changes PATH, so it holds the old value. getenv may
  // answer null, which a std::string must not be built from.
  std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
  explicit PathFront(const std::string& dir) { setenv("PATH", (dir + ":" + saved).c_str(), 1); }
  ~PathFront() { setenv("PATH", saved.c_str(), 1); }
};

// The members initialise in declaration order: a and root are taken from h, so h must stay first.
struct Langs : ::testing::Test {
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
  void open(const std::string& rel, std::string_view text) {
    writeFile(root + "/" + rel, text);
    ASSERT_TRUE(a.loadDoc(root + "/" + rel));
  }
  // The panel's lines of one run of the action, the summary line last.
  std::vector<std::string> run(runAction act) {
    // Output of earlier runs in the same test stays in a.out, so only the lines from here on
    // belong to this run.
    const size_t from = a.out.size();
    a.execRun(act);
    EXPECT_TRUE(a.running) << "nothing started";
    EXPECT_TRUE(h.drainUntil([&] { return !a.running; }));
    // Handles what is still queued once running has turned false, before the lines are copied.
    h.drain();
    std::vector<std::string> lines;
    for (size_t i = from; i < a.out.size(); i++) lines.push_back(a.out[i].Text);
    return lines;
  }
  // Compares whole lines. "tsc --noEmit" is therefore not satisfied by "tsc --noEmit app.ts", nor
  // by the echoed command, which starts with "$ ".
  static bool has(const std::vector<std::string>& lines, std::string_view text) {
    return std::find(lines.begin(), lines.end(), text) != lines.end();
  }
  static std::string joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\n";
    return s;
  }
  // The last run ended with exit status 0: its summary line is the success line.
  bool succeeded() const { return !a.out.empty() && a.out.back().Kind == task::OutSuccess; }
  // The loop ends only because each removeDoc shrinks a.docs.
  void closeAll() {
    while (!a.docs.empty()) {
      const std::string path = a.docs.back()->path;  // a copy: removing frees the document
      a.removeDoc(path);
    }
  }
};

// The optional delays the PATH change until SetUp has written the scripts. It is undone when the
// fixture is destroyed, after TearDown.
struct StandIns : Langs {
  std::string bin = h.home() + "/stand-ins";
  std::optional<PathFront> path;
  void SetUp() override {
    for (const char* tool : {"tsc", "node", "npm", "php", "cargo", "python"})
      writeFile(bin + "/" + tool, "#!/bin/sh\necho \"$(basename \"$0\") $*\"\n", true);
    path.emplace(bin);
    Langs::SetUp();
  }
};

TEST_F(StandIns, TheCommandLineOfEachBuilder) {
  struct Case {
    const char* setup;  // files written before the document opens, "name=text;..."
    const char* doc;
    runAction act;
    const char* line;
  };
  // A tsconfig.json drops the file name from the tsc command, and a name starting with a dash gets
  // "./" so that python does not take it for an option.
  const Case cases[] = {
      {"", "app.ts", actBuild, "tsc --noEmit app.ts"},
      {"tsconfig.json={}", "app.ts", actBuild, "tsc --noEmit"},
      {"", "app.js", actRun, "node app.js"},
      {"package.json={\"scripts\":{\"test\":\"node t.js\"}}", "app.ts", actTest, "npm test"},
      {"", "index.php", actBuild, "php -l index.php"},
      {"", "index.php", actRun, "php index.php"},
      {"", "tool.py", actBuild, "python -m py_compile tool.py"},
      {"", "-x.py", actRun, "python ./-x.py"},
      {"Cargo.toml=[package]", "src/main.rs", actBuild, "cargo build"},
      {"Cargo.toml=[package]", "src/main.rs", actRun, "cargo run"},
      {"Cargo.toml=[package]", "src/main.rs", actTest, "cargo test"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // A file left from the case before, such as tsconfig.json, would change the command of the
    // next one.
    fs::remove_all(root);
    fs::create_directories(root);
    std::string_view s = c.setup;
    while (!s.empty()) {
      // The first "=" ends the name and ";" ends the text, so a text may hold "=" but not ";". For
      // "tsconfig.json={}" semi is 16 and eq is 13, which leaves the two characters "{}".
      const size_t semi = std::min(s.find(';'), s.size()), eq = s.find('=');
      writeFile(root + "/" + std::string(s.substr(0, eq)), s.substr(eq + 1, semi - eq - 1));
      s.remove_prefix(std::min(semi + 1, s.size()));
    }
    // Open documents also count when the runner row is chosen, so those of the previous case have
    // to go first.
    closeAll();
    open(c.doc, "x\n");
    auto lines = run(c.act);
    EXPECT_TRUE(has(lines, c.line)) << joined(lines);
  }
}

// Both scripts would accept the same arguments; the word "local" in the output tells which one
// ran.
TEST_F(StandIns, TheProjectsOwnToolWinsOverPath) {
  writeFile(root + "/node_modules/.bin/tsc", "#!/bin/sh\necho \"local tsc $*\"\n", true);
  open("app.ts", "let x = 1\n");
  auto lines = run(actBuild);
  EXPECT_TRUE(has(lines, "local tsc --noEmit app.ts")) << joined(lines);
}

TEST_F(StandIns, NpmTestOnlyWithATestScript) {
  writeFile(root + "/package.json", R"({"scripts":{"build":"tsc"}})");
  open("app.ts", "let x = 1\n");
  a.execRun(actTest);
  EXPECT_FALSE(a.running);
  ASSERT_EQ(h.window().record().messages.size(), 1u);
}

// The real programs, where scripts/setup installed them.
struct RealTools : Langs {
  void need(std::string_view tool) {
    if (!sys::LookPath(tool)) GTEST_SKIP() << tool << " not on PATH (scripts/setup installs it)";
  }
};

TEST_F(RealTools, NodeRunsAScript) {
  need("node");
  open("hello.js", "console.log('hello from node')\n");
  auto lines = run(actRun);
  EXPECT_TRUE(has(lines, "hello from node")) << joined(lines);
  EXPECT_TRUE(succeeded());
}

TEST_F(RealTools, NpmRunsTheTestScript) {
  need("npm");
  writeFile(root + "/package.json", R"({"name":"fixture","version":"1.0.0","scripts":{"test":"node t.js"}})");
  writeFile(root + "/t.js", "console.log('tests ran')\n");
  open("t.js", "console.log('tests ran')\n");
  auto lines = run(actTest);
  // npm prints lines of its own around the script's, so the text is looked for anywhere in the
  // output.
  EXPECT_TRUE(has(lines, "tests ran")) << joined(lines);
  EXPECT_TRUE(succeeded());
}

TEST_F(RealTools, TheProjectLocalTscChecksAFile) {
  const std::string tsc = std::string(KESTRAVA_NPM_BIN) + "/tsc";
  if (access(tsc.c_str(), X_OK) != 0) GTEST_SKIP() << "no project-local tsc (scripts/setup installs it)";
  fs::create_directories(root + "/node_modules/.bin");
  // A link rather than a copy: node resolves a script to its real path and looks for its modules
  // from there.
  fs::create_symlink(tsc, root + "/node_modules/.bin/tsc");
  open("ok.ts", "const n: number = 1;\nconsole.log(n);\n");
  run(actBuild);
  EXPECT_TRUE(succeeded());
  // A string assigned to a number is a type error, so tsc exits with a nonzero status and the last
  // line is not the success line.
  open("bad.ts", "const n: number = 'text';\n");
  auto lines = run(actBuild);
  EXPECT_FALSE(succeeded()) << joined(lines);
}

TEST_F(RealTools, PhpLintsAndRuns) {
  need("php");
  open("index.php", "<?php\necho \"hello from php\\n\";\n");
  auto lint = run(actBuild);
  EXPECT_TRUE(succeeded()) << joined(lint);
  auto lines = run(actRun);
  EXPECT_TRUE(has(lines, "hello from php")) << joined(lines);
  EXPECT_TRUE(succeeded());
}

TEST_F(RealTools, PythonCompilesAGoodAndABadFile) {
  // Either name will do, so the test also runs on a machine that has only python3.
  if (!sys::LookPath("python") && !sys::LookPath("python3")) GTEST_SKIP() << "no python";
  open("good.py", "print('hello from python')\n");
  run(actBuild);
  EXPECT_TRUE(succeeded());
  auto lines = run(actRun);
  EXPECT_TRUE(has(lines, "hello from python")) << joined(lines);
  open("bad.py", "def broken(:\n");
  run(actBuild);
  EXPECT_FALSE(succeeded());
}

}  // namespace
}  // namespace kestrava::app
