// The two ways git is run: plain (output only) and combined (output and errors, deadline).
#include <unistd.h>

#include "git/git.h"
#include "git/internal.h"
#include "sys/process.h"

extern char** environ;

namespace kestrava::git {

namespace {

// The program's environment with the given entries set, each replacing any of its name: a
// child's getenv takes the first of two entries.
std::vector<std::string> environWith(std::initializer_list<std::string_view> vars) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string_view entry = *e;
    bool replaced = false;
    for (auto v : vars) replaced |= entry.starts_with(v.substr(0, v.find('=') + 1));
    if (!replaced) env.emplace_back(entry);
  }
  for (auto v : vars) env.emplace_back(v);
  return env;
}

sys::SpawnOptions gitOptions(const std::string& folder, const std::vector<std::string>& args) {
  sys::SpawnOptions o;
  o.program = "git";
  o.args = {"-C", folder};
  o.args.insert(o.args.end(), args.begin(), args.end());
  o.in = sys::Stdio::Null;
  o.out = sys::Stdio::Pipe;
  return o;
}

}  // namespace

Result<std::string> run(const std::string& folder, const std::vector<std::string>& args) {
  sys::SpawnOptions o = gitOptions(folder, args);
  // No prompt may wait for a terminal that is not there.
  o.env = environWith({"GIT_OPTIONAL_LOCKS=0", "GIT_TERMINAL_PROMPT=0"});
  o.err = sys::Stdio::Null;
  auto r = sys::RunToEnd(o);
  if (!r) return Fail(r.error());
  if (!r->exit.Success()) return Fail(r->exit.Text());
  return std::move(r->out);
}

Outcome runOut(const std::string& folder, const std::vector<std::string>& args, std::chrono::milliseconds deadline) {
  sys::SpawnOptions o = gitOptions(folder, args);
  o.env = environWith({"GIT_TERMINAL_PROMPT=0"});
  o.err = sys::Stdio::Output;
  auto r = sys::RunToEnd(o, deadline);
  if (!r) return {"", Fail(r.error())};
  Outcome out{std::string(trimSpace(r->out)), Ok()};
  if (!r->exit.Success()) out.Err = Fail(r->exit.Text());
  return out;
}

}  // namespace kestrava::git
