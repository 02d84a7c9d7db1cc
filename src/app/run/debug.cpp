// The debug session: starting dlv dap for the active run configuration, following its
// events, fetching stack, threads and variables at every stop, stepping, evaluating and
// stopping. Adapter exchanges run on workers; their results are applied on the UI thread
// only while their session is still the current one.
#include <algorithm>
#include <future>

#include "app/app.h"
#include "app/run/debug_session.h"
#include "app/run/output.h"
#include "base/json.h"
#include "base/log.h"
#include "sys/path.h"
#include "task/run_config.h"
#include "task/trim.h"

namespace kestrava::app {
namespace {

// The member of an object whose name matches ignoring case, or null.
const json::Value* member(const json::Value& o, std::string_view name) {
  if (!o.is_object()) return nullptr;
  const json::Value* found = nullptr;
  // The whole object is walked because a keyed lookup is case-sensitive. If two keys differ only
  // in case, the later one in iteration order wins.
  for (auto it = o.begin(); it != o.end(); ++it)
    if (json::EqualFold(it.key(), name)) found = &it.value();
  return found;
}

// Depth is left at 0 here and set by visibleVars. A reference above 0 is what makes a row
// expandable, so a variable with reference 0 becomes a leaf.
std::vector<debugVar> toVars(const std::vector<dap::Variable>& list) {
  std::vector<debugVar> out;
  out.reserve(list.size());
  for (const auto& v : list)
    out.push_back({v.Name, v.Type.empty() ? "?" : v.Type, v.Value, v.VariablesReference, 0, v.VariablesReference > 0});
  return out;
}

// The enabled breakpoints of one file, by line.
std::vector<dap::BreakpointSpec> enabledSpecs(const std::map<int, breakpoint>& lines) {
  // The map is sorted by line, so the list comes out ascending: 20 on, 7 on and 9 off give 7, 20.
  // A file with all its breakpoints off gives an empty list.
  std::vector<dap::BreakpointSpec> out;
  for (const auto& [line, bp] : lines)
    if (bp.Enabled) out.push_back({line, bp.Cond});
  return out;
}

// Closes a client and then ends its console stream, on the calling worker.
void closeClient(std::shared_ptr<dap::Client> c, const std::shared_ptr<BlockingQueue<std::string>>& console) {
  // A null client is allowed, and the console is still closed then. The client goes first because
  // its console callback pushes into that queue.
  if (c) c->Close();
  c.reset();
  console->Close();
}

// Runs job on a worker after every job the session queued before it.
void inOrder(const std::shared_ptr<debugSession>& s, std::function<void()> job) {
  {
    std::lock_guard l(s->jobMu);
    s->jobs.push_back(std::move(job));
    // A worker is already draining the queue and will reach this job. Starting a second one would
    // let two jobs run at once and lose their order.
    if (s->jobRunning) return;
    s->jobRunning = true;
  }
  App::Go([s] {
    for (;;) {
      std::function<void()> next;
      {
        std::lock_guard l(s->jobMu);
        if (s->jobs.empty()) {
          // The flag is cleared under the same lock that found the queue empty. A job pushed just
          // before is therefore seen here, and one pushed just after starts a new worker, so none
          // is left stranded.
          s->jobRunning = false;
          return;
        }
        next = std::move(s->jobs.front());
        s->jobs.pop_front();
      }
      // Run without the lock, so that the UI thread can queue more jobs while this one waits for
      // the adapter.
      next();
    }
  });
}

}  // namespace

bool debugSession::setClient(std::shared_ptr<dap::Client> c) {
  std::lock_guard l(mu);
  // Checked under the lock that end() takes, so exactly one side gets the client to close: either
  // end() hands it back, or this call refuses it and the start worker closes it.
  if (over) return false;
  client = std::move(c);
  return true;
}

std::shared_ptr<dap::Client> debugSession::cl() {
  std::lock_guard l(mu);
  return client;
}

std::shared_ptr<dap::Client> debugSession::end() {
  std::lock_guard l(mu);
  over = true;
  // The move leaves the member null, so a second end() returns null and the client is not closed
  // twice.
  return std::move(client);
}

bool debugSession::ended() {
  std::lock_guard l(mu);
  return over;
}

bool App::debugging() { return dbg != nullptr; }

void App::StartDebug() {
  // One session at a time: a start while another is current does nothing.
  if (root.empty() || dbg) return;
  saveConfig();
  panel = true;
  panelTab = 2;
  if (panelH < 200) panelH = 240;
  auto s = std::make_shared<debugSession>();
  dbg = s;
  appendOut("$ dlv dap");
  refresh();
  const task::runConfig c = cfgs.Configs.empty() ? task::defaultConfig() : activeCfg();
  debugLaunch job;
  job.root = root;
  std::string program(task::trimSpace(c.Program));
  // With root /w/proj, a program of ./cmd becomes /w/proj/cmd, an empty one becomes the root
  // itself, and one starting with a slash is kept apart from cleaning.
  if (program.empty()) program = ".";
  // dlv resolves a relative program against its own folder, which is the root.
  job.program = sys::CleanPath(program.starts_with('/') ? program : sys::JoinPath(root, program));
  job.args = task::parseArgs(c.Args);
  job.stopOnEntry = c.StopOnEntry;
  job.cwd = cfgWorkDir(c);
  // Environment text that yields no value does not stop the launch; it goes on with an empty map.
  job.env = task::envFromLines(c.Env).value_or(std::map<std::string, std::string>{});
  Go([this, s, job = std::move(job)] { debugStart(s, job); });
  // The program's console lines reach the output panel in batches, as a task's do.
  Go([this, q = s->console] {
    // This worker holds the queue but not the session, and leaves its loop when the queue is
    // closed. Each way of ending a session therefore has to close the console, or the worker stays
    // behind.
    std::vector<std::string> batch;
    auto flush = [&] {
      if (batch.empty()) return;
      post([this, lines = std::move(batch)] {
        for (const auto& l : lines) appendProgramOut(l);
      });
      // A moved-from vector has an unspecified content, so it is reset before more lines are
      // gathered.
      batch = {};
    };
    auto tick = std::chrono::steady_clock::now() + kOutTick;
    for (;;) {
      auto p = q->PopUntil(tick);
      if (p.status == PopStatus::Closed) break;
      if (p.status == PopStatus::Value) {
        batch.push_back(std::move(*p.value));
        // A full batch is posted at once; a smaller one waits for the tick, so a chatty program
        // does not post a closure per line.
        if (batch.size() < kOutBatch) continue;
      } else {
        // After a late wake-up the next tick is not set in the past. With a 10 ms tick due at 100
        // and a wake at 150, it becomes 150 instead of 110, which avoids a run of catch-up ticks.
        tick = std::max(tick + kOutTick, std::chrono::steady_clock::now());
      }
      flush();
    }
    // Lines gathered since the last flush are still here when the queue closes.
    flush();
  });
}

void App::debugStart(std::shared_ptr<debugSession> s, debugLaunch job) {
  // The session owns the client and the client is given this handler, so a strong pointer in it
  // would make the two keep each other alive.
  std::weak_ptr<debugSession> weak = s;
  auto onEvent = [this, weak](const std::string& name, const std::string& body) {
    post([this, weak, name, body] {
      auto cur = weak.lock();
      if (cur && cur == dbg) onDebugEvent(name, body);
    });
  };
  auto onConsole = [q = s->console](dap::Console, const std::string& line) { q->Push(line); };
  auto started = dap::Client::Start(job.root, onEvent, [](const std::string& t) { LogLine(t); }, onConsole);
  if (!started) {
    // There is no client yet, so dropDebug will find nothing to close and would leave the console
    // open.
    s->console->Close();
    post([this, s] { dropDebug(s); });
    alert("调试启动失败", started.error().Text());
    return;
  }
  std::shared_ptr<dap::Client> c = std::move(*started);
  // Stopped while the adapter was starting: nobody else will close this one.
  if (!s->setClient(c)) return closeClient(std::move(c), s->console);
  if (auto r = c->Initialize(); !r) {
    // Stopping the session closes the client under the running request. That failure is expected
    // and must not raise an alert.
    if (!s->ended()) failDebug(s, r.error());
    return;
  }
  if (s->ended()) return;
  post([this, s] {
    if (s == dbg) s->state = kDbgBuilding;
  });
  if (auto r = c->LaunchWith(dap::kLaunchTimeout, job.program, job.args, job.stopOnEntry, job.env, job.cwd); !r) {
    if (!s->ended()) failDebug(s, r.error());
    return;
  }
  if (s->ended()) return;
  post([this, s] {
    if (s != dbg) return;
    s->state = kDbgRunning;
    s->launched = true;
    configureDebug(s);
  });
}

void App::configureDebug(const std::shared_ptr<debugSession>& s) {
  // Reached from both the launch answer and the initialized event. Whichever comes first finds the
  // other flag unset and returns; the second one configures, and the configured mark keeps out a
  // repeat.
  if (!s->launched || !s->initialized || s->configured) return;
  auto c = s->cl();
  if (!c) return;
  s->configured = true;
  std::vector<std::pair<std::string, std::vector<dap::BreakpointSpec>>> files;
  for (const auto& [path, lines] : bps)
    if (auto specs = enabledSpecs(lines); !specs.empty()) files.emplace_back(path, std::move(specs));
  // The breakpoints are copied on the UI thread, which owns them. ConfigurationDone shares their
  // job, so an edit queued later cannot slip in between, and a refused file does not keep the
  // program from starting.
  inOrder(s, [c, files = std::move(files)] {
    for (const auto& [path, specs] : files) (void)c->SetBreakpoints(path, specs);
    (void)c->ConfigurationDone();
  });
}

void App::failDebug(const std::shared_ptr<debugSession>& s, const Error& e) {
  // Runs on the start worker, so it may close the client directly. If the user stopped the session
  // meanwhile, end() gives null and closeClient copes with it.
  closeClient(s->end(), s->console);
  post([this, s] { dropDebug(s); });
  alert("调试失败", e.Text());
}

void App::dropDebug(const std::shared_ptr<debugSession>& s) {
  if (s != dbg) return;
  // Closing talks to the adapter, so it is kept off the UI thread. After failDebug the client is
  // already gone and just the pointer is cleared.
  if (auto c = s->end()) Go([c, q = s->console] { closeClient(c, q); });
  dbg = nullptr;
  refresh();
}

void App::StopDebug() {
  if (!dbg) return;
  auto s = std::move(dbg);
  dbg = nullptr;
  // Besides handing back the client, this makes a later setClient fail, which is how a start
  // worker still connecting learns of the stop.
  auto c = s->end();
  refresh();
  // Without a client the start worker is still connecting; it closes what it gets.
  if (c) Go([c, q = s->console] { closeClient(c, q); });
}

void App::onDebugEvent(const std::string& event, const std::string& body) {
  auto s = dbg;
  if (!s) return;
  if (event == "initialized") {
    s->initialized = true;
    configureDebug(s);
  } else if (event == "stopped") {
    auto v = json::Parse(body);
    if (!v || !v->is_object()) return;
    int64_t thread = 0;
    // A missing or non-integer threadId leaves 0, which debugStep takes as no stopped thread.
    if (const auto* t = member(*v, "threadId"); t && t->is_number_integer()) thread = t->get<int64_t>();
    s->thread = int(thread);
    s->state = kDbgPaused;
    // Variables references hold only while the program is suspended, so those of the last stop
    // must not be opened again. The roots stay on show until the new ones arrive.
    s->children.clear();
    s->expanded.clear();
    if (auto c = s->cl()) refreshDebugLocation(s, c, s->thread);
  } else if (event == "continued") {
    s->state = kDbgRunning;
  } else if (event == "output") {
    auto v = json::Parse(body);
    if (!v || !v->is_object()) return;
    std::string text;
    if (const auto* o = member(*v, "output"); o && o->is_string()) text = o->get<std::string>();
    while (text.ends_with('\n')) text.pop_back();
    size_t at = 0;
    // After the final breaks are cut, "one\n\ntwo\n" is 8 characters long: the passes start at 0,
    // 4 and 5, the empty piece at 4 is skipped, and 9 ends the loop.
    while (at <= text.size()) {
      size_t nl = text.find('\n', at);
      if (nl == std::string::npos) nl = text.size();
      if (nl > at) appendProgramOut(std::string_view(text).substr(at, nl - at));
      at = nl + 1;
    }
  } else if (event == "exited" || event == "terminated") {
    s->state = kDbgEnded;
    s->loc.reset();
    // If both events arrive, the second gets null from end(), and its dropDebug returns because
    // the session is no longer current.
    if (auto c = s->end()) Go([c, q = s->console] { closeClient(c, q); });
    post([this, s] { dropDebug(s); });
  }
}

void App::refreshDebugLocation(const std::shared_ptr<debugSession>& s, std::shared_ptr<dap::Client> c, int thread) {
  Go([this, s, c, thread] {
    // The thread list does not depend on the stack: asked for meanwhile, it saves a round trip.
    auto threadList = std::async(std::launch::async, [c] { return c->Threads(); });
    auto frames = c->StackTrace(thread, 20);
    std::vector<dap::Thread> threads = threadList.get().value_or(std::vector<dap::Thread>{});
    // Without a stack nothing is posted, and the page keeps what it showed.
    if (!frames || frames->empty()) return;
    const dap::Frame top = frames->front();
    std::vector<debugVar> roots;
    if (auto scopes = c->Scopes(top.ID)) {
      for (const auto& sc : *scopes) {
        // Expensive scopes are skipped to keep a stop quick, and a reference of 0 has no variables
        // to ask for.
        if (sc.Expensive || sc.VariablesReference == 0) continue;
        if (auto vars = c->Variables(sc.VariablesReference)) {
          auto more = toVars(*vars);
          roots.insert(roots.end(), more.begin(), more.end());
        }
      }
    }
    post([this, s, frames = std::move(*frames), threads = std::move(threads), roots = std::move(roots), top] {
      if (s != dbg) return;
      s->frames = frames;
      s->roots = roots;
      s->threads = threads;
      // Set before the source check, so expressions can be evaluated in a frame that has no source
      // file.
      s->frameID = top.ID;
      if (top.Source.Path.empty()) return;
      s->loc = task::SourceLoc{top.Source.Path, top.Line, top.Column};
      auto d = loadDoc(top.Source.Path);
      if (!d) return;
      if (top.Line >= 1 && top.Line <= (*d)->buf->LineCount()) {
        (*d)->st.GoTo({top.Line - 1, 0});
        (*d)->st.ScrollTo(top.Line - 1);
      }
    });
  });
}

void App::debugStep(std::string_view command) {
  auto s = dbg;
  if (!s || s->thread == 0) return;
  auto c = s->cl();
  if (!c) return;
  // Shown at once, before the adapter answers; a refused step puts the state back to paused below.
  s->state = kDbgRunning;
  refresh();
  Go([this, s, c, cmd = std::string(command), thread = s->thread] {
    Result<void> r = cmd == "next"     ? c->Next(thread)
                     : cmd == "stepIn"  ? c->StepIn(thread)
                     : cmd == "stepOut" ? c->StepOut(thread)
                                        : c->Continue(thread);
    if (r) return;
    post([this, s] {
      if (s == dbg) s->state = kDbgPaused;
    });
  });
}

void App::DebugContinue() { debugStep("continue"); }
void App::DebugNext() { debugStep("next"); }
void App::DebugStepIn() { debugStep("stepIn"); }
void App::DebugStepOut() { debugStep("stepOut"); }

void App::evaluate(const std::shared_ptr<debugSession>& s) {
  if (!s) return;
  auto c = s->cl();
  const std::string expr(task::trimSpace(s->eval));
  if (!c || s->frameID == 0 || expr.empty()) return;
  Go([this, s, c, expr, frame = s->frameID] {
    auto r = c->Evaluate(expr, frame);
    post([this, s, out = r ? *r : "错误：" + r.error().Text()] {
      if (s == dbg) s->evalOut = out;
    });
  });
}

void App::debugSwitchThread(const std::shared_ptr<debugSession>& s, int id) {
  auto c = s ? s->cl() : nullptr;
  if (!c) return;
  s->thread = id;
  s->children.clear();
  s->expanded.clear();
  refreshDebugLocation(s, c, id);
  refresh();
}

void App::toggleVar(const std::shared_ptr<debugSession>& s, const debugVar& v) {
  if (!s || !v.HasChildren) return;
  if (auto it = s->expanded.find(v.Ref); it != s->expanded.end() && it->second) {
    // The fetched children stay in their map, but the next opening asks for them again, because
    // only the expanded mark is looked at.
    s->expanded.erase(it);
    refresh();
    return;
  }
  auto c = s->cl();
  if (!c) return;
  Go([this, s, c, ref = v.Ref] {
    auto vars = c->Variables(ref);
    if (!vars) return;
    post([this, s, ref, kids = toVars(*vars)] {
      if (s != dbg) return;
      s->children[ref] = kids;
      s->expanded[ref] = true;
    });
  });
}

std::vector<debugVar> App::visibleVars(const debugSession& s) {
  std::vector<debugVar> out;
  std::vector<int> path;  // the references being walked: a child naming one again is not opened
  auto walk = [&](auto& self, const std::vector<debugVar>& list, int depth) -> void {
    for (const auto& v : list) {
      out.push_back(v);
      out.back().Depth = depth;
      // If a row with reference 5 has a descendant with reference 5, that one is listed but not
      // opened; otherwise the walk would not end.
      if (!v.HasChildren || std::find(path.begin(), path.end(), v.Ref) != path.end()) continue;
      auto on = s.expanded.find(v.Ref);
      auto kids = s.children.find(v.Ref);
      if (on == s.expanded.end() || !on->second || kids == s.children.end()) continue;
      path.push_back(v.Ref);
      self(self, kids->second, depth + 1);
      // Only ancestors stay on the path, so two siblings sharing a reference can both be shown
      // open.
      path.pop_back();
    }
  };
  walk(walk, s.roots, 0);
  return out;
}

void App::pushBreakpoints(const std::string& path) {
  auto c = dbg ? dbg->cl() : nullptr;
  if (!c) return;
  std::vector<dap::BreakpointSpec> specs;
  // A setBreakpoints request replaces the file's whole list, so a file without entries still sends
  // an empty one to clear the adapter's.
  if (auto it = bps.find(path); it != bps.end()) specs = enabledSpecs(it->second);
  inOrder(dbg, [c, path, specs = std::move(specs)] { (void)c->SetBreakpoints(path, specs); });
}

}  // namespace kestrava::app
