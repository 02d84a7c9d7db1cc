// The workspace's PHP interpreter: the choice file, the fallbacks, what a change restarts,
// the repair of an interpreter given as the server command, and what the PHP server is
// started with.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <mutex>
#include <thread>

#include "app/lang/lsp_fixture.h"
#include "base/log.h"
#include "base/sha1.h"
#include "base/test_paths.h"
#include "lsp/php_installs.h"
#include "settings/settings_file.h"

namespace kestrava::app {
namespace {

using testing::envGuard;
using testing::HeadlessApp;
using testing::lspSession;
using testing::readFile;
using testing::statusText;
using testing::unhex;
using testing::writeFile;

// The script prints the version whatever its arguments are, which is enough for phpVersion to read
// it. The execute bit lets it be run and found on PATH.
std::string fakePHP(const std::string& path, const std::string& version) {
  writeFile(path, "#!/bin/sh\necho " + version + "\n");
  ::chmod(path.c_str(), 0755);
  return path;
}

// Each content is loaded over a stale value, so the cases that expect an empty choice also show
// that loadPHPExe clears first. They cover blanks inside the string, another case of the member
// name, a top level that is no object, and broken JSON.
TEST(PhpChoice, TheFileIsNamedAfterTheRootAndReadTrimmed) {
  HeadlessApp h;
  h->root = h.home() + "/ws";
  const std::string file = h.configDir() + "/php-" + base::Sha1Hex(h->root, 6) + ".json";
  EXPECT_EQ(h->phpConfigPath(), file);
  struct Case {
    std::string content, want;
  } cases[] = {
      {R"({"exe": "  /opt/php-8.1/php \t"})", "/opt/php-8.1/php"},
      {R"({"EXE": "/a/php"})", "/a/php"},
      {R"(["/a/php"])", ""},
      {"{not json", ""},
  };
  for (const Case& c : cases) {
    writeFile(file, c.content);
    h->phpExe = "left over";
    h->loadPHPExe();
    EXPECT_EQ(h->phpExe, c.want) << c.content;
  }
  std::filesystem::remove(file);
  h->loadPHPExe();
  EXPECT_EQ(h->phpExe, "");

  // Quotes in the path make the escaping visible, both in the bytes of the file and in the value
  // read back.
  h->phpExe = "/opt/php \"8\"/php";
  h->savePHPExe();
  EXPECT_EQ(readFile(file), "{\n  \"exe\": \"/opt/php \\\"8\\\"/php\"\n}");
  h->loadPHPExe();
  EXPECT_EQ(h->phpExe, "/opt/php \"8\"/php");
}

// The parent folder exists here, so MakeDirs succeeds and the failure comes from the write itself.
TEST(PhpChoice, AWriteFailureIsLogged) {
  HeadlessApp h;
  h->root = h.home() + "/ws";
  std::filesystem::create_directories(h->phpConfigPath());  // a folder where the file belongs
  LogCapture log;
  h->phpExe = "/usr/bin/php";
  h->savePHPExe();
  EXPECT_NE(log.Text().find("保存 PHP 选择失败: "), std::string::npos) << log.Text();
}

// Walks phpExePath from its first answer to its last: the chosen file, then the php found on PATH,
// then the bare name. The two scripts print different versions, so phpVersion shows which one was
// asked.
TEST(PhpChoice, AMissingChoiceFallsBackToPathThenToTheBareName) {
  HeadlessApp h;
  const std::string bin = h.home() + "/bin";
  const std::string chosen = fakePHP(h.home() + "/php-8.3.1/php", "8.3.1");
  const std::string onPath = fakePHP(bin + "/php", "8.0.0");
  // PATH holds this one folder, so a php installed on the machine cannot answer in place of the
  // script.
  envGuard path("PATH", bin);
  h->phpExe = chosen;
  EXPECT_EQ(h->phpExePath(), chosen);
  EXPECT_EQ(h->phpVersion(), "8.3.1");
  h->phpExe = h.home() + "/gone/php";
  EXPECT_EQ(h->phpExePath(), onPath);
  h->phpExe = h.home();  // a folder is no interpreter
  EXPECT_EQ(h->phpExePath(), onPath);
  // With the script gone neither the choice nor PATH yields a file, and the bare name remains.
  std::filesystem::remove(onPath);
  EXPECT_EQ(h->phpExePath(), "php");
}

// Opening the workspace is the first start, so the expected numbers are running totals: picking
// the first interpreter makes 2, its blank-padded and linked spellings leave 2, the second
// interpreter makes 3, and going back to PATH makes 4.
TEST(PhpChoice, OnlyAnotherInterpreterRestartsTheServer) {
  lspSession s({"composer.json"}, {"intelephense"});
  const std::string a = fakePHP(s.h.home() + "/php-8.2.12/php", "8.2.12");
  const std::string b = fakePHP(s.h.home() + "/php-7.4.33/php", "7.4.33");
  // The link has another path but leads to the same file, so its key must equal that of the first
  // interpreter.
  std::filesystem::create_symlink(a, s.h.home() + "/php-link");
  s->setRoot(s.root);
  ASSERT_TRUE(s.waitState("php", statusText("status.lspReady", "PHP")));
  auto starts = [&] { return s.fake.pids("intelephense").size(); };
  struct Step {
    std::string pick;
    size_t starts;
  } steps[] = {
      {a, 2},                          // a new choice: restarted
      {" " + a + " ", 2},              // the same, with blanks
      {s.h.home() + "/php-link", 2},   // the same file through a link
      {b, 3},
      {"", 4},                         // back to PATH
      {"", 4},
  };
  for (const Step& st : steps) {
    SCOPED_TRACE(st.pick);
    s->setPHPExe(st.pick);
    // For a step without a restart this holds at once, so it cannot show that nothing more was
    // started.
    ASSERT_TRUE(s.waitFor([&] { return starts() == st.starts && s->lsps.count("php"); }));
    // Settling gives an unwanted restart time to appear before the total is checked again.
    s.h.settle();
    EXPECT_EQ(starts(), st.starts);
  }
  EXPECT_EQ(s->phpExe, "");
}

// Follows the version from the saved choice to the server: the script reports 8.2.12, which names
// the storage folder in the initialization options and fills the configuration section.
TEST(PhpChoice, TheServerIsToldTheInterpretersVersion) {
  lspSession s({"composer.json"}, {"intelephense"});
  // savePHPExe names its file after the root, so the root has to be set before saving. It is
  // cleared again before setRoot opens the workspace.
  s->root = s.root;
  s->phpExe = fakePHP(s.h.home() + "/php-8.2.12/php", "8.2.12");
  s->savePHPExe();
  s->root.clear();
  s->setRoot(s.root);  // reads the choice back
  ASSERT_TRUE(s.waitState("php", statusText("status.lspReady", "PHP")));
  const auto init = s.fake.lines("init");
  ASSERT_EQ(init.size(), 1u);
  const std::string storage = s.h.home() + "/cache/kestrava/intelephense/8.2.12";
  // The fake server records the options it received as hex in the third field of its line.
  EXPECT_EQ(unhex(init[0][2]), R"({"storagePath": ")" + storage + R"("})");
  EXPECT_EQ(App::phpStoragePath(""), s.h.home() + "/cache/kestrava/intelephense/default");
  const lsp::ConfigFn known = App::phpLSPConfig("8.2.12"), unknown = App::phpLSPConfig("");
  EXPECT_EQ(known("intelephense").value_or("null"), R"({"environment":{"phpVersion":"8.2.12"}})");
  EXPECT_EQ(unknown("intelephense").value_or("null"), "{}");
  // A section of another server gets no value, which differs from the empty object given for an
  // unknown version.
  EXPECT_FALSE(known("gopls"));
}

// The first case empties the entry and so removes it. The second keeps its arguments, the third
// its disabled mark and the earlier choice. In the fourth the base name is phpactor, not an
// interpreter, so nothing is touched.
TEST(PhpChoice, AnInterpreterGivenAsTheServerCommandBecomesTheChoice) {
  struct Case {
    settings::langOverride over;
    // Empty where the workspace had no choice, which lets the command become one.
    std::string chosenBefore;
    std::string wantExe;
    // No value means that the language's whole entry must be gone from the settings.
    std::optional<settings::langOverride> wantOver;
  } cases[] = {
      {{.Disabled = false, .Command = " /opt/php-8.1/bin/php ", .Args = ""}, "", "/opt/php-8.1/bin/php", std::nullopt},
      {{.Disabled = false, .Command = "/opt/PHP-CGI.EXE", .Args = "-x"}, "", "/opt/PHP-CGI.EXE",
       settings::langOverride{.Disabled = false, .Command = "", .Args = "-x"}},
      {{.Disabled = true, .Command = "php", .Args = ""}, "/mine/php", "/mine/php",
       settings::langOverride{.Disabled = true, .Command = "", .Args = ""}},
      {{.Disabled = false, .Command = "/usr/bin/phpactor", .Args = ""}, "", "",
       settings::langOverride{.Disabled = false, .Command = "/usr/bin/phpactor", .Args = ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.over.Command);
    HeadlessApp h;
    // Without a root phpConfigPath is empty and savePHPExe would write nothing, so the reload
    // below would find no choice.
    h->root = h.home();
    h->set.Languages["php"] = c.over;
    h->phpExe = c.chosenBefore;
    h->migratePHPCommand();
    EXPECT_EQ(h->phpExe, c.wantExe);
    if (c.wantOver) {
      ASSERT_TRUE(h->set.Languages.count("php"));
      EXPECT_EQ(h->set.Languages.at("php"), *c.wantOver);
    } else {
      EXPECT_FALSE(h->set.Languages.count("php"));
      // The launch falls back to the built-in candidates.
      EXPECT_EQ(lspCandidates(h->set, *lsp::LangByID("php")).size(), 2u);
    }
    // The phpactor case ends here: migratePHPCommand returned early and saved neither file.
    if (c.wantExe.empty()) continue;
    // Reading the file back tells a saved choice from one held only in memory. In the disabled
    // case the earlier choice was never written, so loading ends with an empty one.
    h->loadPHPExe();
    EXPECT_EQ(h->phpExe, c.chosenBefore.empty() ? c.wantExe : "");  // saved only when it became the choice
    // Shows that the settings were written after the command was cleared; only the second case
    // could leave this name behind.
    EXPECT_EQ(readFile(h.configDir() + "/settings.json").find("PHP-CGI"), std::string::npos);
  }
}

// The real intelephense with Debian's interpreter: its storage folder is named after the
// version, and it asks for its configuration section.
TEST(PhpServer, IntelephenseGetsTheVersionOfDebiansInterpreter) {
  const std::string server = std::string(KESTRAVA_NPM_BIN) + "/intelephense";
  // Both the interpreter and the server must be present, or there is nothing to test.
  if (!std::filesystem::exists("/usr/bin/php8.2") || !std::filesystem::exists(server))
    GTEST_SKIP() << "php-cli or the npm servers are not installed";
  HeadlessApp h;
  lsp::refreshPHPInstalls();
  const std::string version = lsp::phpVersionOf("/usr/bin/php");
  ASSERT_TRUE(version.starts_with("8.2.")) << version;
  const std::string root = h.home() + "/ws";
  writeFile(root + "/composer.json", "{}");
  writeFile(root + "/index.php", "<?php\necho strlen('x');\n");
  // Shared between the test and the configuration callback, which the client may call on another
  // thread; hence the mutex and the shared ownership.
  struct asked {
    std::mutex mu;
    std::vector<std::string> sections, answers;
  };
  auto rec = std::make_shared<asked>();
  lsp::Options o;
  o.Root = root;
  o.Command = server;
  o.Args = {"--stdio"};
  o.InitOptions = phpInitOptions(version);
  // Wraps the real configuration function: it notes the section and the answer, then passes the
  // answer on unchanged, so the server works with what the app would send.
  o.Configuration = [rec, config = App::phpLSPConfig(version)](std::string_view section) {
    auto v = config(section);
    std::lock_guard lock(rec->mu);
    rec->sections.emplace_back(section);
    rec->answers.push_back(v.value_or("null"));
    return v;
  };
  auto c = lsp::Client::Start(lsp::Context::WithTimeout(std::chrono::seconds(60)), std::move(o));
  ASSERT_TRUE(c) << c.error().Text();
  // Takes the mutex itself, so it must not be called while the lock is held.
  auto done = [&] {
    std::lock_guard lock(rec->mu);
    return rec->sections.size() >= 2;
  };
  // Waits at most 300 times 100 ms, about 30 seconds, which stays inside the client's limit of 60.
  for (int i = 0; i < 300 && !done(); i++) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  (*c)->Close();
  std::lock_guard lock(rec->mu);
  ASSERT_GE(rec->sections.size(), 2u);
  // Each request is checked, not just the first two, since the server may ask more often.
  for (size_t i = 0; i < rec->sections.size(); i++) {
    EXPECT_EQ(rec->sections[i], "intelephense");
    EXPECT_EQ(rec->answers[i], R"({"environment":{"phpVersion":")" + version + R"("}})");
  }
  // The server itself must have made the folder named in its options; the test creates none.
  EXPECT_TRUE(std::filesystem::is_directory(h.home() + "/cache/kestrava/intelephense/" + version));
}

}  // namespace
}  // namespace kestrava::app
