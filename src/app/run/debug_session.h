#pragma once
// The record of a debug run, which the debug page shows, and its variables tree.
//
// Thread contract: every field of debugSession is the UI thread's, except `client` and the
// ended mark, which workers read and write under `mu` only.
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/blocking_queue.h"
#include "dap/client.h"
#include "task/output_line.h"

namespace kestrava::app {

// One row of the variables tree.
struct debugVar {
  std::string Name;
  std::string Type;  // "?" when the adapter gives none
  std::string Value;
  int Ref = 0;    // the adapter's variables reference; above 0: it has children
  int Depth = 0;  // nesting level, set when the tree is flattened
  bool HasChildren = false;
};

// The state texts of a session.
inline constexpr std::string_view kDbgStarting = "启动中…";
inline constexpr std::string_view kDbgBuilding = "构建中…";
inline constexpr std::string_view kDbgRunning = "运行中";
inline constexpr std::string_view kDbgPaused = "已暂停";
inline constexpr std::string_view kDbgEnded = "已结束";

// One debug run, from StartDebug until it is dropped. A session object is never reused, so
// a posted result finds out whether it is still current by comparing pointers.
struct debugSession {
  // The adapter client, set by the start worker once connected. After end() no client is
  // kept any more: the one handed back is the caller's to close.
  bool setClient(std::shared_ptr<dap::Client> c);  // false (nothing kept) once ended
  std::shared_ptr<dap::Client> cl();
  std::shared_ptr<dap::Client> end();  // marks the session ended, handing its client back
  bool ended();

  std::string state{kDbgStarting};
  // The adapter is configured (breakpoints, then configurationDone) once it has both answered
  // the launch and sent "initialized": dlv sends the event before the answer, and
  // configuration sent in between was seen to leave the program waiting at its start.
  bool launched = false, initialized = false, configured = false;
  int thread = 0;   // of the last stop or the user's choice; 0 = none yet
  int frameID = 0;  // the top frame's; 0 = none
  std::vector<dap::Frame> frames;  // at most 20, top first
  std::vector<debugVar> roots;
  std::map<int, std::vector<debugVar>> children;  // by variables reference
  std::map<int, bool> expanded;
  std::optional<task::SourceLoc> loc;  // the current stop position
  std::vector<dap::Thread> threads;
  std::string eval, evalOut;

  // Breakpoint requests waiting for their turn: they go out one after another in the order
  // they were made, so the adapter always ends with a file's latest list.
  std::mutex jobMu;
  std::deque<std::function<void()>> jobs;
  bool jobRunning = false;

  // The program's console lines on their way to the output panel; closed once the client
  // is closed.
  std::shared_ptr<BlockingQueue<std::string>> console = std::make_shared<BlockingQueue<std::string>>(4096);

 private:
  std::mutex mu;  // guards client and over
  std::shared_ptr<dap::Client> client;
  bool over = false;
};

// What the start worker launches, taken from the active run configuration.
struct debugLaunch {
  std::string root;     // where dlv runs
  std::string program;  // the package folder, absolute
  std::vector<std::string> args;
  bool stopOnEntry = false;
  std::map<std::string, std::string> env;
  std::string cwd;  // the program's working folder
};

// The last element of a path, trailing "/" and "\" removed first.
std::string baseName(std::string_view path);

// Whether two paths name the same file, by their path identity (case counts on Linux).
bool samePath(std::string_view a, std::string_view b);

}  // namespace kestrava::app
