// The text a tab shows: the file's name, or as much of its path as tells it apart from
// the other open files of that name (letter case ignored, so that only more shows).
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "app/app.h"
#include "base/unicode.h"
#include "base/utf8.h"

namespace kestrava::app {
namespace {

// Simple case folding, as Go's strings.EqualFold compares.
bool equalFold(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const unsigned char x = a[i], y = b[j];
    if (x < 0x80 && y < 0x80) {  // the common case, without decoding
      auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
      if (lower(x) != lower(y)) return false;
      i++, j++;
      continue;
    }
    const utf8::Decoded r = utf8::DecodeRune(a, i), q = utf8::DecodeRune(b, j);
    i += size_t(r.size), j += size_t(q.size);
    if (r.rune == q.rune) continue;
    if (unicode::ToLower(r.rune) == unicode::ToLower(q.rune)) continue;
    if (unicode::ToUpper(r.rune) == unicode::ToUpper(q.rune)) continue;
    return false;
  }
  return i == a.size() && j == b.size();
}

// The last element of a document's path ("/" is the only separator), without a copy.
std::string_view lastElement(std::string_view p) {
  while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
  const size_t at = p.rfind('/');
  return at == std::string_view::npos || p.size() == 1 ? p : p.substr(at + 1);
}

// The last k elements of p (split at "/") joined by "/": a suffix of p; none when p has
// fewer elements.
std::optional<std::string_view> lastParts(std::string_view p, size_t k) {
  size_t from = p.size(), cut = 0;
  for (size_t n = 0; n < k; n++) {
    const size_t at = from == 0 ? std::string_view::npos : p.rfind('/', from - 1);
    if (at == std::string_view::npos) {
      if (n + 1 != k) return std::nullopt;
      return p;
    }
    from = cut = at;
  }
  return p.substr(cut + 1);
}

}  // namespace

std::string App::tabLabel(const Doc& d) {
  const std::string_view base = lastElement(d.path);
  int same = 0;
  for (const auto& o : docs)
    if (equalFold(lastElement(o->path), base)) same++;
  return same <= 1 ? std::string(base) : shortestUniqueSuffix(d.path);
}

std::string App::shortestUniqueSuffix(std::string_view path) {
  const std::string_view base = lastElement(path);
  std::vector<std::string_view> others;
  for (const auto& o : docs)
    if (o->path != path && equalFold(lastElement(o->path), base)) others.push_back(o->path);
  const size_t parts = size_t(std::count(path.begin(), path.end(), '/')) + 1;
  for (size_t k = 2; k <= parts; k++) {
    const std::string_view candidate = *lastParts(path, k);
    bool clash = false;
    for (std::string_view other : others)
      if (auto theirs = lastParts(other, k); theirs && equalFold(*theirs, candidate)) clash = true;
    if (!clash) return std::string(candidate);
  }
  return std::string(path);
}

}  // namespace kestrava::app
