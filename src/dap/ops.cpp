// The typed requests of a debug run and the records read from their responses.
#include "dap/client.h"
#include "dap/members.h"

namespace kestrava::dap {
namespace {

using json::Value;

// Field readers for lenient records: a missing member or one of another type leaves the
// field as it is, and the other fields are still read.
void readInt(const Value& obj, std::string_view name, int& out) {
  const Value* v = member(obj, name);
  int64_t n = out;
  // Read as 64 bits first, so that a number outside int, such as 2147483648, leaves out unchanged
  // instead of being cut down to a wrong value.
  if (v && json::ReadInt64(*v, name, n) && n >= INT32_MIN && n <= INT32_MAX) out = int(n);
}
void readStr(const Value& obj, std::string_view name, std::string& out) {
  if (const Value* v = member(obj, name)) (void)json::ReadString(*v, name, out);
}
void readBool(const Value& obj, std::string_view name, bool& out) {
  if (const Value* v = member(obj, name)) (void)json::ReadBool(*v, name, out);
}

// The readRecord overloads are chosen by the type of the second argument, which also supplies the
// defaults for missing members. A new record type needs its own overload before readList can be
// used with it.
Breakpoint readRecord(const Value& o, Breakpoint r) {
  readInt(o, "line", r.Line);
  readBool(o, "verified", r.Verified);
  readStr(o, "message", r.Message);
  return r;
}
Thread readRecord(const Value& o, Thread r) {
  readInt(o, "id", r.ID);
  readStr(o, "name", r.Name);
  return r;
}
Frame readRecord(const Value& o, Frame r) {
  readInt(o, "id", r.ID);
  readStr(o, "name", r.Name);
  readInt(o, "line", r.Line);
  readInt(o, "column", r.Column);
  // A source that is null or no object needs no check here: member then finds nothing and both
  // strings stay as they are.
  if (const Value* s = member(o, "source")) {
    readStr(*s, "path", r.Source.Path);
    readStr(*s, "name", r.Source.Name);
  }
  return r;
}
Scope readRecord(const Value& o, Scope r) {
  readStr(o, "name", r.Name);
  readInt(o, "variablesReference", r.VariablesReference);
  readBool(o, "expensive", r.Expensive);
  return r;
}
Variable readRecord(const Value& o, Variable r) {
  readStr(o, "name", r.Name);
  readStr(o, "value", r.Value);
  readStr(o, "type", r.Type);
  readInt(o, "variablesReference", r.VariablesReference);
  return r;
}

// The records of the body's list member; a body that does not decode gives none.
template <class T>
std::vector<T> readList(const std::string& body, std::string_view name) {
  std::vector<T> out;
  auto v = json::Parse(body);
  if (!v) return out;
  const Value* list = member(*v, name);
  if (!list || !list->is_array()) return out;
  for (const Value& e : *list) {
    // Elements that are no objects are dropped without leaving a gap: a list of object, number,
    // object gives two records, so positions may differ from those in the response.
    if (e.is_object()) out.push_back(readRecord(e, T{}));
  }
  return out;
}

// Keeps a failed request apart from an odd answer: the first is returned as an error, while a
// successful response with an unusable body gives an empty list.
template <class T>
Result<std::vector<T>> listOf(Result<std::string> body, std::string_view name) {
  if (!body) return Fail(body.error());
  return readList<T>(*body, name);
}

Result<void> errorOnly(Result<std::string> body) {
  if (!body) return Fail(body.error());
  return Ok();
}

// For thread 1 this gives {"threadId":1}.
std::string threadArgs(int threadId) {
  Value a = Value::object();
  a["threadId"] = threadId;
  return a.dump();
}

}  // namespace

Result<void> Client::Initialize() {
  Value a = Value::object();
  a["clientID"] = "kestrava";
  a["clientName"] = "Kestrava";
  a["adapterID"] = "go";
  // Lines and columns count from 1 in both directions, so numbers pass between callers and the
  // adapter without conversion.
  a["linesStartAt1"] = true;
  a["columnsStartAt1"] = true;
  a["pathFormat"] = "path";
  // Under the protocol an adapter sends "type" only to a client that announces this; Variables and
  // Evaluate both read it.
  a["supportsVariableType"] = true;
  a["supportsVariablePaging"] = false;
  a["supportsRunInTerminalRequest"] = false;
  return errorOnly(Do("initialize", a.dump(), opts().initialize));
}

// The adapter builds the program before it answers, so the caller chooses the time limit instead
// of getting the one for ordinary requests. Launch comes after Initialize and before breakpoints
// are set.
Result<void> Client::LaunchWith(Millis timeout, const std::string& program, const std::vector<std::string>& args,
                                bool stopOnEntry, const std::map<std::string, std::string>& env,
                                const std::string& cwd) {
  Value a = Value::object();
  a["mode"] = "debug";
  a["program"] = program;
  a["args"] = args.empty() ? Value(nullptr) : Value(args);
  a["stopOnEntry"] = stopOnEntry;
  if (!env.empty()) {
    Value e = Value::object();
    for (const auto& [k, v] : env) e[k] = v;  // a sorted map: sorted keys
    a["env"] = e;
  }
  if (!cwd.empty()) a["cwd"] = cwd;
  auto r = errorOnly(Do("launch", a.dump(), timeout));
  // Noted only after a successful launch; a failed one returns its error without this step.
  if (r) noteBuiltProgram();
  return r;
}

// The protocol replaces all breakpoints of the file with each call, so specs must hold the full
// set, and an empty one clears them.
Result<std::vector<Breakpoint>> Client::SetBreakpoints(const std::string& path, const std::vector<BreakpointSpec>& specs) {
  Value a = Value::object();
  a["source"] = Value::object();
  a["source"]["path"] = path;
  // Each line is sent twice, as an object that can carry a condition and as a bare number: {13,
  // ""} gives breakpoints [{"line":13}] and lines [13].
  Value bps = Value::array(), lines = Value::array();
  for (const BreakpointSpec& s : specs) {
    Value b = Value::object();
    b["line"] = s.Line;
    if (!s.Condition.empty()) b["condition"] = s.Condition;
    bps.push_back(b);
    lines.push_back(s.Line);
  }
  // Empty lists are written as null.
  a["breakpoints"] = specs.empty() ? Value(nullptr) : bps;
  a["lines"] = specs.empty() ? Value(nullptr) : lines;
  return listOf<Breakpoint>(Do("setBreakpoints", a.dump(), opts().request), "breakpoints");
}

// Ends the setup phase and lets the program run, so breakpoints meant to catch its start must be
// set before this.
Result<void> Client::ConfigurationDone() { return errorOnly(Do("configurationDone", "", opts().configurationDone)); }

Result<std::vector<Thread>> Client::Threads() { return listOf<Thread>(Do("threads", "", opts().request), "threads"); }

Result<std::vector<Frame>> Client::StackTrace(int threadId, int levels) {
  Value a = Value::object();
  a["threadId"] = threadId;
  a["startFrame"] = 0;
  a["levels"] = levels;
  return listOf<Frame>(Do("stackTrace", a.dump(), opts().request), "stackFrames");
}

// Frame ids and variable references hold only while the program is stopped; after Continue or a
// step they must be fetched again.
Result<std::vector<Scope>> Client::Scopes(int frameId) {
  Value a = Value::object();
  a["frameId"] = frameId;
  return listOf<Scope>(Do("scopes", a.dump(), opts().request), "scopes");
}

Result<std::vector<Variable>> Client::Variables(int variablesReference) {
  Value a = Value::object();
  a["variablesReference"] = variablesReference;
  return listOf<Variable>(Do("variables", a.dump(), opts().request), "variables");
}

Result<std::string> Client::Evaluate(const std::string& expression, int frameId) {
  Value a = Value::object();
  a["expression"] = expression;
  a["frameId"] = frameId;
  a["context"] = "watch";
  auto body = Do("evaluate", a.dump(), opts().request);
  if (!body) return Fail(body.error());
  auto v = json::Parse(*body);
  // Unlike the list requests, a body that does not parse is an error here, since an empty string
  // could pass for a real value.
  if (!v) return Fail(v.error());
  std::string result, type;
  readStr(*v, "result", result);
  readStr(*v, "type", type);
  // Value 1 of type int becomes "1  (int)", with two blanks; without a type the value stands
  // alone.
  if (type.empty()) return result;
  return result + "  (" + type + ")";
}

// Success of this and the step requests means only that the adapter accepted them; the next stop
// or the end is reported as an event.
Result<void> Client::Continue(int threadId) { return errorOnly(Do("continue", threadArgs(threadId), opts().request)); }
Result<void> Client::Next(int threadId) { return errorOnly(Do("next", threadArgs(threadId), opts().request)); }
Result<void> Client::StepIn(int threadId) { return errorOnly(Do("stepIn", threadArgs(threadId), opts().request)); }
Result<void> Client::StepOut(int threadId) { return errorOnly(Do("stepOut", threadArgs(threadId), opts().request)); }

}  // namespace kestrava::dap
