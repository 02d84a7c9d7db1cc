#pragma once
// The test result tree of the tests page: its rows and the run that fills them. UI thread
// only; the run's reader hands events over by posting them.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kit/color.h"
#include "kit/frame.h"
#include "kit/theme.h"
#include "task/task.h"
#include "task/test_events.h"

namespace kestrava::app {

enum testStatus : int {
  testSeen = 0,     // no result yet
  testRunning = 1,
  testPassed = 2,
  testFailed = 3,
  testSkipped = 4,
};
inline constexpr int kTestStatuses = 5;

// The row's mark ("✓") and its colour.
std::string_view testMark(testStatus s);
kit::Color testColour(const kit::Theme& th, testStatus s);

// One row: a package (Name empty) or a test with its subtest path.
struct testNode {
  std::string Pkg;   // the import path as the events name it
  std::string Name;  // "TestA/sub_b"; empty for the package's own row
  int Depth = 0;     // 0 for a package row, else the "/" in Name plus 1
  testStatus Status = testSeen;
  double Elapsed = 0;  // seconds, from the event that gave the result
  std::vector<std::string> Output;  // without trailing line feeds
  std::string File;  // of the first failure location: absolute, or relative to the root
  int Line = 0;      // from 1
};

struct testState {
  bool running = false;
  std::shared_ptr<task::Task> task;  // the current run's; events of any other are dropped
  std::vector<testNode> nodes;       // in the order first seen
  std::unordered_map<std::string, size_t> seen;  // package + "\0" + name → row
  int64_t sel = 0;
  std::string pattern;  // the run's arguments joined with blanks
  int tests[kTestStatuses] = {};  // test rows (with a name) by status
  // The page's view: the scroll state, and the height of the selected row's details as the
  // last layout found it (rows are built only while in view).
  kit::ScrollState scroll;
  float detailH = 0;
  std::string key_;  // scratch for lookups in seen
};

// The reader keeps at most this many lines that are not events (compiler output).
inline constexpr size_t kTestPlainMax = 2000;

// The reader's step for one line of a run: an event is appended to events, any other line
// to plain, which keeps the newest kTestPlainMax. Any thread.
void testEvent(std::string_view line, std::vector<task::TestEvent>& events, std::deque<std::string>& plain);

}  // namespace kestrava::app
