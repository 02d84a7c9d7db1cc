#pragma once
// For tests and benchmarks: the go/doc reference program of testdata/docs_helper, built with
// the installed go in a build cache of our own and without the network, and its output read
// back. Header-only.
#include <unistd.h>

#include <charconv>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/format.h"
#include "sys/process.h"

namespace kestrava::godoc::testing {

// Builds the helper as `out`; an error of kind sys::kNotFound when go is not on PATH.
inline Result<void> BuildDocsHelper(const std::string& srcDir, const std::string& out, const std::string& gocache) {
  auto go = sys::LookPath("go");
  if (!go) return Fail(go.error());
  std::vector<std::string> env;
  for (char** e = environ; *e; e++) env.emplace_back(*e);
  for (const char* v : {"GOCACHE=", "GOPROXY=off", "GOFLAGS=-mod=mod", "GOWORK=off", "GOTOOLCHAIN=local"})
    env.push_back(std::string(v) + (std::string_view(v) == "GOCACHE=" ? gocache : ""));
  sys::SpawnOptions opts{.program = *go, .args = {"build", "-o", out, "."}, .dir = srcDir, .env = env,
                         .out = sys::Stdio::Pipe, .err = sys::Stdio::Output};
  auto run = sys::RunToEnd(opts);
  if (!run) return Fail(run.error());
  if (!run->exit.Success()) return Fail(Errorf("go build: %s: %s", run->exit.Text(), run->out));
  return Ok();
}

// What the helper printed for one package.
struct HelperDocs {
  std::string error;
  std::vector<std::string> texts;
};

// Runs the helper over `paths` under `root`; the results by path.
inline Result<std::map<std::string, HelperDocs>> RunDocsHelper(const std::string& helper, const std::string& root,
                                                             const std::vector<std::string>& paths) {
  std::vector<std::string> args = {"-root", root};
  args.insert(args.end(), paths.begin(), paths.end());
  sys::SpawnOptions opts;
  opts.program = helper;
  opts.args = args;
  opts.out = sys::Stdio::Pipe;
  auto run = sys::RunToEnd(opts);
  if (!run) return Fail(run.error());
  if (!run->exit.Success()) return Fail(Errorf("docs_helper: %s", run->exit.Text()));
  std::map<std::string, HelperDocs> out;
  HelperDocs* cur = nullptr;
  std::string_view rest = run->out;
  while (!rest.empty()) {
    const size_t sp = rest.find(' '), nl = rest.find('\n');
    size_t len = 0;
    if (sp == std::string_view::npos || nl == std::string_view::npos || sp > nl ||
        std::from_chars(rest.data() + sp + 1, rest.data() + nl, len).ec != std::errc() || nl + 1 + len >= rest.size())
      return Fail(Error("docs_helper: malformed output"));
    const std::string_view kind = rest.substr(0, sp);
    const std::string value(rest.substr(nl + 1, len));
    rest.remove_prefix(nl + 1 + len + 1);
    if (kind == "package") cur = &out[value];
    else if (!cur) return Fail(Error("docs_helper: a record before its package"));
    else if (kind == "error") cur->error = value;
    else cur->texts.push_back(value);
  }
  return out;
}

}  // namespace kestrava::godoc::testing
