// The operations, each one or a few git runs.
#include "git/git.h"
#include "git/internal.h"
#include "sys/path.h"

namespace kestrava::git {

namespace {

const char* kOutside = "这个文件不在工作区里。";

// Before the command of every run given the workbench's paths: they name files, so "*", "?",
// "[…]" and a leading ":" must not make git read them as patterns.
const char* kLiteral = "--literal-pathspecs";

Result<std::string> showRel(const std::string& folder, const std::string& rev, const std::string& file) {
  auto rel = relativePath(folder, file);
  if (!rel) return Fail(kOutside);
  // "./" makes git read the path from the -C folder, not from the top of the repository.
  return run(folder, {"show", rev + ":./" + *rel});
}

}  // namespace

std::optional<std::string> relativePath(const std::string& folder, const std::string& file) {
  std::string f = sys::CleanPath(folder), p = sys::CleanPath(file);
  if (f == "/") return p.size() > 1 && p[0] == '/' ? std::optional(p.substr(1)) : std::nullopt;
  if (p.size() <= f.size() + 1 || !p.starts_with(f) || p[f.size()] != '/') return std::nullopt;
  return p.substr(f.size() + 1);
}

bool Available(const std::string& folder) {
  if (folder.empty()) return false;
  auto out = run(folder, {"rev-parse", "--is-inside-work-tree"});
  return out && trimSpace(*out) == "true";
}

namespace {

// The work-tree check, the path of the folder below the top and the branch, in one run when
// the branch can be read; separately otherwise (a repository without commits has no branch).
struct where {
  bool ok = false;
  std::string prefix, branch;
};

where locate(const std::string& folder) {
  where w;
  if (folder.empty()) return w;
  if (auto out = run(folder, {"rev-parse", "--is-inside-work-tree", "--show-prefix", "--abbrev-ref", "HEAD"})) {
    std::string_view s = *out;
    std::string_view lines[3];
    for (auto& l : lines) {
      size_t nl = s.find('\n');
      l = s.substr(0, nl);
      s.remove_prefix(nl == std::string_view::npos ? s.size() : nl + 1);
    }
    if (lines[0] != "true") return w;
    return {true, std::string(trimSpace(lines[1])), std::string(trimSpace(lines[2]))};
  }
  if (!Available(folder)) return w;
  w.ok = true;
  if (auto b = run(folder, {"rev-parse", "--abbrev-ref", "HEAD"})) w.branch = trimSpace(*b);
  if (auto p = run(folder, {"rev-parse", "--show-prefix"})) w.prefix = trimSpace(*p);
  return w;
}

}  // namespace

Info Load(const std::string& folder) {
  Info info;
  where w = locate(folder);
  if (!w.ok) return info;
  info.OK = true;
  info.Branch = w.branch;
  // Status paths are relative to the top of the repository; the workspace may lie below it.
  auto out = run(folder, {"status", "--porcelain=v1", "-z", "--untracked-files=all", "--no-renames", "--", "."});
  if (!out) return info;
  for (auto& [code, path] : parsePorcelain(*out)) {
    if (!path.starts_with(w.prefix)) continue;
    info.Files[sys::JoinPath(folder, std::string_view(path).substr(w.prefix.size()))] = code;
  }
  info.Dirty = int(info.Files.size());
  return info;
}

std::optional<LineCounts> Numstat(const std::string& folder) {
  auto out = run(folder, {"diff", "--numstat", "-z", "--no-renames", "--relative"});
  if (!out) return std::nullopt;
  return parseNumstat(*out);
}

Result<void> StagePaths(const std::string& folder, const std::vector<std::string>& paths) {
  if (paths.empty()) return Ok();
  std::vector<std::string> args = {kLiteral, "add", "--"};
  args.insert(args.end(), paths.begin(), paths.end());
  if (auto r = run(folder, args); !r) return Fail(r.error());
  return Ok();
}

Result<std::string> ShowFile(const std::string& folder, const std::string& file) {
  return showRel(folder, "HEAD", file);
}

Result<std::string> ShowAt(const std::string& folder, const std::string& rev, const std::string& file) {
  return showRel(folder, rev, file);
}

Result<std::vector<LogEntry>> Log(const std::string& folder, const std::string& file, int count) {
  if (count <= 0) count = 50;
  std::vector<std::string> args = {kLiteral, "log", "--max-count=" + std::to_string(count),
                                   "--pretty=format:%h\x1f%an\x1f%ar\x1f%s"};
  if (!file.empty()) {
    auto rel = relativePath(folder, file);
    if (!rel) return Fail(kOutside);
    args.insert(args.end(), {"--", *rel});
  }
  auto out = run(folder, args);
  if (!out) return Fail(out.error());
  return parseLog(*out);
}

Result<void> Commit(const std::string& folder, const std::string& message, const std::vector<std::string>& paths) {
  std::vector<std::string> args = {kLiteral, "commit", "-m", message, "--"};
  args.insert(args.end(), paths.begin(), paths.end());
  if (auto r = run(folder, args); !r) return Fail(r.error());
  return Ok();
}

Outcome Pull(const std::string& folder) { return runOut(folder, {"pull", "--ff-only"}); }

Outcome Push(const std::string& folder) {
  Outcome first = runOut(folder, {"push"});
  if (first.Err.has_value() || first.Output.find("no upstream") == std::string::npos) return first;
  auto branch = run(folder, {"rev-parse", "--abbrev-ref", "HEAD"});
  if (!branch) return first;
  return runOut(folder, {"push", "--set-upstream", "origin", std::string(trimSpace(*branch))});
}

}  // namespace kestrava::git
