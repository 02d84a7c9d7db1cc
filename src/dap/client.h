#pragma once
// The client of the Go debugger's debug adapter (`dlv dap`): starts the adapter, learns its
// loopback address from its output, connects, and exchanges Content-Length framed JSON
// messages: numbered requests matched to their responses, and events handed to a callback
// in the order they arrived.
//
// Thread contract: requests may come from any threads at once. The event callback runs on
// the client's one event thread, the log and console callbacks on its console readers; none
// of them may touch the caller's state other than by posting work. Close and destruction
// may come from any thread, the event thread included.
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace kestrava::dap {

using Millis = std::chrono::milliseconds;

struct BreakpointSpec {
  int Line = 0;
  std::string Condition;  // left out of the request when empty
};

struct Breakpoint {
  int Line = 0;
  bool Verified = false;
  std::string Message;
};

struct Thread {
  int ID = 0;
  std::string Name;
};

struct Source {
  std::string Path;
  std::string Name;
};

struct Frame {
  int ID = 0;
  std::string Name;
  int Line = 0;
  int Column = 0;
  dap::Source Source;
};

struct Scope {
  std::string Name;
  int VariablesReference = 0;
  bool Expensive = false;
};

struct Variable {
  std::string Name;
  std::string Value;
  std::string Type;
  int VariablesReference = 0;
};

// Which of the adapter's streams a console line came from.
enum class Console { Stdout, Stderr };

using EventFn = std::function<void(const std::string& event, const std::string& body)>;
using LogFn = std::function<void(const std::string& text)>;
// The adapter's console lines, which carry the debugged program's own output.
using ConsoleFn = std::function<void(Console stream, const std::string& line)>;

// The time limits; tests shorten them.
struct Options {
  Millis ready{20000};  // for the address line
  int dialAttempts = 20;
  Millis dialTimeout{2000};
  Millis dialPause{150};  // after each failed attempt
  Millis initialize{30000};
  Millis request{15000};
  Millis configurationDone{10000};
  Millis disconnect{3000};
  // How long closing waits for the console lines the adapter and the program had written.
  Millis consoleDrain{2000};
};

// The launch time limit the debug session gives.
inline constexpr Millis kLaunchTimeout{180000};

class Client {
 public:
  // Starts `dlv dap` in folder `dir` and connects to it. Any callback may be empty.
  static Result<std::unique_ptr<Client>> Start(const std::string& dir, EventFn onEvent, LogFn logf,
                                               ConsoleFn onConsole = {}, Options opts = {});
  // Closes the client when that has not happened yet, and waits for its threads.
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Sends one request (`arguments` a JSON text, empty for none) and waits for its response
  // at most `timeout`; the response's raw body, or its failure as an error.
  Result<std::string> Do(std::string_view command, std::string_view arguments, Millis timeout);

  Result<void> Initialize();
  Result<void> LaunchWith(Millis timeout, const std::string& program, const std::vector<std::string>& args,
                          bool stopOnEntry, const std::map<std::string, std::string>& env, const std::string& cwd);
  Result<std::vector<Breakpoint>> SetBreakpoints(const std::string& path, const std::vector<BreakpointSpec>& specs);
  Result<void> ConfigurationDone();
  Result<std::vector<Thread>> Threads();
  Result<std::vector<Frame>> StackTrace(int threadId, int levels);
  Result<std::vector<Scope>> Scopes(int frameId);
  Result<std::vector<Variable>> Variables(int variablesReference);
  // The value, followed by two blanks and the type in parentheses when there is one.
  Result<std::string> Evaluate(const std::string& expression, int frameId);
  Result<void> Continue(int threadId);
  Result<void> Next(int threadId);
  Result<void> StepIn(int threadId);
  Result<void> StepOut(int threadId);
  // Asks the adapter to end the debugged program (at most the disconnect time), closes the
  // connection and kills the adapter, then waits (at most the console drain time) until the
  // console lines already written have reached the console callback: the program's last
  // lines come through even when the terminated event overtook them. Returns without waiting
  // for the adapter to end; it is collected on a thread of the client.
  void Close();

  // The adapter's process id (for tests that check it is gone).
  pid_t AdapterPid() const;

 private:
  struct Impl;
  explicit Client(std::unique_ptr<Impl> impl);
  const Options& opts() const;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kestrava::dap
