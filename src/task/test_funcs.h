#pragma once
// Test functions in the text of a Go file, the one that encloses a line, and the go test
// package pattern of a file's folder. Pure functions; any thread.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrava::task {

// A test, benchmark or fuzz function declared at the start of a line.
struct testFuncInfo {
  std::string Name;  // the whole name, "TestParse"
  int Line = 0;      // of the "func" keyword, from 0
  bool operator==(const testFuncInfo&) const = default;
};

// Every such function in text order. Only lines that begin with "func " reach the pattern,
// so a rescan after each keystroke stays cheap in a large file.
std::vector<testFuncInfo> scanTestFuncs(std::string_view text);

// The test function enclosing a line (from 0): the last one declared at or before it, unless
// a line between them begins with "}" in the first column.
std::optional<std::string> testFuncAt(std::string_view text, int line);

// Line `line` (from 0) without its line break and trailing carriage returns; empty for a
// negative or missing line.
std::string lineAt(std::string_view text, int line);

// The package pattern for go test run in `root` of the folder holding `path`: "." for the
// root, "./a/b" below it, and the folder's absolute path when it lies outside the root.
std::string packagePattern(std::string_view root, std::string_view path);

}  // namespace kestrava::task
