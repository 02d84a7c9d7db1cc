#include "files/glob.h"

#include <cstddef>

#include "base/utf8.h"

namespace kestrava::files {

namespace {

// One code point of a pattern or a name; an invalid byte is one code point of its own.
struct cp {
  char32_t r;
  size_t size;
};

cp next(std::string_view s, size_t i) {
  unsigned char b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) return {b, 1};
  auto d = utf8::DecodeRune(s, i);
  // Invalid bytes compare by their own value, so a name still matches itself.
  if (d.rune == utf8::RuneError && d.size == 1) return {0x110000 + char32_t(b), 1};
  return {d.rune, size_t(d.size)};
}

// A class character: a "\" quotes the next one; "-" and "]" may not stand unquoted.
bool classChar(std::string_view p, size_t& i, char32_t& out) {
  if (i >= p.size()) return false;
  if (p[i] == '-' || p[i] == ']') return false;
  if (p[i] == '\\') {
    if (++i >= p.size()) return false;
  }
  cp c = next(p, i);
  out = c.r;
  i += c.size;
  return true;
}

// Parses the class starting after "[" at p[i]; on success i is past its "]" and
// `hit` tells whether r is in it.
bool matchClass(std::string_view p, size_t& i, char32_t r, bool& hit) {
  bool negate = i < p.size() && p[i] == '^';
  if (negate) i++;
  bool in = false;
  int ranges = 0;
  for (;;) {
    if (i < p.size() && p[i] == ']' && ranges > 0) {
      i++;
      break;
    }
    char32_t lo, hi;
    if (!classChar(p, i, lo)) return false;
    hi = lo;
    if (i < p.size() && p[i] == '-') {
      i++;
      if (!classChar(p, i, hi)) return false;
    }
    if (lo <= r && r <= hi) in = true;
    ranges++;
  }
  hit = in != negate;
  return true;
}

}  // namespace

bool globValid(std::string_view p) {
  for (size_t i = 0; i < p.size();) {
    if (p[i] == '\\') {
      if (i + 1 >= p.size()) return false;
      i += 1 + next(p, i + 1).size;
    } else if (p[i] == '[') {
      i++;
      bool hit;
      if (!matchClass(p, i, 0, hit)) return false;
    } else {
      i++;
    }
  }
  return true;
}

bool globMatch(std::string_view p, std::string_view s) {
  if (!globValid(p)) return false;
  // Single-star backtracking: on a mismatch, let the last "*" take one more code point.
  size_t pi = 0, si = 0;
  size_t starP = std::string_view::npos, starS = 0;
  while (si < s.size()) {
    if (pi < p.size()) {
      char c = p[pi];
      if (c == '*') {
        starP = ++pi;
        starS = si;
        continue;
      }
      cp sc = next(s, si);
      if (c == '?') {
        pi++;
        si += sc.size;
        continue;
      }
      if (c == '[') {
        size_t q = pi + 1;
        bool hit = false;
        matchClass(p, q, sc.r, hit);
        if (hit) {
          pi = q;
          si += sc.size;
          continue;
        }
      } else {
        size_t q = pi;
        if (c == '\\') q++;
        cp pc = next(p, q);
        if (pc.r == sc.r) {
          pi = q + pc.size;
          si += sc.size;
          continue;
        }
      }
    }
    if (starP == std::string_view::npos) return false;
    pi = starP;
    starS += next(s, starS).size;
    si = starS;
  }
  while (pi < p.size() && p[pi] == '*') pi++;
  return pi == p.size();
}

}  // namespace kestrava::files
