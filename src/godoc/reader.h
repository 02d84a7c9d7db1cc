#pragma once
// The declarations of a Go file that documentation is made of: the package clause and the
// top-level const, var, type and func declarations, with their doc comments, the names of
// their specs and the types named in value specs and function results. Bodies, initial
// values and type literals are skipped by bracket matching on the program's Go scanner, so
// this is no parser of Go: it trusts the file to compile. Pure functions, any thread.
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "files/go_source.h"

namespace kestrava::godoc {

// A type reduced to the name of its base type: T, *T, (T) and T[int] name T; pkg.T names T
// as imported; literals (maps, channels, functions, structs, ...) name nothing ("").
struct typeName {
  std::string name;
  bool imported = false;
  bool operator==(const typeName&) const = default;
};

struct valueSpec {
  std::vector<std::string> names;
  std::optional<typeName> type;  // absent when the entry states no type
  bool hasValues = false;        // "= ..." follows
  bool operator==(const valueSpec&) const = default;
};

struct typeSpec {
  std::string name;
  std::optional<std::string> doc;  // its own doc comment inside a group, as commentText gives it
  bool operator==(const typeSpec&) const = default;
};

enum class declKind { Const, Var, Type, Func };

struct decl {
  declKind kind = declKind::Func;
  std::optional<std::string> doc;  // the doc comment's text; absent without a doc comment
  std::vector<valueSpec> values;   // Const, Var
  std::vector<typeSpec> types;     // Type
  // Func:
  std::string name;
  bool method = false;                  // has a receiver
  std::vector<std::string> typeParams;  // the function's own type parameters
  std::vector<typeName> results;        // one per result field; a slice or array of T names T
  bool operator==(const decl&) const = default;
};

struct fileDecls {
  std::string pkg;
  std::vector<decl> decls;  // in source order; imports are left out
};

// The file's package clause and top-level declarations. Fails at the first place where the
// source is not Go (the scanner's error or a misplaced token).
std::expected<fileDecls, files::goSyntaxError> readDecls(std::string_view src);

// The text of a comment group, given the comments as written ("//..." without the line feed,
// "/*...*/"): comment markers, the first blank of a line comment, directives ("//go:...",
// "//line ...") and trailing blanks removed, leading blank lines dropped, runs of blank lines
// joined, and a final line feed unless the text is empty.
std::string commentText(std::span<const std::string_view> comments);

}  // namespace kestrava::godoc
