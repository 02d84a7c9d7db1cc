/*
 * Works on slash-separated paths as text: apart from AbsPath asking for the working directory,
 * nothing looks at the disk, so symbolic links aren't resolved. CleanPath does the normalizing,
 * and the joining and folder functions pass their results through it.
 */
#include "sys/path.h"

#include <unistd.h>

#include <cstdlib>

#include <vector>

namespace kestrava::sys {

// Keeps a stack of elements: "a/./b//../c" pushes a and b, drops b at "..", pushes c and gives
// "a/c".
std::string CleanPath(std::string_view p) {
  if (p.empty()) return ".";
  bool rooted = p[0] == '/';
  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i < p.size()) {
    size_t j = p.find('/', i);
    if (j == std::string_view::npos) j = p.size();
    std::string_view e = p.substr(i, j - i);
    i = j + 1;
    if (e.empty() || e == ".") continue;
    if (e == "..") {
      // A ".." already kept can't be cancelled by another, so "../.." stays as it is.
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back(e);  // a relative path may climb; the root cannot
      }
      continue;
    }
    parts.push_back(e);
  }
  std::string out = rooted ? "/" : "";
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k) out += '/';
    out += parts[k];
  }
  return out.empty() ? "." : out;
}

std::string AbsPath(std::string_view p) {
  if (!p.empty() && p[0] == '/') return CleanPath(p);
  std::string cwd;
  if (char* c = getcwd(nullptr, 0)) {
    cwd = c;
    free(c);
  }
  return JoinPath(cwd.empty() ? "/" : cwd, p);
}

std::string JoinPath(std::string_view a, std::string_view b) {
  // Joining an empty a with a slash would turn the relative "b" into "/b".
  if (a.empty()) return b.empty() ? "" : CleanPath(b);
  if (b.empty()) return CleanPath(a);
  std::string s(a);
  s += '/';
  s += b;
  return CleanPath(s);
}

std::string DirName(std::string_view p) {
  size_t k = p.rfind('/');
  if (k == std::string_view::npos) return ".";
  // The slash is kept for the cleaning, so "/a" gives "/" and not ".".
  return CleanPath(p.substr(0, k + 1));
}

std::string BaseName(std::string_view p) {
  if (p.empty()) return ".";
  while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
  if (p == "/") return "/";
  size_t k = p.rfind('/');
  return std::string(k == std::string_view::npos ? p : p.substr(k + 1));
}

}  // namespace kestrava::sys
