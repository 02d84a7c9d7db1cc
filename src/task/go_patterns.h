#pragma once
// Patterns over Go source and `go test` output.
// Thread contract: made once on first use; read-only afterwards, from any thread.
#include "base/regex.h"

namespace kestrava::task {

// A place in an output line: optional leading white space, a path ending in ".go"
// (group 1; an optional drive letter and colon, otherwise no colons or white space),
// ":", the line number (group 2), ":".
const Regex& GoLocationPattern();

// Test, benchmark and fuzz functions at the start of a line of a Go file: the kind
// ("Test", "Benchmark" or "Fuzz", group 1) and the rest of the name (group 2).
const Regex& TestFuncPattern();

}  // namespace kestrava::task
