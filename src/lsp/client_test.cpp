// The client against scripted servers (testdata/*.py), one behaviour each.
#include "lsp/client.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "base/format.h"
#include "lsp/test_util.h"
#include "sys/testing.h"
#include "base/test_paths.h"

namespace kestrava::lsp {
namespace {

using namespace std::chrono_literals;
using sys::testing::Eventually;
using testing::logLines;

std::string script(std::string_view name) { return std::string(KESTRAVA_TESTDATA) + "/" + std::string(name); }

// The script is itself the command, so it needs its execute bit: CommandNotOnPath shows that a
// plain file counts as not found.
Options fake(std::string_view name, LogFn logf, std::vector<std::string> args = {}) {
  Options o;
  o.Command = script(name);
  o.Args = std::move(args);
  o.Root = KESTRAVA_TESTDATA;
  o.Logf = std::move(logf);
  return o;
}

// Gone, or a zombie nobody has collected yet.
bool gone(pid_t pid) { return !sys::testing::Running(pid); }

TEST(Client, CommandNotOnPath) {
  Options o;
  o.Command = "kestrava-no-such-server";
  auto c = Client::Start(Context::WithTimeout(10s), o);
  ASSERT_FALSE(c);
  EXPECT_TRUE(c.error().Is(serverNotFoundKind));
  EXPECT_EQ(c.error().Text(), "找不到语言服务器可执行文件：kestrava-no-such-server");
  // A file without an execute bit, named by its path, is not found either.
  sys::testing::TempDir dir;
  sys::testing::WriteAll(dir / "server", "#!/bin/sh\n");
  o.Command = dir / "server";
  auto plain = Client::Start(Context::WithTimeout(10s), o);
  ASSERT_FALSE(plain);
  EXPECT_TRUE(plain.error().Is(serverNotFoundKind));
  EXPECT_EQ(plain.error().Text(), "找不到语言服务器可执行文件：" + (dir / "server"));
}

TEST(Client, ServerThatExitsDuringTheHandshake) {
  logLines log;
  auto c = Client::Start(Context::WithTimeout(30s), fake("exit_in_handshake.py", log.fn()));
  ASSERT_FALSE(c);
  // The executable was found and started, so this failure must be distinguishable from a missing
  // server.
  EXPECT_FALSE(c.error().Is(serverNotFoundKind));
  // The message keeps 160 bytes of this line: "fatal: " takes 7, so 153 of the 200 x's remain
  // before the ellipsis.
  std::string line = "fatal: " + std::string(200, 'x');
  EXPECT_EQ(c.error().Text(), "初始化失败：lsp: 连接已关闭（" + line.substr(0, 160) + "…）");
  EXPECT_TRUE(log.has("exit_in_handshake.py: first line"));
  EXPECT_FALSE(log.find("exit_in_handshake.py 退出：exit status 3").empty());
}

TEST(Client, ServerThatIgnoresShutdownIsKilledWithItsHelper) {
  sys::testing::TempDir dir;
  // Set before Start, so that the server inherits the path it has to log to.
  sys::testing::ScopedEnv env("FAKE_LSP_LOG", dir / "log");
  logLines log;
  auto c = Client::Start(Context::WithTimeout(30s), fake("ignore_shutdown.py", log.fn()));
  ASSERT_TRUE(c) << c.error().Text();
  auto start = std::chrono::steady_clock::now();
  (*c)->Close();
  auto took = std::chrono::steady_clock::now() - start;
  // The bound lies above the 3 s wait for the shutdown answer, so Close must go on waiting for the
  // server after that wait has run out.
  EXPECT_GE(took, 4500ms);
  // The client is destroyed before its processes are looked for, so the checks below cover Close
  // and destruction together.
  c->reset();
  std::ifstream f(dir / "log");
  std::string word;
  pid_t server = 0, helper = 0;
  f >> word >> server >> helper;
  // A missing or empty log leaves word empty, which stops the test here before a pid of 0 is
  // looked up.
  ASSERT_EQ(word, "pids");
  EXPECT_TRUE(Eventually([&] { return gone(server); }));
  // The helper is a process of its own: killing the server alone would leave it running.
  EXPECT_TRUE(Eventually([&] { return gone(helper); }));
}

// Live members of a process group (zombies not counted).
int groupMembers(pid_t pgid) {
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator("/proc")) {
    std::string name = e.path().filename();
    // Only all-digit entries of /proc are processes; this also keeps std::stol from throwing on
    // names such as "self".
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    auto info = sys::testing::ReadProcInfo(pid_t(std::stol(name)));
    // A process may end between the listing and this read; it then has no info and is not counted.
    if (info && info->group == pgid && info->state != 'Z') ++n;
  }
  return n;
}

TEST(Client, CloseAllAsksEveryServerToShutDownBeforeAnyKill) {
  sys::testing::TempDir dir;
  sys::testing::ScopedEnv env("FAKE_LSP_LOG", dir / "log");
  std::vector<std::shared_ptr<Client>> clients;
  for (int i = 0; i < 4; ++i) {
    // The four servers, given s0 to s3 as arguments, share one log file.
    auto c = Client::Start(Context::WithTimeout(30s), fake("ignore_shutdown.py", {}, {"s" + std::to_string(i)}));
    ASSERT_TRUE(c) << c.error().Text();
    // Start hands out a unique_ptr; it becomes a shared_ptr here because CloseAll takes a vector
    // of those.
    clients.push_back(std::move(*c));
  }
  CloseAll(std::move(clients));
  std::ifstream f(dir / "log");
  std::vector<pid_t> groups;
  std::vector<double> shutdowns;
  // Records of different servers can come in any order, so each is recognised by its first word
  // and other words are passed over.
  for (std::string word; f >> word;) {
    if (word == "pids") {
      pid_t server = 0, helper = 0;
      f >> server >> helper;
      groups.push_back(server);  // each server leads a group of its own
    } else if (word == "shutdown") {
      std::string name;
      double at = 0;
      f >> name >> at;
      shutdowns.push_back(at);
    }
  }
  ASSERT_EQ(groups.size(), 4u);
  // Checked before the spread is taken: on an empty vector minmax_element returns end iterators,
  // which must not be dereferenced.
  ASSERT_EQ(shutdowns.size(), 4u);
  // A client kills only after its own 3 s wait for the shutdown answer: every request came
  // before the first kill could have.
  auto [first, last] = std::minmax_element(shutdowns.begin(), shutdowns.end());
  // Closing the servers one after another, at 4.5 s or more each as in the test above, would
  // spread four requests over at least 13.5 s.
  EXPECT_LT(*last - *first, 3.0);
  // The kill is sent; the kernel may take a moment to end the group's members.
  for (pid_t g : groups) {
    EXPECT_TRUE(Eventually([&] { return groupMembers(g) == 0; })) << "group " << g;
  }
}

TEST(Client, LongErrorLineDoesNotBlockTheServer) {
  logLines log;
  auto c = Client::Start(Context::WithTimeout(30s), fake("long_stderr_line.py", log.fn()));
  ASSERT_TRUE(c) << c.error().Text();
  // This line carries the name and version the server reported, so the handshake got through in
  // spite of the long line.
  EXPECT_TRUE(log.has("语言服务器：fake 1"));
  (*c)->Close();
  EXPECT_FALSE(log.has("long_stderr_line.py: after"));  // logging stopped at the long line
}

TEST(Client, EnvironmentEntriesOverrideInheritedOnes) {
  sys::testing::ScopedEnv inherited("FAKE_LSP_VALUE", "inherited");
  // An empty list must leave the inherited value in place. Where the list names a variable twice,
  // the last entry wins over both the first and the inherited one.
  struct Case {
    std::vector<std::string> env;
    const char* want;
  } cases[] = {
      {{}, "语言服务器：env inherited"},
      {{"FAKE_LSP_VALUE=first", "OTHER=1", "FAKE_LSP_VALUE=last"}, "语言服务器：env last"},
  };
  for (const auto& k : cases) {
    // A new log for each case, so that a line from an earlier case cannot satisfy this one.
    logLines log;
    auto o = fake("env_version.py", log.fn());
    o.Env = k.env;
    auto c = Client::Start(Context::WithTimeout(30s), o);
    ASSERT_TRUE(c) << c.error().Text();
    EXPECT_TRUE(log.has(k.want)) << k.want;
  }
}

// Gives each test its own running shapes.py, reached through c. In the tests with a case table the
// line of the requested position selects the reply, so it is a selector and not a place in a real
// document.
class Shapes : public ::testing::Test {
 protected:
  void SetUp() override {
    auto r = Client::Start(Context::WithTimeout(30s), fake("shapes.py", log.fn()));
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs with a null c.
    ASSERT_TRUE(r) << r.error().Text();
    c = std::move(*r);
  }
  // Made anew for each request, so that a slow one does not use up the next one's 10 s.
  Context ctx() { return Context::WithTimeout(10s); }
  // Declared before c and so destroyed after it: the client may still log while it is being
  // destroyed.
  logLines log;
  std::unique_ptr<Client> c;
};

TEST_F(Shapes, Completion) {
  struct Case {
    int line;
    std::vector<std::string> labels;
  } cases[] = {{0, {}}, {1, {}}, {2, {}}, {3, {"Println", "Printf"}}, {4, {"Println"}}};
  for (const auto& k : cases) {
    auto items = c->Completion(ctx(), "file:///t/a.go", {k.line, 0});
    ASSERT_TRUE(items) << items.error().Text();
    std::vector<std::string> labels;
    for (const auto& it : *items) labels.push_back(it.Label);
    EXPECT_EQ(labels, k.labels) << "line " << k.line;
  }
}

TEST_F(Shapes, Definition) {
  Range target{{4, 1}, {6, 2}}, picked{{5, 5}, {5, 9}};
  struct Case {
    int line;
    std::vector<Location> want;
  } cases[] = {
      {0, {}},
      {1, {{"file:///t/a.go", target}}},  // a link with an all-zero selection: its target range
      {2, {{"file:///t/b.go", picked}}},
      {3, {{"file:///t/c.go", picked}}},  // an element that is neither form is left out
  };
  for (const auto& k : cases) {
    auto locs = c->Definition(ctx(), "file:///t/a.go", {k.line, 0});
    ASSERT_TRUE(locs) << locs.error().Text();
    EXPECT_EQ(*locs, k.want) << "line " << k.line;
  }
}

TEST_F(Shapes, FlatDocumentSymbols) {
  auto s = c->DocumentSymbol(ctx(), "file:///t/a.go");
  ASSERT_TRUE(s) << s.error().Text();
  ASSERT_EQ(s->size(), 2u);
  EXPECT_EQ((*s)[0].Name, "f");
  EXPECT_EQ((*s)[0].Range, (Range{{5, 5}, {5, 9}}));
  // The flat form of a symbol has a single range, which has to serve for both fields.
  EXPECT_EQ((*s)[0].SelectionRange, (*s)[0].Range);
  EXPECT_EQ((*s)[1].Range, (Range{{4, 1}, {6, 2}}));
  EXPECT_TRUE((*s)[1].Children.empty());
}

TEST_F(Shapes, DidSaveLeavesOutAnEmptyText) {
  // A save is a notification and gets no answer, so the test reads back what arrived: the server
  // returns the last parameters as the name of a workspace symbol. "?" stands for a failed or
  // empty reply.
  auto lastParams = [&] {
    auto s = c->WorkspaceSymbols(ctx(), "");
    return s && !s->empty() ? (*s)[0].Name : std::string("?");
  };
  ASSERT_TRUE(c->DidSave("file:///t/a.go", ""));
  EXPECT_EQ(lastParams(), R"({"textDocument": {"uri": "file:///t/a.go"}})");
  ASSERT_TRUE(c->DidSave("file:///t/a.go", "package a\n"));
  EXPECT_EQ(lastParams(), R"({"text": "package a\n", "textDocument": {"uri": "file:///t/a.go"}})");
}

TEST(Client, LabelsAndLogPrefix) {
  sys::testing::TempDir bin;
  // Linked under the name gopls because the cases with an empty Command must find the server on
  // PATH by that default name.
  std::filesystem::create_symlink(script("shapes.py"), bin / "gopls");
  // fakelsp.py is found through the link's folder only when the real folder is searched.
  sys::testing::ScopedEnv path("PATH", bin.path() + ":" + getenv("PATH"));
  sys::testing::ScopedEnv pyPath("PYTHONPATH", std::string(KESTRAVA_TESTDATA));
  // The log prefix is Name when set, otherwise the file name of the command, and "gopls" when both
  // are empty.
  struct Case {
    std::string command, name, line;
  } cases[] = {
      {"", "", "gopls: shapes ready"},
      {script("shapes.py"), "", "shapes.py: shapes ready"},
      {"", "Go", "Go: shapes ready"},
  };
  for (const auto& k : cases) {
    logLines log;
    Options o;
    o.Command = k.command;
    o.Name = k.name;
    o.Root = bin.path();
    o.Logf = log.fn();
    auto c = Client::Start(Context::WithTimeout(30s), o);
    ASSERT_TRUE(c) << c.error().Text();
    (*c)->Close();
    EXPECT_TRUE(log.has(k.line)) << k.line;
  }
}

// The second Close must be harmless; after it both requests and notifications have to fail.
TEST(Client, RequestsAfterCloseFail) {
  auto c = Client::Start(Context::WithTimeout(30s), fake("shapes.py", {}));
  ASSERT_TRUE(c) << c.error().Text();
  (*c)->Close();
  (*c)->Close();
  // The text tells a refusal on the closed connection from a request that merely ran into its 1 s
  // deadline.
  EXPECT_EQ((*c)->Hover(Context::WithTimeout(1s), "file:///t/a.go", {}).error().Text(), "lsp: 连接已关闭");
  EXPECT_FALSE((*c)->DidClose("file:///t/a.go"));
}

}  // namespace
}  // namespace kestrava::lsp
