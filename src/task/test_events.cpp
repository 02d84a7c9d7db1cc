/*
 * Helpers around go test: they decode single lines of its JSON event stream, build its flags,
 * label and -run filter, and find the first source location in its output. They keep no state
 * between calls.
 */
#include "task/test_events.h"

#include <charconv>

#include "base/json.h"
#include "base/regex.h"
#include "task/go_patterns.h"
#include "task/trim.h"

namespace kestrava::task {

namespace {

// An unknown member or a null Elapsed changes nothing, while a member of the wrong type is an
// error that makes decodeTestEvent drop the whole event.
Result<void> readMember(TestEvent& e, std::string_view name, const json::Value& v) {
  if (json::EqualFold(name, "Action")) return json::ReadString(v, "Action", e.Action);
  if (json::EqualFold(name, "Package")) return json::ReadString(v, "Package", e.Package);
  if (json::EqualFold(name, "Test")) return json::ReadString(v, "Test", e.Test);
  if (json::EqualFold(name, "Output")) return json::ReadString(v, "Output", e.Output);
  if (!json::EqualFold(name, "Elapsed") || v.is_null()) return {};
  if (!v.is_number()) return std::unexpected(json::TypeError("Elapsed", v, "a number"));
  e.Elapsed = v.get<double>();
  return {};
}

}  // namespace

std::optional<TestEvent> decodeTestEvent(std::string_view line) {
  line = trimSpace(line);
  if (!line.starts_with('{')) return std::nullopt;
  auto v = json::Parse(line);
  if (!v || !v->is_object()) return std::nullopt;
  TestEvent e;
  for (const auto& [name, member] : v->items())
    if (!readMember(e, name, member)) return std::nullopt;
  return e;
}

std::vector<std::string> withTestFlags(const std::vector<std::string>& args, TestFlags flags) {
  std::vector<std::string> extra;
  if (flags.race) extra.push_back("-race");
  if (flags.bench) {
    extra.push_back("-bench=.");
    bool ownRun = false;
    for (const auto& a : args) ownRun = ownRun || a == "-run" || a.starts_with("-run=");
    // ^$ matches no test name, so only benchmarks run; a caller's own -run, in either spelling,
    // takes precedence.
    if (!ownRun) extra.push_back("-run=^$");
  }
  if (extra.empty() || args.empty()) return args;
  // The flags go right behind the first argument: test ./... with race becomes test -race ./...
  std::vector<std::string> out{args.front()};
  out.insert(out.end(), extra.begin(), extra.end());
  out.insert(out.end(), args.begin() + 1, args.end());
  return out;
}

std::string testCommandLabel(std::string_view label, TestFlags flags) {
  if (!flags.race && !flags.bench) return std::string(label);
  std::string out = std::string(label) + "  [";
  if (flags.race) out += "-race";
  if (flags.race && flags.bench) out += ' ';
  if (flags.bench) out += "-bench=.";
  return out + "]";
}

// go test splits a -run pattern at slashes, so each level is quoted and anchored by itself:
// TestA/b.c gives ^TestA$/^b\.c$.
std::string runFilterFor(std::string_view name) {
  std::string out;
  for (size_t start = 0;;) {
    size_t slash = name.find('/', start);
    out += "^" + QuoteMeta(name.substr(start, slash - start)) + "$";
    if (slash == std::string_view::npos) return out;
    out += '/';
    start = slash + 1;
  }
}

std::optional<FailureLoc> failureLoc(const std::vector<std::string>& lines) {
  for (const auto& l : lines) {
    auto m = GoLocationPattern().Find(l);
    if (!m) continue;
    auto file = m->groups[1], num = m->groups[2];
    FailureLoc loc{l.substr(file.start, file.end - file.start)};
    auto [p, ec] = std::from_chars(l.data() + num.start, l.data() + num.end, loc.Line);
    if (ec == std::errc() && loc.Line >= 1) return loc;
  }
  return std::nullopt;
}

}  // namespace kestrava::task
