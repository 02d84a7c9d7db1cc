#pragma once
// A plain, independent UTF-8 reading for the models the targets compare against: valid
// sequences as the standard defines them, every byte of anything else one U+FFFD.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kestrava::fuzz {

struct rune {
  char32_t r;
  int size;
};

inline rune decodeAt(std::string_view s, size_t i) {
  if (i >= s.size()) return {0, 0};
  auto at = [&](size_t k) { return k < s.size() ? (unsigned char)s[k] : 0u; };
  unsigned b0 = at(i);
  if (b0 < 0x80) return {char32_t(b0), 1};
  int n = b0 >= 0xC2 && b0 <= 0xDF ? 2 : b0 >= 0xE0 && b0 <= 0xEF ? 3 : b0 >= 0xF0 && b0 <= 0xF4 ? 4 : 0;
  if (n == 0 || i + n > s.size()) return {0xFFFD, 1};
  unsigned lo = 0x80, hi = 0xBF;  // the second byte's range
  if (b0 == 0xE0) lo = 0xA0;
  if (b0 == 0xED) hi = 0x9F;
  if (b0 == 0xF0) lo = 0x90;
  if (b0 == 0xF4) hi = 0x8F;
  unsigned b1 = at(i + 1);
  if (b1 < lo || b1 > hi) return {0xFFFD, 1};
  char32_t r = n == 2 ? (b0 & 0x1F) : n == 3 ? (b0 & 0x0F) : (b0 & 0x07);
  r = (r << 6) | (b1 & 0x3F);
  for (int k = 2; k < n; k++) {
    unsigned b = at(i + k);
    if (b < 0x80 || b > 0xBF) return {0xFFFD, 1};
    r = (r << 6) | (b & 0x3F);
  }
  return {r, n};
}

// The code point that ends at the end of s, read back as Go's DecodeLastRune does.
inline rune decodeLast(std::string_view s) {
  if (s.empty()) return {0, 0};
  size_t end = s.size();
  if ((unsigned char)s[end - 1] < 0x80) return {char32_t((unsigned char)s[end - 1]), 1};
  size_t lim = end >= 4 ? end - 4 : 0;
  size_t start = end - 1;
  while (start > lim && ((unsigned char)s[start] & 0xC0) == 0x80) start--;
  rune d = decodeAt(s.substr(0, end), start);
  if (start + size_t(d.size) != end) return {0xFFFD, 1};
  return d;
}

// UTF-16 units of one decoded code point (an invalid byte is one).
inline int unitsOf(const rune& d) { return d.r > 0xFFFF ? 2 : 1; }

inline bool validUTF8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    rune d = decodeAt(s, i);
    if (d.r == 0xFFFD && d.size == 1) return false;
    i += size_t(d.size);
  }
  return true;
}

}  // namespace kestrava::fuzz
