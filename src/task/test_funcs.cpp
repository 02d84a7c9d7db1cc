#include "task/test_funcs.h"

#include <algorithm>
#include <cstring>

#include "task/go_patterns.h"

namespace kestrava::task {

namespace {

// Calls f(start, end, index) for each line of the text, end excluding the line feed, until
// f returns false.
template <typename F>
void eachLine(std::string_view text, F f) {
  const char* p = text.data();
  const char* end = p + text.size();
  for (int i = 0;; ++i) {
    auto* nl = static_cast<const char*>(std::memchr(p, '\n', end - p));
    if (!f(std::string_view(p, (nl ? nl : end) - p), i) || !nl) return;
    p = nl + 1;
  }
}

}  // namespace

std::vector<testFuncInfo> scanTestFuncs(std::string_view text) {
  std::vector<testFuncInfo> out;
  if (text.empty()) return out;
  eachLine(text, [&](std::string_view line, int i) {
    if (!line.starts_with("func ")) return true;
    // The pattern never crosses a line feed, so one line gives the same match as the text.
    if (auto m = TestFuncPattern().Find(line); m && m->start() == 0) {
      auto a = m->groups[1], b = m->groups[2];
      out.push_back({std::string(line.substr(a.start, a.end - a.start)) +
                         std::string(line.substr(b.start, b.end - b.start)),
                     i});
    }
    return true;
  });
  return out;
}

std::optional<std::string> testFuncAt(std::string_view text, int line) {
  auto funcs = scanTestFuncs(text);
  auto it = std::find_if(funcs.rbegin(), funcs.rend(), [&](const testFuncInfo& f) { return f.Line <= line; });
  if (it == funcs.rend()) return std::nullopt;
  bool closed = false;
  eachLine(text, [&](std::string_view l, int i) {
    if (i >= line) return false;
    closed = i > it->Line && l.starts_with('}');
    return !closed;
  });
  if (closed) return std::nullopt;
  return it->Name;
}

std::string lineAt(std::string_view text, int line) {
  std::string out;
  if (line < 0) return out;
  eachLine(text, [&](std::string_view l, int i) {
    if (i < line) return true;
    while (l.ends_with('\r')) l.remove_suffix(1);
    out = l;
    return false;
  });
  return out;
}

std::string packagePattern(std::string_view root, std::string_view path) {
  size_t sep = path.find_last_of("/\\");
  std::string folder(sep != std::string_view::npos && sep > 0 ? path.substr(0, sep) : path);
  std::replace(folder.begin(), folder.end(), '\\', '/');
  while (root.size() > 1 && root.ends_with('/')) root.remove_suffix(1);
  bool inside = !root.empty() && folder.starts_with(root) &&
                (folder.size() == root.size() || root.ends_with('/') || folder[root.size()] == '/');
  if (!inside) return folder;
  std::string_view rest = std::string_view(folder).substr(root.size());
  if (rest.starts_with('/')) rest.remove_prefix(1);
  return rest.empty() ? "." : "./" + std::string(rest);
}

}  // namespace kestrava::task
