// Server sessions against the scripted fake: which servers a workspace and a document start,
// the status texts of starts that fail, the exit rule on the fake clock, and starts that a
// restart or a workspace switch abandon.
#include <gtest/gtest.h>

#include "app/lang/lsp_fixture.h"
#include "sys/testing.h"

namespace kestrava::app {
namespace {

using namespace std::chrono_literals;
using testing::lspSession;
using testing::statusText;

// Drives whole sessions through the app against fake servers that log their starts, opens and
// shutdowns. A test names the workspace's marker files and the servers that can be found, sets the
// root, and waits for a status text or for lsps to fill. Control entries make a handshake slow or
// failing, and must be written before the start they are meant for. The log then shows what the
// status text cannot, such as how many processes were started.
TEST(Sessions, WorkspaceMarkersStartTheirServersAndTheStatusShowsGoFirst) {
  lspSession s({"go.mod", "package.json"}, {"gopls", "typescript-language-server"});
  s->setRoot(s.root);
  EXPECT_EQ(s->lspStatus(nullptr), statusText("status.lspStart", "gopls"));
  ASSERT_TRUE(s.waitFor([&] { return s->lsps.size() == 2; }));
  EXPECT_EQ(s->lspStatus(nullptr), statusText("status.lspReady", "gopls"));
  EXPECT_EQ(s.state("typescript"), statusText("status.lspReady", "tsserver"));
  const auto starts = s.fake.lines("start");
  ASSERT_EQ(starts.size(), 2u);
  for (const auto& w : starts)
    if (w[1] == "typescript-language-server") EXPECT_EQ(w.back(), "--stdio");
}

TEST(Sessions, ADocumentStartsTheServerOfItsLanguage) {
  lspSession s({}, {"pyright-langserver"});
  s->setRoot(s.root);
  // Without marker files the workspace alone starts nothing; loading the document does.
  EXPECT_TRUE(s->lsps.empty());
  auto d = s.loadOpened("tool.py", "print(1)\n");
  ASSERT_TRUE(d);
  EXPECT_EQ(s.fake.lines("open")[0][3], "python");
  EXPECT_EQ(s->lspStatus(d.get()), statusText("status.lspReady", "pyright"));
}

TEST(Sessions, StartsThatFindNoServer) {
  struct Case {
    const char* name;
    settings::langOverride over;
    std::string want;
  } cases[] = {
      {"no candidate found", {}, "gopls " + std::string(i18n::T("lsp.install.go"))},
      {"the user's command is missing", {.Command = " nosuch "}, statusText("status.lspMissingCmd", "nosuch")},
      {"switched off", {.Disabled = true}, "gopls · " + std::string(i18n::T("status.lspDisabled"))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lspSession s({"go.mod"}, {});
    // Set before setRoot, which starts the servers and reads the settings as it does so.
    s->set.Languages["go"] = c.over;
    s->setRoot(s.root);
    EXPECT_TRUE(s.waitState("go", c.want)) << s.state("go");
    EXPECT_TRUE(s->lsps.empty());
  }
}

TEST(Sessions, PhpTriesItsSecondCandidate) {
  lspSession s({"composer.json"}, {"phpactor"});
  s->setRoot(s.root);
  ASSERT_TRUE(s.waitState("php", statusText("status.lspReady", "PHP")));
  const auto starts = s.fake.lines("start");
  // The first candidate is not among the fakes, so it is skipped without a process and only the
  // second is logged.
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0][1], "phpactor");
  EXPECT_EQ(starts[0].back(), "language-server");
}

TEST(Sessions, AFailedHandshakeShowsTheFirstLineOfItsErrorCut) {
  lspSession s({"go.mod"}, {"gopls"});
  // Both cuts are exercised: the second line must vanish, and the 100 x's are cut to 62, as 18 +
  // 62 = 80.
  s.fake.control("gopls.init", "error\n" + std::string(100, 'x') + "\nsecond line\n");
  s->setRoot(s.root);
  // "初始化失败：lsp: -32603 " is 18 characters of the 80.
  const std::string want = statusText("status.lspDown", "gopls") + "初始化失败：lsp: -32603 " + std::string(62, 'x') + "…）";
  EXPECT_TRUE(s.waitState("go", want)) << s.state("go");
}

TEST(Sessions, AnEarlyExitStaysDownALateOneRestartsItsLanguageOnly) {
  struct Case {
    Duration after;
    const char* key;
    size_t starts;
  } cases[] = {{3s, "status.lspExit", 1}, {60s, "status.lspRestart", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    lspSession s({"go.mod", "package.json"}, {"gopls", "typescript-language-server"});
    s->setRoot(s.root);
    ASSERT_TRUE(s.waitFor([&] { return s->lsps.size() == 2; }));
    auto go = s.loadOpened("a.go", "package a\n");
    auto ts = s.loadOpened("b.ts", "let b = 1\n");
    ASSERT_TRUE(go && ts);
    // Moved before the kill, because the exit is judged by the clock's time when it is handled. 3
    // s falls under the 10 s limit, 60 s does not.
    s.h.window().clock.Advance(c.after);
    s.fake.control("gopls.init", "slow 1");  // the restart's start lasts long enough to be seen
    kill(s.fake.pids("gopls").at(0), SIGKILL);
    ASSERT_TRUE(s.waitState("go", statusText(c.key, "gopls"))) << s.state("go");
    // The early case stays at one start with no client; the late one must come back to ready.
    if (c.starts == 1) {
      EXPECT_FALSE(s->lsps.count("go"));
    } else {
      ASSERT_TRUE(s.waitState("go", statusText("status.lspReady", "gopls")));
      // The log covers both processes: one open from the first session and one from the restarted
      // server.
      EXPECT_TRUE(s.waitFor([&] { return s.opens(go->uri) == 2; }));
    }
    // Lets pending work finish before the counting, so that an unwanted extra start would show.
    s.h.settle();
    EXPECT_EQ(s.fake.count("start", "gopls"), c.starts);
    EXPECT_EQ(s.opens(ts->uri), 1u);  // the other language's document is left alone
    EXPECT_TRUE(s->lsps.count("typescript"));
  }
}

TEST(Sessions, AnAbandonedStartIsShutDownWhenItsResultComes) {
  struct Case {
    const char* name;
    std::function<void(lspSession&)> abandon;
    size_t ready;
  } cases[] = {
      {"restart", [](lspSession& s) { s->restartLSP(); }, 1},
      {"workspace switch", [](lspSession& s) { s->setRoot(s.h.home() + "/other"); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lspSession s({"go.mod"}, {"gopls"});
    std::filesystem::create_directories(s.h.home() + "/other");
    s.fake.control("gopls.init", "slow 1");
    s->setRoot(s.root);
    // The slowed handshake is still running here, so the start is abandoned before its client
    // could be registered.
    c.abandon(s);
    ASSERT_TRUE(s.waitFor([&] { return s.fake.count("shutdown", "gopls") == 1; }));
    ASSERT_TRUE(s.h.settle());
    // The abandoned start adds one to those that end up ready: the restart gives 2 starts and 1
    // client, the switch 1 start and none.
    EXPECT_EQ(s.fake.count("start", "gopls"), c.ready + 1);
    EXPECT_EQ(s->lsps.size(), c.ready);
    // The closed one is gone once its waiter has collected it.
    auto running = [&] {
      size_t n = 0;
      for (pid_t pid : s.fake.pids("gopls")) n += sys::testing::Running(pid);
      return n;
    };
    // Polled, since the process may outlive the logged shutdown for a moment.
    EXPECT_TRUE(s.waitFor([&] { return running() == c.ready; })) << running();
  }
}

}  // namespace
}  // namespace kestrava::app
