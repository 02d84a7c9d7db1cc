#pragma once
// What moving Go code in a workspace does to its sources: import paths from the module's
// go.mod, the import edits for a package that moves, the package clause for a file that moves
// into another package, and the paths of the moved entries. Pure functions over bytes and
// paths, except goSourceFiles and targetPackageName, which read folders. "/" is the only
// separator. Any thread.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace kestrava::files {

// One replacement in a file's bytes: [start, end) becomes text.
struct spanEdit {
  int64_t start = 0, end = 0;
  std::string text;
};

// The module path of a go.mod, "" when it names none. A trailing "//" comment of the module
// line is no part of it.
std::string modulePath(std::string_view gomod);

// The import path of a folder of the module rooted at root, "" when the folder lies outside.
std::string importPathFor(std::string_view root, std::string_view module, std::string_view folder);

// The edits that turn imports of oldPath, and of the paths below it, into newPath in a Go
// source; a source whose head does not parse is an error. A new path is written as a
// double-quoted literal.
Result<std::vector<spanEdit>> planImportEdits(std::string_view src, std::string_view oldPath, std::string_view newPath);

// The bytes with the edits made, which must not overlap; their order does not matter.
std::string applySpans(std::string_view src, std::vector<spanEdit> edits);

struct rewritten {
  std::string bytes;
  int64_t edits = 0;
};

// The source with its imports moved from oldPath to newPath, and how many were.
Result<rewritten> rewriteGoImports(std::string_view src, std::string_view oldPath, std::string_view newPath);

// A Go identifier that is no keyword: a letter (any script) or "_", then letters, decimal
// digits (Nd) and "_".
bool validIdent(std::string_view s);

// The name in the package clause.
Result<std::string> readPackageDecl(std::string_view src);

// The source with its package clause naming name (no edit when it already does, or when name
// is no valid identifier).
Result<rewritten> rewritePackageDecl(std::string_view src, std::string_view name);

// The ".go" files below root (test files included), in name order, folders walked as they
// come. Folders other than root named ".*", "vendor" or "node_modules" are skipped. Only
// regular files are listed and no link is followed, so nothing found lies outside root and no
// file is found twice.
std::vector<std::string> goSourceFiles(const std::string& root);

// A valid package name made of a folder's name: lower-cased, only letters, decimal digits
// and "_" kept, "main" when nothing is left, "_" put before a leading digit.
std::string packageName(std::string_view folderName);

// The package a file moved into folder belongs to: what the first (by name) readable non-test
// ".go" file there declares, when it is a valid identifier; else packageName of the folder's
// name when that is one; "" when the folder cannot be listed.
std::string targetPackageName(const std::string& folder);

struct remapped {
  std::string path;
  bool moved = false;  // path was oldPath or lay under it
};

// path after oldPath moved to newPath: newPath itself, newPath joined with the rest under
// oldPath, or path as it was. Exact comparison.
remapped remapPath(std::string_view path, std::string_view oldPath, std::string_view newPath);

}  // namespace kestrava::files
