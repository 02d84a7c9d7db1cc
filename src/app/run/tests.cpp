// Test runs: go test -json started in its own task, its events read on a background task and
// applied to the result tree on the UI thread, the failure locations of failed tests, and the
// plain test command of the output panel.
#include <algorithm>
#include <filesystem>

#include "app/app.h"
#include "app/run/output.h"
#include "base/format.h"
#include "i18n/catalog.h"
#include "sys/files.h"
#include "sys/path.h"
#include "task/trim.h"

namespace kestrava::app {

using namespace std::chrono_literals;

std::string_view testMark(testStatus s) {
  switch (s) {
    case testRunning: return "⟳";
    case testPassed: return "✓";
    case testFailed: return "✗";
    case testSkipped: return "○";
    // testSeen ends here: a row without a result gets the neutral dot.
    default: return "·";
  }
}

kit::Color testColour(const kit::Theme& th, testStatus s) {
  switch (s) {
    case testRunning: return th.accent;
    case testPassed: return th.success;
    case testFailed: return th.danger;
    case testSkipped: return th.warning;
    default: return th.textMuted;
  }
}

void testEvent(std::string_view line, std::vector<task::TestEvent>& events, std::deque<std::string>& plain) {
  if (auto e = task::decodeTestEvent(line)) {
    events.push_back(std::move(*e));
    return;
  }
  plain.emplace_back(line);
  // Each call adds at most one line, so dropping one from the front keeps the bound.
  if (plain.size() > kTestPlainMax) plain.pop_front();
}

task::TestFlags App::testFlags() const { return {testRace, testBench}; }

void App::RunTestTree(const std::string& pattern) {
  if (root.empty()) {
    alert("运行测试", "先打开一个工作区。");
    return;
  }
  startTest({"test", "-json", pattern.empty() ? "./..." : pattern});
}

// The filter anchors each part of the name: TestA/sub_b becomes ^TestA$/^sub_b$, so tests that
// merely begin with the same letters stay out.
void App::runOneTest(const std::string& pkg, const std::string& name) {
  if (root.empty()) {
    alert("运行测试", "先打开一个工作区。");
    return;
  }
  startTest({"test", "-json", "-run", task::runFilterFor(name), pkg});
}

// Without -json, and through startTask: the output goes to the output panel, and the result tree
// and its run are not touched.
void App::RunTests() {
  startTask(task::testCommandLabel("go test ./...", testFlags()), "go",
            task::withTestFlags({"test", "./..."}, testFlags()));
}

void App::startTest(std::vector<std::string> args) {
  args = task::withTestFlags(args, testFlags());
  if (test.running && test.task) test.task->Stop();
  auto t = task::StartWith(root, {}, "go", args);
  // The old state is replaced only after a successful start. On failure its rows stay, and the
  // stopped run's reader can still close it through finishTest, as test.task is unchanged.
  if (!t) {
    alert("运行测试", t.error().Text());
    return;
  }
  std::string pattern;
  for (const auto& a : args) pattern += (pattern.empty() ? "" : " ") + a;
  // Clears rows, counts, selection and scroll position together. Once test.task holds the new run,
  // batches of the old one still waiting in the queue no longer match and are dropped.
  test = testState{};
  test.running = true;
  test.task = *t;
  test.pattern = std::move(pattern);
  panel = true;
  panelTab = 5;
  if (panelH < 260) panelH = 300;
  refresh();
  Go([this, t = *t] { readTests(t); });
}

// Runs on a background task and touches the tree only through posted closures. Its own pointer
// keeps the task alive when a newer run replaces test.task.
void App::readTests(std::shared_ptr<task::Task> t) {
  std::vector<task::TestEvent> events;
  std::deque<std::string> plain;
  auto flush = [&] {
    if (events.empty()) return;
    post([this, t, batch = std::move(events)] {
      // Checked when the batch is applied, not when it is posted, since a new run may start in
      // between.
      if (test.task != t) return;  // a run replaced meanwhile
      for (const auto& e : batch) applyTestEvent(e);
    });
    events = {};
  };
  // Events go out when a batch is full or the tick passes, so a burst does not flood the UI thread
  // and a slow run still shows progress.
  auto tick = std::chrono::steady_clock::now() + kOutTick;
  for (;;) {
    auto p = t->Lines.PopUntil(tick);
    if (p.status == PopStatus::Value) {
      testEvent(*p.value, events, plain);
      if (events.size() >= kOutBatch) flush();
    } else if (p.status == PopStatus::TimedOut) {
      flush();
      // After a delay the next tick is now at the earliest; adding the step alone could leave it
      // in the past and cause a row of immediate timeouts.
      tick = std::max(tick + kOutTick, std::chrono::steady_clock::now());
    } else {
      // The last events must be posted before finishTest, which clears test.task: a batch applied
      // after it would be dropped. Wait comes first too, because finishTest reads the exit code.
      flush();
      t->Wait();
      post([this, t, plain = std::move(plain)] { finishTest(t, plain); });
      return;
    }
  }
}

void App::finishTest(const std::shared_ptr<task::Task>& t, const std::deque<std::string>& plain) {
  if (test.task != t) return;  // a newer run is going
  test.running = false;
  test.task = nullptr;
  const int code = t->ExitCode();
  const bool failedRow =
      std::any_of(test.nodes.begin(), test.nodes.end(), [](const testNode& n) { return n.Status == testFailed; });
  // A package that does not build gives no events: its compiler lines go to the run page.
  if (code != 0 && !failedRow) {
    // Reached only on a failing exit without a failed row, when the tree itself would not show
    // what went wrong.
    for (const auto& l : plain) appendProgramOut(l);
    out.push_back({"✕ " + Sprintf(i18n::T("panel.taskExit"), code), task::OutError, {}, {}});
    panel = true;
    panelTab = 0;
  }
  refresh();
}

void App::applyTestEvent(const task::TestEvent& e) {
  if (e.Package.empty()) return;
  // Finds or adds the row of a name in the event's package. The zero byte keeps package "ab" with
  // test "c" apart from "a" with "bc". The map holds indexes, which stay valid when nodes grows.
  auto row = [&](const std::string& name) -> size_t {
    test.key_.assign(e.Package).push_back('\0');
    test.key_ += name;
    if (auto it = test.seen.find(test.key_); it != test.seen.end()) return it->second;
    testNode n;
    n.Pkg = e.Package;
    n.Name = name;
    n.Depth = name.empty() ? 0 : int(std::count(name.begin(), name.end(), '/')) + 1;
    test.nodes.push_back(std::move(n));
    test.seen.emplace(test.key_, test.nodes.size() - 1);
    // The new row is counted as seen, so that setStatus can take it out of that count on its first
    // change.
    if (!name.empty()) test.tests[testSeen]++;
    return test.nodes.size() - 1;
  };
  // This must also come before n is taken: adding a row may move the nodes and leave the reference
  // dangling.
  if (!e.Test.empty()) row({});  // the package's row comes first
  testNode& n = test.nodes[row(e.Test)];
  auto setStatus = [&](testStatus s) {
    // Moves the test from its old count to the new one, so the counts add up to the number of test
    // rows. Package rows are not counted.
    if (!n.Name.empty()) test.tests[n.Status]--, test.tests[s]++;
    n.Status = s;
  };
  if (e.Action == "run") {
    setStatus(testRunning);
  } else if (e.Action == "pass" || e.Action == "skip" || e.Action == "fail") {
    setStatus(e.Action == "pass" ? testPassed : e.Action == "skip" ? testSkipped : testFailed);
    n.Elapsed = e.Elapsed;
    if (n.Status != testFailed) return;
    // Searches the output gathered so far, so the lines naming the location must have been applied
    // before the fail event.
    if (auto loc = task::failureLoc(n.Output)) {
      n.File = resolveTestFile(n.Pkg, loc->File);
      n.Line = loc->Line;
    }
  } else if (e.Action == "output" && !e.Output.empty()) {
    std::string_view text = e.Output;
    while (text.ends_with('\n')) text.remove_suffix(1);
    n.Output.emplace_back(text);
  }
}

// Tries the package's folder under the root, then the first indexed file with the same base name.
// The result may be relative to the root, which testDetail joins before opening; if nothing is
// found, it is the path in the package's folder.
std::string App::resolveTestFile(const std::string& pkg, const std::string& file) {
  if (file.starts_with('/')) return file;
  std::string_view rel = pkg;
  const std::string mod = modulePrefix();
  if (!mod.empty()) {
    if (rel == mod)
      rel = {};
    else if (rel.starts_with(mod) && rel.size() > mod.size() && rel[mod.size()] == '/')
      rel.remove_prefix(mod.size() + 1);
  }
  std::string candidate = sys::JoinPath(sys::JoinPath(root, rel), file);
  std::error_code ec;
  if (std::filesystem::exists(candidate, ec)) return candidate;
  files::indexView v = index.indexSnapshot();
  if (!v.ready) return candidate;
  const std::string base = sys::BaseName(file);
  for (const auto& p : *v.files)
    if (sys::BaseName(p) == base) return p;
  return candidate;
}

std::string App::modulePrefix() {
  // The name is kept for one root and go.mod is not read again while that root stays. A failed
  // search is not kept, so a go.mod added later is found.
  if (!modRoot.empty() && modRoot == root) return modName;
  auto text = sys::ReadFile(sys::JoinPath(root, "go.mod"));
  if (!text) return {};
  for (std::string_view rest = *text; !rest.empty();) {
    const size_t nl = rest.find('\n');
    std::string_view line = task::trimSpace(rest.substr(0, nl));
    rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
    if (!line.starts_with("module ")) continue;
    modName = task::trimSpace(line.substr(7));
    modRoot = root;
    return modName;
  }
  return {};
}

std::string App::testTabLabel() {
  // Counts failed tests only: a package with one failed test gives 1, although its own row has
  // failed as well.
  if (const int failed = test.tests[testFailed]; failed > 0) return Sprintf(i18n::T("panel.testFail"), failed);
  return std::string(i18n::T("panel.test"));
}

}  // namespace kestrava::app
