#pragma once
// The Build, Run and Test commands of the runner table, the page bar's cache of them, and
// the run-configuration dialog's state. UI thread only.
#include <compare>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "task/run_config.h"

namespace kestrava::app {

class App;

enum runAction : int { actBuild = 0, actRun = 1, actTest = 2 };
// The action's title key: panel.build, panel.run or panel.test.
std::string_view titleKey(runAction a);

// One command ready to start.
struct taskCmd {
  std::string label;  // echoed after "$ " and shown as the page-bar button's tooltip
  std::string dir;    // empty: the workspace root
  std::optional<std::map<std::string, std::string>> env;
  std::string name;  // a bare name looked up on PATH, or a full path
  std::vector<std::string> args;
  std::string missing;  // the install hint's text key; empty: run.addPath
  bool operator==(const taskCmd&) const = default;
};

// A builder answers the command for the situation, or none when the action does not apply;
// exec is set when the command is about to run (the Go run writes the document first).
using runBuilder = std::optional<taskCmd> (App::*)(bool exec);

// One row of the runner table: a language id and its build, run and test builders.
struct runnerRow {
  std::string_view id;
  runBuilder builders[3];
};

// The page bar's cache key and entry.
struct runCacheKey {
  runAction act = actBuild;
  std::string root, path;
  auto operator<=>(const runCacheKey&) const = default;
};
struct runCached {
  taskCmd cmd;
  bool ok = false;
};
// The cache is replaced by an empty one before storing when it holds more than this.
inline constexpr size_t kRunCacheMax = 96;

struct runConfigDialogState {
  bool open = false;  // the dialog is shown
  bool dlg = false;   // the modal layer's own flag
  task::runConfig draft;
};

}  // namespace kestrava::app
