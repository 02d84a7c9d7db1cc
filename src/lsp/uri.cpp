/*
 * Converts between file paths and file URIs one byte at a time, so UTF-8 needs no handling of its
 * own. The character helpers compare ASCII ranges directly, whatever the locale. An absolute path
 * without NUL bytes survives both conversions, since '%' itself is escaped.
 */
#include "lsp/uri.h"

#include <cstring>

#include "sys/path.h"

namespace kestrava::lsp {

namespace {

bool keptInPath(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  // strchr also finds the terminating NUL, so without the zero test a NUL byte would count as
  // kept.
  return c != 0 && std::strchr("-_.~$&+,/:;=@", c) != nullptr;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool startsWithFold(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (lower(s[i]) != prefix[i]) return false;
  }
  return true;
}

}  // namespace

std::string PathToURI(std::string_view path) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out = "file://";
  if (path.empty() || path[0] != '/') out += '/';
  for (unsigned char c : path) {
    if (keptInPath(c)) {
      out += char(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string URIToPath(std::string_view uri) {
  if (!startsWithFold(uri, "file:")) return {};
  std::string_view rest = uri.substr(5);
  // Cut before the host is skipped, so a '/' in a query cannot pass for the path's start.
  rest = rest.substr(0, rest.find_first_of("?#"));
  if (rest.starts_with("//")) {
    size_t slash = rest.find('/', 2);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  }
  std::string path;
  for (size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] != '%') {
      path += rest[i];
      continue;
    }
    // A '%' too near the end gives -1, which also keeps the next line within bounds.
    int hi = i + 2 < rest.size() ? hexValue(rest[i + 1]) : -1;
    int lo = hi >= 0 ? hexValue(rest[i + 2]) : -1;
    if (lo < 0 || (hi == 0 && lo == 0)) return {};
    path += char(hi * 16 + lo);
    i += 2;
  }
  return path;
}

std::string NormalizePath(std::string_view path) {
  if (path.empty()) return {};
  return sys::AbsPath(path);
}

bool IsGoFile(std::string_view path) {
  // The size test comes first: on a shorter path the subtraction would wrap and substr would
  // throw.
  return path.size() >= 3 && startsWithFold(path.substr(path.size() - 3), ".go");
}

}  // namespace kestrava::lsp
