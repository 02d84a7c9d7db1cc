/*
 * Turns a path into a comparable key by resolving as much of it as exists on disk, and tests
 * folder containment on the cleaned text alone.
 */
#include "app/shell/paths.h"

#include <climits>
#include <cstdlib>

#include "sys/path.h"

namespace kestrava::app {

std::string samePathKey(std::string_view path) {
  std::string p = sys::AbsPath(path);
  std::string tail;
  // Walk up until a prefix exists, then resolve it and put the tail back.
  for (;;) {
    char buf[PATH_MAX];
    if (realpath(p.c_str(), buf)) return sys::CleanPath(tail.empty() ? std::string(buf) : sys::JoinPath(buf, tail));
    if (p == "/") return sys::CleanPath(sys::JoinPath("/", tail));
    const std::string base = sys::BaseName(p);
    // For a missing /w/new/a.go under an existing /w, tail grows from a.go to new/a.go before /w
    // resolves.
    tail = tail.empty() ? base : base + "/" + tail;
    p = sys::DirName(p);
  }
}

bool within(std::string_view root, std::string_view path) {
  const std::string r = sys::CleanPath(root), p = sys::CleanPath(path);
  if (p == r) return true;
  if (r == "/") return p.starts_with('/');
  return p.size() > r.size() && p.starts_with(r) && p[r.size()] == '/';
}

}  // namespace kestrava::app
