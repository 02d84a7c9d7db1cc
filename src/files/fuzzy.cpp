#include "files/fuzzy.h"

#include <sched.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>

#include "base/utf8.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kestrava::files {

namespace {

using u8 = unsigned char;

bool isASCII(const char* p, size_t n) {
#if defined(__SSE2__)
  if (n >= 16) {
    // The last chunk overlaps the one before it instead of ending in a byte loop.
    __m128i acc = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n - 16));
    for (size_t i = 0; i + 16 < n; i += 16)
      acc = _mm_or_si128(acc, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)));
    return _mm_movemask_epi8(acc) == 0;
  }
#endif
  u8 hi = 0;
  for (size_t i = 0; i < n; i++) hi |= u8(p[i]);
  return hi < 0x80;
}

inline u8 lowerASCII(u8 c) { return c >= 'A' && c <= 'Z' ? u8(c + 32) : c; }

// Code points above every Unicode scalar stand for bytes that are not UTF-8, so such a
// byte matches only itself.
constexpr char32_t RawByte = 0x110000;

// Per code point simple lower case, as code points.
std::u32string lowerRunes(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    u8 b = u8(s[i]);
    if (b < 0x80) {
      out += char32_t(lowerASCII(b));
      i++;
      continue;
    }
    auto d = utf8::DecodeRune(s, i);
    if (d.rune == utf8::RuneError && d.size == 1)
      out += RawByte + b;
    else
      out += char32_t(u_tolower(UChar32(d.rune)));
    i += size_t(d.size);
  }
  return out;
}

// The first position at or after `from` that holds a or b, or n.
size_t findEither(const u8* p, size_t from, size_t n, u8 a, u8 b) {
  size_t i = from;
#if defined(__SSE2__)
  if (n >= 16) {
    const __m128i va = _mm_set1_epi8(char(a)), vb = _mm_set1_epi8(char(b));
    auto hits = [&](size_t at) {
      __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
      return unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(x, va), _mm_cmpeq_epi8(x, vb))));
    };
    for (; i + 16 <= n; i += 16)
      if (unsigned m = hits(i)) return i + size_t(__builtin_ctz(m));
    if (i == n) return n;
    // The tail as the last 16 bytes, without the ones already searched.
    unsigned m = hits(n - 16) >> (16 - (n - i));
    return m ? i + size_t(__builtin_ctz(m)) : n;
  }
#endif
  for (; i < n; i++)
    if (p[i] == a || p[i] == b) return i;
  return n;
}

size_t findEither(const char32_t* p, size_t from, size_t n, char32_t a, char32_t b) {
  for (size_t i = from; i < n; i++)
    if (p[i] == a || p[i] == b) return i;
  return n;
}

inline bool boundary(char32_t c) { return c == '/' || c == '_' || c == '-' || c == '.' || c == '\\'; }

// The greedy match and its score over units of one character each (ASCII bytes, or code
// points) that compare through `low` (ASCII lower-casing on the fly, or the identity on
// a lower-cased copy); q is lower case.
template <bool Fold, typename C>
fuzzyMatch scoreUnits(const C* p, size_t n, const C* q, size_t m) {
  auto low = [](C c) { return Fold ? C(lowerASCII(u8(c))) : c; };
  int score = 0;
  size_t prev = size_t(-2), from = 0;
  for (size_t k = 0; k < m; k++) {
    C c = q[k];
    C alt = Fold && c >= 'a' && c <= 'z' ? C(c - 32) : c;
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
    r = scoreUnits<true>(reinterpret_cast<const u8*>(path.data()), path.size(), q, query.size());
  } else {
    // Whole code points, so no byte of one character pairs with a byte of another.
    std::u32string lp = lowerRunes(path), lq = lowerRunes(query);
    r = scoreUnits<false>(lp.data(), lp.size(), lq.data(), lq.size());
  }
  if (r.ok) r.score -= penalty;
  return r;
}

namespace {

bool better(const scored& a, const scored& b) { return a.score != b.score ? a.score > b.score : a.rel < b.rel; }

// The best `limit` of paths [from, to) as a heap, its worst on top: most candidates of a
// short query are turned away by one comparison with it.
std::vector<scored> bestOf(const std::string* from, const std::string* to, std::string_view query, size_t limit) {
  std::vector<scored> top;
  top.reserve(std::min(limit, size_t(to - from)));
  for (const std::string* p = from; p != to; ++p) {
    fuzzyMatch m = fuzzyScore(*p, query);
    if (!m.ok) continue;
    scored c{*p, m.score};
    if (top.size() < limit) {
      top.push_back(c);
      std::push_heap(top.begin(), top.end(), better);
    } else if (better(c, top.front())) {
      std::pop_heap(top.begin(), top.end(), better);
      top.back() = c;
      std::push_heap(top.begin(), top.end(), better);
    }
  }
  return top;
}

// Long lists are scored on the cores the process may run on; shorter ones (the index's
// cap among them) take less than starting a thread costs.
size_t usableCores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return size_t(std::max(CPU_COUNT(&set), 1));
}

}  // namespace

std::vector<scored> rankPaths(const std::vector<std::string>& paths, std::string_view query, size_t limit) {
  if (limit == 0) return {};
  const size_t slices = paths.size() < rankSliceFrom ? 1 : std::min<size_t>(usableCores(), 8);
  std::vector<std::vector<scored>> best(slices);
  {
    std::vector<std::jthread> workers;
    const std::string* base = paths.data();
    for (size_t i = 0; i < slices; ++i) {
      const std::string* from = base + paths.size() * i / slices;
      const std::string* to = base + paths.size() * (i + 1) / slices;
      auto run = [&best, i, from, to, query, limit] { best[i] = bestOf(from, to, query, limit); };
      if (i + 1 < slices)
        workers.emplace_back(run);
      else
        run();  // the last slice on the calling thread
    }
  }
  std::vector<scored> top = std::move(best[0]);
  for (size_t i = 1; i < slices; ++i) top.insert(top.end(), best[i].begin(), best[i].end());
  const size_t keep = std::min(limit, top.size());
  std::partial_sort(top.begin(), top.begin() + ptrdiff_t(keep), top.end(), better);
  top.resize(keep);
  return top;
}

}  // namespace kestrava::files
