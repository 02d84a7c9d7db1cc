// The debug session against the stand-in adapter: its states, the events it follows, what
// it sends, and a stop while the adapter is still starting.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "app/run/debug_session.h"
#include "app/testing/headless_app.h"
#include "base/json.h"
#include "sys/path.h"
#include "sys/testing.h"
#include "base/test_paths.h"

namespace kestrava::app {
namespace {

using namespace std::chrono_literals;
using sys::testing::ScopedEnv;
using sys::testing::TempDir;
using ::testing::ElementsAre;

// Writing to an adapter that has exited raises SIGPIPE, which by default ends the whole test
// process. Ignored, the write fails with an error instead. The initializer runs before any test.
const bool sigpipeIgnored = (signal(SIGPIPE, SIG_IGN), true);

struct Session : ::testing::Test {
  TempDir tmp;
  testing::HeadlessApp h;
  std::string root = tmp / "proj";
  std::string main = root + "/main.go";
  // Optional, so a test sets just the variables it needs. Declared last, they are destroyed before
  // the app and the folder.
  std::optional<ScopedEnv> path, mode, log, src, fail, delay, threads;

  void SetUp() override {
    KESTRAVA_NEED_PROGRAM("python3");
    std::filesystem::create_directories(tmp / "bin");
    std::filesystem::create_directories(root);
    // The file has 24 lines, so the stops at 12 and 13 and the breakpoints at 7, 9 and 20 all fall
    // inside it and the cursor can follow.
    std::ofstream(main) << "package main\n\nfunc main() {\n" << std::string(20, '\n') << "}\n";
    // exec replaces the shell, so the process started as dlv becomes the interpreter itself and no
    // shell is left between the two.
    sys::testing::WriteAll(tmp / "bin/dlv", "#!/bin/sh\nexec '" + *sys::LookPath("python3") + "' '" +
                                                KESTRAVA_SOURCE_DIR + "/src/dap/testdata/fake_dlv.py' \"$@\"\n");
    chmod((tmp / "bin/dlv").c_str(), 0755);
    path.emplace("PATH", tmp / "bin" + ":" + getenv("PATH"));
    mode.emplace("KFIX_DAP_MODE", "session");
    log.emplace("KFIX_DAP_LOG", tmp / "requests");
    src.emplace("KFIX_DAP_SRC", main);
    h->setRoot(root);
    // The workspace's background work (its git refresh) reads the environment the tests set.
    ASSERT_TRUE(h.settle());
  }
  void TearDown() override {
    // Also covers a test that failed half-way with its session open; settling lets the workers
    // finish before the members they use are destroyed.
    h->StopDebug();
    EXPECT_TRUE(h.settle());
  }

  // The requests the adapter received, in order.
  std::vector<json::Value> requests() {
    // The log is read afresh on each call, possibly while the adapter is writing it. A line that
    // does not parse yet is left out, and a missing file gives an empty list.
    std::vector<json::Value> out;
    std::ifstream in(tmp / "requests");
    for (std::string line; std::getline(in, line);)
      if (auto v = json::Parse(line)) out.push_back(*v);
    return out;
  }
  std::vector<std::string> commands() {
    std::vector<std::string> out;
    for (const auto& r : requests()) out.push_back(r["command"].get<std::string>());
    return out;
  }
  bool received(std::string_view command) {
    auto c = commands();
    return std::find(c.begin(), c.end(), command) != c.end();
  }
  // Runs the posted closures one by one until done, noting each new session state ("-"
  // for none).
  std::vector<std::string> statesUntil(const std::function<bool()>& done) {
    // Closures are run singly because draining them together could pass through a short state,
    // such as the building one, without it being noticed.
    std::vector<std::string> seen{h->dbg ? h->dbg->state : "-"};
    const auto end = std::chrono::steady_clock::now() + 60s;  // only a guard against a hang
    while (!done() && std::chrono::steady_clock::now() < end) {
      if (!h.window().runNext()) {
        std::this_thread::sleep_for(1ms);
        continue;
      }
      std::string now = h->dbg ? h->dbg->state : "-";
      // Only changes are noted, so closures that leave the state alone add nothing.
      if (now != seen.back()) seen.push_back(now);
    }
    return seen;
  }
  void startRunning() {
    h->StartDebug();
    // The running state is set before the configuration job has run on its worker. Waiting for
    // configurationDone as well keeps the start-up requests out of what a test then observes.
    ASSERT_TRUE(h.drainUntil([&] { return h->dbg && h->dbg->state == kDbgRunning && received("configurationDone"); }));
  }
  // Makes the stand-in send an event.
  void emit(const std::string& event, const std::string& body) {
    auto c = h->dbg->cl();
    ASSERT_TRUE(c);
    // For "terminated" and "{}" this sends {"event":"terminated","body":{}}. The answer does not
    // mean the event was handled: that happens in a posted closure, so callers drain afterwards.
    ASSERT_TRUE(c->Do("emit", R"({"event":")" + event + R"(","body":)" + body + "}", 60s));
  }
  void stopAt(int thread) {
    // With the old roots gone, a non-empty list can only be the new stop's.
    h->dbg->roots.clear();  // a stop keeps them until the new ones arrive
    emit("stopped", R"({"reason":"breakpoint","threadId":)" + std::to_string(thread) + "}");
    ASSERT_TRUE(h.drainUntil([&] { return !h->dbg->roots.empty(); }));
  }
  std::vector<std::string> alerts() {
    std::vector<std::string> out;
    for (const auto& m : h.window().record().messages) out.push_back(m.title + ": " + m.message);
    return out;
  }
};

TEST_F(Session, StatesFromStartToRunningAndEachFailure) {
  struct Case {
    const char* fail;  // the request the adapter refuses; "dlv" for no adapter at all
    std::vector<std::string> states;
    std::string alert;
  } cases[] = {
      {"", {"启动中…", "构建中…", "运行中"}, ""},
      {"dlv", {"启动中…", "-"}, "调试启动失败: 找不到 dlv，请先执行：go install "},
      {"initialize", {"启动中…", "-"}, "调试失败: dap: initialize refused"},
      {"launch", {"启动中…", "构建中…", "-"}, "调试失败: dap: launch refused"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.fail);
    std::optional<ScopedEnv> bare;
    // The scratch folder itself holds no dlv, since the script is in its bin folder. The
    // variable's scope is one pass of the loop, so the next case starts from the usual PATH.
    if (k.fail == std::string("dlv")) bare.emplace("PATH", tmp.path());
    fail.emplace("KFIX_DAP_FAIL", k.fail);
    const size_t alerted = alerts().size();
    h->StartDebug();
    auto states = statesUntil([&] { return !h->dbg || h->dbg->state == kDbgRunning; });
    // Lets the configuration go out before the session is stopped below; the states it returns are
    // not needed.
    if (h->dbg) statesUntil([&] { return received("configurationDone"); });
    EXPECT_EQ(states, k.states);
    // The alert is raised after the closure that drops the session is posted, so it may come later
    // than the last state. The bool counts as 0 or 1: with 1 earlier alert and one expected, the
    // wait is for 2.
    ASSERT_TRUE(h.drainUntil([&] { return alerts().size() == alerted + !k.alert.empty(); }));
    if (!k.alert.empty()) EXPECT_TRUE(alerts().back().starts_with(k.alert)) << alerts().back();
    h->StopDebug();
    ASSERT_TRUE(h.settle());
  }
}

TEST_F(Session, AFailedStepGoesBackToPausedAndAStepBeforeAnyStopDoesNothing) {
  fail.emplace("KFIX_DAP_FAIL", "next");
  startRunning();
  h->DebugNext();  // no thread has stopped yet
  EXPECT_EQ(h->dbg->state, kDbgRunning);
  stopAt(3);
  EXPECT_EQ(h->dbg->state, kDbgPaused);
  h->DebugNext();
  EXPECT_EQ(h->dbg->state, kDbgRunning);
  ASSERT_TRUE(h.drainUntil([&] { return h->dbg->state == kDbgPaused; }));
  auto c = commands();
  // The state was already running at the first DebugNext, so this count is what shows that call
  // sent nothing: just the step after the stop reached the adapter.
  EXPECT_EQ(std::count(c.begin(), c.end(), "next"), 1);
}

TEST_F(Session, AStopBringsStackThreadsVariablesAndTheCurrentLine) {
  startRunning();
  stopAt(2);
  auto& s = *h->dbg;
  EXPECT_EQ(s.thread, 2);
  ASSERT_EQ(s.frames.size(), 2u);
  EXPECT_EQ(s.frames[0].Name, "main.main");
  EXPECT_EQ(s.frameID, 1002);
  EXPECT_EQ(s.threads.size(), 2u);
  ASSERT_EQ(s.roots.size(), 2u);  // the expensive scope is not asked for
  EXPECT_EQ(s.roots[0].Name, "x");
  EXPECT_TRUE(s.roots[1].HasChildren);
  ASSERT_TRUE(s.loc);
  EXPECT_EQ(s.loc->Path, main);
  EXPECT_EQ(s.loc->Line, 12);
  ASSERT_TRUE(h->doc());
  EXPECT_EQ(h->doc()->path, main);
  EXPECT_EQ(h->doc()->st.CursorPos(), (editor::Pos{11, 0}));
  // The step moves it one line on.
  h->DebugNext();
  ASSERT_TRUE(h.drainUntil([&] { return h->dbg->loc && h->dbg->loc->Line == 13; }));
  // The spaces are there to be trimmed: the adapter is asked for a plain x.
  s.eval = "  x ";
  h->evaluate(h->dbg);
  ASSERT_TRUE(h.drainUntil([&] { return !h->dbg->evalOut.empty(); }));
  EXPECT_EQ(h->dbg->evalOut, "x!  (int)");
}

TEST_F(Session, AnOutputEventWithAnEmptyLineAndAFinalBreakGivesTwoLines) {
  startRunning();
  // Runs what the start has already posted, so that the index taken next lies behind it.
  h.drain();
  const size_t before = h->out.size();
  emit("output", R"({"category":"stdout","output":"one\n\ntwo\n"})");
  ASSERT_TRUE(h.drainUntil([&] {
    return std::count_if(h->out.begin() + before, h->out.end(), [](auto& l) { return l.Text == "two"; }) == 1;
  }));
  // The panel also receives the adapter's own console lines, through a separate queue and at any
  // moment, so they are filtered out before comparing.
  std::vector<std::string> lines;
  for (auto it = h->out.begin() + before; it != h->out.end(); ++it)
    if (!it->Text.starts_with("dlv stand-in") && !it->Text.starts_with("stand-in")) lines.push_back(it->Text);
  EXPECT_THAT(lines, ElementsAre("one", "two"));
}

TEST_F(Session, ASecondStopCollapsesTheTreeAndFetchesNewRoots) {
  startRunning();
  stopAt(1);
  EXPECT_EQ(h->dbg->roots[0].Value, "1");
  // Each pass opens the last row, which gains one child: 2 rows become 3, 4 and then 5, with three
  // references expanded.
  for (int depth = 0; depth < 3; depth++) {
    auto vars = h->visibleVars(*h->dbg);
    h->toggleVar(h->dbg, vars.back());
    ASSERT_TRUE(h.drainUntil([&] { return h->visibleVars(*h->dbg).size() == vars.size() + 1; }));
  }
  EXPECT_EQ(h->dbg->expanded.size(), 3u);
  stopAt(1);
  EXPECT_TRUE(h->dbg->expanded.empty());
  EXPECT_TRUE(h->dbg->children.empty());
  // The value differs from the 1 seen at the first stop, so the roots were fetched again and not
  // kept.
  EXPECT_EQ(h->dbg->roots[0].Value, "2");
  EXPECT_EQ(h->visibleVars(*h->dbg).size(), 2u);
}

TEST_F(Session, StopWhileStartingDropsTheSessionAndTheLateStartDisconnects) {
  delay.emplace("KFIX_DAP_DELAY", "0.5");
  h->StartDebug();
  ASSERT_TRUE(h->dbg);
  // No client exists yet, so this just marks the session ended. The start worker later has its
  // client refused by setClient and closes it, which is the disconnect awaited below.
  h->StopDebug();
  EXPECT_FALSE(h->dbg);
  EXPECT_TRUE(h.drainUntil([&] { return received("disconnect"); }));
  EXPECT_TRUE(h.settle());
  EXPECT_FALSE(h->dbg);
  // The worker returns right after the refusal, before its first request, and raises no alert.
  EXPECT_FALSE(received("initialize"));
  EXPECT_TRUE(alerts().empty());
}

TEST_F(Session, InitializedSendsEachFilesEnabledBreakpointsByLineThenTheEnd) {
  const std::string other = root + "/other.go";
  h->bps[main] = {{20, {"", true}}, {7, {"i > 1", true}}, {9, {"", false}}};
  h->bps[other] = {{4, {"", false}}};
  startRunning();
  std::vector<json::Value> sets;
  for (const auto& r : requests())
    if (r["command"] == "setBreakpoints") sets.push_back(r["arguments"]);
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_EQ(sets[0]["source"]["path"], main);
  EXPECT_EQ(sets[0]["lines"], json::Value::parse("[7, 20]"));
  EXPECT_EQ(sets[0]["breakpoints"], json::Value::parse(R"([{"line": 7, "condition": "i > 1"}, {"line": 20}])"));
  EXPECT_EQ(commands().back(), "configurationDone");

  // Disabling the file's last enabled one sends it with nothing left.
  h->setBreakpointEnabled(main, 7, false);
  // Two changes in quick succession: the job queue keeps their requests in order, so the empty
  // list is the last one the adapter gets.
  h->setBreakpointEnabled(main, 20, false);
  ASSERT_TRUE(h.drainUntil([&] {
    auto r = requests();
    return r.back()["command"] == "setBreakpoints" && r.back()["arguments"]["lines"].is_null();
  }));
  auto last = requests().back()["arguments"];
  EXPECT_EQ(last["source"]["path"], main);
  EXPECT_TRUE(last["breakpoints"].is_null() || last["breakpoints"].empty());
}

TEST_F(Session, TheEndOfTheProgramDropsTheSession) {
  startRunning();
  auto c = h->dbg->cl();
  const pid_t adapter = c->AdapterPid();
  // The test's own reference is given up, so that it does not keep the client alive past the
  // session.
  c.reset();
  emit("terminated", "{}");
  ASSERT_TRUE(h.drainUntil([&] { return !h->dbg; }));
  EXPECT_TRUE(h.drainUntil([&] { return received("disconnect"); }));
  EXPECT_TRUE(h.settle());
  // Signal 0 delivers nothing and only probes the process; a non-zero result here means the
  // adapter is gone. It may take a moment to exit, hence the retries.
  EXPECT_TRUE(sys::testing::Eventually([&] { return kill(adapter, 0) != 0; }));
}

}  // namespace
}  // namespace kestrava::app
