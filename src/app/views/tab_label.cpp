// The text a tab shows: the file's name, or as much of its path as tells it apart from
// the other open files of that name (letter case ignored, so that only more shows).
#include <string>
#include <vector>

#include "app/app.h"
#include "base/unicode.h"
#include "base/utf8.h"
#include "sys/path.h"

namespace kestrava::app {
namespace {

// Simple case folding, as Go's strings.EqualFold compares.
bool equalFold(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const utf8::Decoded x = utf8::DecodeRune(a, i), y = utf8::DecodeRune(b, j);
    i += size_t(x.size), j += size_t(y.size);
    if (x.rune == y.rune) continue;
    if (unicode::ToLower(x.rune) == unicode::ToLower(y.rune)) continue;
    if (unicode::ToUpper(x.rune) == unicode::ToUpper(y.rune)) continue;
    return false;
  }
  return i == a.size() && j == b.size();
}

std::vector<std::string_view> splitPath(std::string_view p) {
  std::vector<std::string_view> parts;
  for (size_t from = 0;;) {
    const size_t at = p.find('/', from);
    parts.push_back(p.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
    if (at == std::string_view::npos) return parts;
    from = at + 1;
  }
}

// The last k parts joined by "/".
std::string lastParts(const std::vector<std::string_view>& parts, size_t k) {
  std::string out;
  for (size_t i = parts.size() - k; i < parts.size(); i++) {
    if (i > parts.size() - k) out += '/';
    out += parts[i];
  }
  return out;
}

}  // namespace

std::string App::tabLabel(const Doc& d) {
  const std::string base = sys::BaseName(d.path);
  int same = 0;
  for (const auto& o : docs)
    if (equalFold(sys::BaseName(o->path), base)) same++;
  return same <= 1 ? base : shortestUniqueSuffix(d.path);
}

std::string App::shortestUniqueSuffix(std::string_view path) {
  const std::vector<std::string_view> parts = splitPath(path);
  const std::string base = sys::BaseName(path);
  std::vector<std::vector<std::string_view>> others;
  for (const auto& o : docs)
    if (o->path != path && equalFold(sys::BaseName(o->path), base)) others.push_back(splitPath(o->path));
  for (size_t k = 2; k <= parts.size(); k++) {
    const std::string candidate = lastParts(parts, k);
    bool clash = false;
    for (const auto& other : others)
      if (other.size() >= k && equalFold(lastParts(other, k), candidate)) clash = true;
    if (!clash) return candidate;
  }
  return lastParts(parts, parts.size());
}

}  // namespace kestrava::app
