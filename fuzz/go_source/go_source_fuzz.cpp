// Any bytes as a Go source: the scanner covers them in order within bounds, the head reader's
// offsets point at what it reports, and moving an import path rewrites exactly the imports
// of that path and below, leaving a source that reads the same otherwise.
#include <cstdint>
#include <string>

#include "base/format.h"
#include "common/fuzz_input.h"
#include "files/go_move.h"
#include "files/go_source.h"

namespace kestrava::fuzz {
namespace {

// Each token must start at or after the end of the one before, so gaps and empty tokens pass but
// overlaps fail. The loop ends only at an End token, which must sit exactly at the source's size.
void scanAll(std::string_view src) {
  files::goScanner s(src);
  int64_t at = 0;
  for (files::goToken t = s.next();; t = s.next()) {
    FUZZ_CHECK(t.start >= at && t.end >= t.start && t.end <= int64_t(src.size()));
    at = t.end;
    if (t.kind == files::goTok::End) {
      FUZZ_CHECK(t.start == int64_t(src.size()));
      break;
    }
  }
  if (s.error()) FUZZ_CHECK(s.error()->offset >= 0 && s.error()->offset <= int64_t(src.size()));
}

// The expected result of a move, worked out apart from the rewriter. From "a/b" to "x", "a/b"
// gives "x" and "a/b/c" gives "x/c", but "a/bc" stays because a slash must follow the prefix.
std::string moved(const std::string& path, const std::string& from, const std::string& to) {
  if (path == from) return to;
  if (path.size() > from.size() && path.starts_with(from) && path[from.size()] == '/') return to + path.substr(from.size());
  return path;
}

void run(input& in) {
  const std::string src(in.rest());
  scanAll(src);
  auto head = files::readGoImports(src);
  if (!head) {
    FUZZ_CHECK(head.error().line >= 1 && head.error().col >= 1);
    return;
  }
  FUZZ_CHECK(files::readGoPackage(src).value().pkg == head->pkg);
  FUZZ_CHECK(src.substr(size_t(head->pkgStart), size_t(head->pkgEnd - head->pkgStart)) == head->pkg);
  for (const auto& imp : head->imports) {
    FUZZ_CHECK(imp.pathStart < imp.pathEnd && imp.pathEnd <= int64_t(src.size()));
    // The range takes in the quotes, since the slice is unquoted here. A literal that can't be
    // unquoted must match an import without a path.
    const auto value = files::unquoteGoString(src.substr(size_t(imp.pathStart), size_t(imp.pathEnd - imp.pathStart)));
    FUZZ_CHECK(value == imp.path);
    if (imp.path) FUZZ_CHECK(files::unquoteGoString(Quote(*imp.path)) == imp.path);
  }
  if (head->imports.empty() || !head->imports[0].path || head->imports[0].path->empty()) return;
  // The first import's own path is moved, so at least one edit is certain. With "moved" the target
  // is "moved/moved", itself below the old path, and the model expects one replacement only.
  const std::string from = *head->imports[0].path, to = "moved/" + from;
  auto r = files::rewriteGoImports(src, from, to);
  FUZZ_CHECK(r.has_value() && r->edits >= 1);
  auto after = files::readGoImports(r->bytes);
  FUZZ_CHECK(after && after->pkg == head->pkg && after->imports.size() == head->imports.size());
  // Imports are paired by position, which the equal counts checked above keep in range.
  for (size_t i = 0; i < head->imports.size(); i++) {
    FUZZ_CHECK(after->imports[i].name == head->imports[i].name);
    if (head->imports[i].path) FUZZ_CHECK(after->imports[i].path == moved(*head->imports[i].path, from, to));
  }
}

}  // namespace
}  // namespace kestrava::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kestrava::fuzz::input in(data, size);
  kestrava::fuzz::run(in);
  return 0;
}
