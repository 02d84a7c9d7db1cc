#include "files/fuzzy.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cstring>

#include "base/utf8.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kestrava::files {

namespace {

using u8 = unsigned char;

bool isASCII(const char* p, size_t n) {
  size_t i = 0;
#if defined(__SSE2__)
  __m128i acc = _mm_setzero_si128();
  for (; i + 16 <= n; i += 16)
    acc = _mm_or_si128(acc, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)));
  if (_mm_movemask_epi8(acc)) return false;
#endif
  u8 hi = 0;
  for (; i < n; i++) hi |= u8(p[i]);
  return hi < 0x80;
}

inline u8 lowerASCII(u8 c) { return c >= 'A' && c <= 'Z' ? u8(c + 32) : c; }

// Per code point simple lower case; bytes that are not UTF-8 stay as they are.
std::string lowerFull(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    u8 b = u8(s[i]);
    if (b < 0x80) {
      out += char(lowerASCII(b));
      i++;
      continue;
    }
    auto d = utf8::DecodeRune(s, i);
    if (d.rune == utf8::RuneError && d.size == 1) {
      out += s[i];
    } else {
      utf8::AppendRune(out, char32_t(u_tolower(UChar32(d.rune))));
    }
    i += size_t(d.size);
  }
  return out;
}

// The first position at or after `from` that holds a or b, or n.
size_t findEither(const u8* p, size_t from, size_t n, u8 a, u8 b) {
  size_t i = from;
#if defined(__SSE2__)
  const __m128i va = _mm_set1_epi8(char(a)), vb = _mm_set1_epi8(char(b));
  for (; i + 16 <= n; i += 16) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    int m = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(x, va), _mm_cmpeq_epi8(x, vb)));
    if (m) return i + size_t(__builtin_ctz(unsigned(m)));
  }
#endif
  for (; i < n; i++)
    if (p[i] == a || p[i] == b) return i;
  return n;
}

inline bool boundary(u8 c) { return c == '/' || c == '_' || c == '-' || c == '.' || c == '\\'; }

// The greedy match and its score on a path whose bytes compare through `low`
// (ASCII lower-casing on the fly, or the identity on a lower-cased copy); q is lower case.
template <bool Fold>
fuzzyMatch scoreBytes(const u8* p, size_t n, const u8* q, size_t m) {
  auto low = [](u8 c) { return Fold ? lowerASCII(c) : c; };
  int score = 0;
  size_t prev = size_t(-2), from = 0;
  for (size_t k = 0; k < m; k++) {
    u8 c = q[k];
    u8 alt = Fold && c >= 'a' && c <= 'z' ? u8(c - 32) : c;
    size_t j = findEither(p, from, n, c, alt);
    if (j == n) return {};
    score += j == prev + 1 ? 8 : 2;
    if (j == 0 || boundary(p[j - 1])) score += 6;
    prev = j;
    from = j + 1;
  }
  // The whole query inside the base name.
  size_t base = n;
  while (base > 0 && p[base - 1] != '/') base--;
  for (size_t i = base; i + m <= n; i++) {
    size_t k = 0;
    while (k < m && low(p[i + k]) == q[k]) k++;
    if (k == m) {
      score += 20;
      break;
    }
  }
  return {score, true};
}

}  // namespace

fuzzyMatch fuzzyScore(std::string_view path, std::string_view query) {
  if (query.empty()) return {0, true};
  int penalty = int(path.size() / 4);
  fuzzyMatch r;
  if (query.size() <= 64 && isASCII(query.data(), query.size()) && isASCII(path.data(), path.size())) {
    u8 q[64];
    for (size_t i = 0; i < query.size(); i++) q[i] = lowerASCII(u8(query[i]));
    r = scoreBytes<true>(reinterpret_cast<const u8*>(path.data()), path.size(), q, query.size());
  } else {
    std::string lp = lowerFull(path), lq = lowerFull(query);
    r = scoreBytes<false>(reinterpret_cast<const u8*>(lp.data()), lp.size(),
                          reinterpret_cast<const u8*>(lq.data()), lq.size());
  }
  if (r.ok) r.score -= penalty;
  return r;
}

std::vector<scored> rankPaths(const std::vector<std::string>& paths, std::string_view query, size_t limit) {
  std::vector<scored> out;
  for (const auto& p : paths) {
    fuzzyMatch m = fuzzyScore(p, query);
    if (m.ok) out.push_back({p, m.score});
  }
  auto better = [](const scored& a, const scored& b) {
    return a.score != b.score ? a.score > b.score : a.rel < b.rel;
  };
  if (out.size() > limit) {
    std::partial_sort(out.begin(), out.begin() + long(limit), out.end(), better);
    out.resize(limit);
  } else {
    std::sort(out.begin(), out.end(), better);
  }
  return out;
}

}  // namespace kestrava::files
