#pragma once
// Run configurations of a workspace and their file, the parsers of their argument and
// environment text, and the pure helpers of the Build, Run and Test runners.
// Pure functions; any thread.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrava::task {

struct runConfig {
  std::string Name;
  std::string Program;  // the package folder of a debug session
  std::string Args;     // one line, split by parseArgs
  bool StopOnEntry = false;
  std::string WorkDir;  // empty: the workspace root; relative: below it
  std::string Env;      // "KEY=VALUE" lines, read by envFromLines
  bool operator==(const runConfig&) const = default;
};

// "默认" with the package ".".
runConfig defaultConfig();

struct configsFile {
  std::vector<runConfig> Configs;
  int64_t Active = 0;  // an index out of range counts as 0 wherever it is read
  bool operator==(const configsFile&) const = default;
};

// The list held by a file's bytes, read leniently (names ignoring case, unknown members
// skipped); the older single-configuration form too. Anything unusable gives the list of
// the default configuration alone.
configsFile readConfigsFile(std::string_view text);

// The file's bytes: two-space indentation, members in their fixed order, workDir and env
// left out when empty, non-ASCII text as it is.
std::string writeConfigsFile(const configsFile& f);

// Splits an argument line: blanks separate, double quotes (with \" and \\) and single quotes
// group, quoted parts join adjacent text, "" is an empty argument.
std::vector<std::string> parseArgs(std::string_view text);

// "KEY=VALUE" lines (trimmed, "#" comments and lines without "=" skipped, a later line for a
// name wins); none when no line defines a variable.
std::optional<std::map<std::string, std::string>> envFromLines(std::string_view text);

// `path` relative to `root` (lexically, on "/" paths); the path itself when the root is
// empty or the path lies outside it.
std::string relPath(std::string_view root, std::string_view path);

// A root-relative file name as a program's argument: one that begins with "-" would be read
// as an option, so it gets a "./" in front.
std::string fileArg(std::string_view rel);

// The lower-cased extension after the last "/" (".ts"), empty without one.
std::string extOf(std::string_view path);
bool isTSFamily(std::string_view path);  // .js .ts .mjs .cjs .jsx .tsx
bool isPyFile(std::string_view path);    // .py .pyi

// The trimmed script `name` of a package.json text; empty when absent or unreadable.
std::string pkgScriptIn(std::string_view packageJson, std::string_view name);

// Whether a Go file's text is a main package with a main function (test files are not).
bool isMainPackageFile(std::string_view path, std::string_view text);

}  // namespace kestrava::task
